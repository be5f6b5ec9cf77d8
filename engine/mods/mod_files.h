#pragma once

// The files the mod packages write besides archives: a folder of their own
// that goes when done, and small files written whole.

#include <string>

namespace brv {

// "<path>: Invalid XPAC archive!" (ErrorKind::NotAnArchive).
[[noreturn]] void ThrowNotAnArchive(const std::string& path);
std::string NotAnArchive(const std::string& path);

// A new folder beside a file, removed with all it holds when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string path);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::string& Path() const { return path_; }
    // The native path of an archive-side name under the folder, its folders made.
    std::string PathOf(const std::string& name) const;

private:
    std::string path_;
};

// "." + the file name of path + ".staging", beside it.
std::string StagingFolderFor(const std::string& path);

// Makes the folder and every missing folder above it. Throws "Cannot create
// folder "<path>". <reason>".
void MakeFolders(const std::string& path);
// Removes path and, for a folder, all it holds; quietly where it cannot.
void RemoveTree(const std::string& path);

// Writes bytes to a new file at path, flushed to the disk. Throws the file's
// failures.
void WriteBytes(const std::string& path, const std::string& bytes);
// WriteBytes beside path, then renamed over it: path holds the old bytes or
// the new ones, whenever the run is killed.
// Without flushFolder the new name may not outlive a power loss (the old
// bytes then stand), for files whose loss the next run makes good.
void ReplaceBytes(const std::string& path, const std::string& bytes, bool flushFolder = true);
// The whole of a small file. Throws "Cannot open file ...".
std::string ReadBytes(const std::string& path);

}  // namespace brv
