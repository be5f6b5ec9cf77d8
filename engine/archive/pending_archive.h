#pragma once

// Writing an archive so that its name never stands for half of one: the new
// archive is written beside the target under a temporary name, flushed to the
// disk and only then renamed over the target. Killed or powered off at any
// moment, the target is the old file or the whole new one.

#include <memory>
#include <string>
#include <vector>

#include "xpac/left_overs.h"

namespace brv {

namespace platform {
class File;
}

// True when fileName is the name of a temporary file PendingArchive writes
// for an archive of the file name targetName: "." + targetName + "." + eight
// uppercase hexadecimal digits + ".tmp". Hidden on Linux, and not ending in
// the archive's extension anywhere, so no tool takes it for an archive.
bool IsPendingFileName(const std::string& fileName, const std::string& targetName);

// The temporary files that runs killed before their rename left beside
// target, each deleted if it can be. A folder that cannot be listed has none.
// Only for the holder of target's lock: the writer session calls it.
std::vector<LeftOverFile> RemoveLeftOverFiles(const std::string& target);

class PendingArchive {
public:
    // Creates the temporary file beside target (a full path; where target is
    // a symbolic link, beside the file it leads to, so the link stays).
    // Throws "Cannot create file "<target>". <reason>" when the folder cannot
    // take it.
    explicit PendingArchive(std::string target);
    PendingArchive(const PendingArchive&) = delete;
    PendingArchive& operator=(const PendingArchive&) = delete;
    // Deletes the temporary file unless Commit gave it the target's name.
    ~PendingArchive();

    platform::File& File() { return *file_; }
    const std::string& Path() const { return path_; }

    // Gives the new file the mode and owner of the file it replaces, flushes
    // it to the disk, renames it over the target and flushes the folder.
    // Without replaceExisting an existing target stays and the call throws
    // "Cannot create file ...".
    void Commit(bool replaceExisting);

private:
    std::string TellOfTarget(std::string message) const;

    const std::string target_;
    std::string path_;
    std::unique_ptr<platform::File> file_;  // held by pointer: the platform layer is the engine's own
    bool committed_ = false;
};

}  // namespace brv
