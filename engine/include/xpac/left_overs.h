#pragma once

// The temporary files that a run writing an archive leaves beside it when it
// is killed before its rename, and their removal by the next run.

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
};

// The temporary files that runs killed before their rename left beside
// target, each deleted if it can be. A folder that cannot be listed has none.
std::vector<LeftOverFile> RemoveLeftOverFiles(const std::string& target);

}  // namespace brv
