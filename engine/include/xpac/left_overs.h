#pragma once

// What a run writing an archive leaves beside it when it is killed: the
// temporary file of a replace, or the rollback journal of a change in place;
// the next writer, once it holds the archive's lock, removes the one and
// rolls the archive back with the other.

#include <functional>
#include <string>
#include <vector>

namespace brv {

// True when fileName is the name of a temporary file PendingArchive writes
// for an archive of the file name targetName: "." + targetName + "." + eight
// uppercase hexadecimal digits + ".tmp". Hidden on Linux, and not ending in
// the archive's extension anywhere, so no tool takes it for an archive.
bool IsPendingFileName(const std::string& fileName, const std::string& targetName);

struct LeftOverFile {
    std::string path;  // full path
    bool removed;      // false when it could not be deleted (another program holds it)
    // A rollback journal whose old bytes were put back into the archive
    // (false for one whose run had written nothing yet, or had ended).
    bool rolledBack = false;
    // Not removed but set aside under this name: a journal that fits no
    // state of the archive beside it (another file's, one cut short or
    // damaged, of an older format), or something else at the journal's name.
    std::string keptAs;
};

// Told of each left-over file as it is dealt with.
using LeftOverReport = std::function<void(const LeftOverFile&)>;

// The temporary files that runs killed before their rename left beside
// target, each deleted if it can be. A folder that cannot be listed has none.
// Only for the holder of target's lock: pack and update call it themselves.
std::vector<LeftOverFile> RemoveLeftOverFiles(const std::string& target);

}  // namespace brv
