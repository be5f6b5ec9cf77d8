/*
 * Makes, fills and removes the working folders and small files that packages are built from.
 * ScratchFolder ties a folder's life to an object: it clears the path, creates the folder, hands
 * out paths inside it and deletes the tree at the end. Small files are flushed to the disk before
 * they may be renamed into place.
 */
#include "mods/mod_files.h"

#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv {

std::string NotAnArchive(const std::string& path) { return path + ": Invalid XPAC archive!"; }

void ThrowNotAnArchive(const std::string& path) { throw XpacError(ErrorKind::NotAnArchive, NotAnArchive(path)); }

std::string StagingFolderFor(const std::string& path)
{
    const std::string full = platform::FullPath(path);
    const std::size_t folder = platform::FolderPartLength(full);
    // The folder part ends with its separator, so "/mods/a.xpac" becomes "/mods/.a.xpac.staging".
    return full.substr(0, folder) + "." + full.substr(folder) + ".staging";
}

ScratchFolder::ScratchFolder(std::string path) : path_(std::move(path))
{
    RemoveTree(path_);  // what a killed run left
    MakeFolders(path_);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

std::string ScratchFolder::PathOf(const std::string& name) const
{
    const std::string path = path_ + platform::kPathSeparator + platform::NativeEntryPath(name);
    const std::size_t folder = platform::FolderPartLength(path);
    // A folder part longer than the scratch path and its separator means the name has folders of
    // its own. The last separator is cut off before they are made.
    if (folder > path_.size() + 1)
        MakeFolders(path.substr(0, folder - 1));
    return path;
}

void MakeFolders(const std::string& path)
{
    if (path.empty() || platform::IsRootPath(path) || platform::IsExistingDirectory(path))
        return;
    const std::size_t folder = platform::FolderPartLength(path);
    if (folder > 1)
        MakeFolders(path.substr(0, folder - 1));
    // Another process may have made the folder since the first test, so a failed creation counts
    // only if the folder is still not there.
    if (!platform::MakeDirectory(path) && !platform::IsExistingDirectory(path))
        throw XpacError("Cannot create folder \"" + platform::FullPath(path) + "\". " + platform::LastErrorText());
}

void RemoveTree(const std::string& path)
{
    if (platform::KindAt(path) == platform::PathKind::Directory) {
        // A folder must be emptied before it can be removed. A listing that fails is swallowed,
        // because the destructor of ScratchFolder comes through here and must not throw.
        try {
            for (const platform::DirectoryEntry& item : platform::ListDirectory(path))
                RemoveTree(path + platform::kPathSeparator + item.name);
        } catch (const XpacError&) {
            return;
        }
        platform::RemoveEmptyFolder(path);
    } else if (platform::KindAt(path) != platform::PathKind::Missing) {
        platform::RemoveFile(path);
    }
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    platform::File file = platform::File::Create(path);
    if (file.Write(bytes.data(), bytes.size()) != bytes.size())
        throw file.WriteFailure();
    file.FlushToDisk();
}

void ReplaceBytes(const std::string& path, const std::string& bytes, bool flushFolder)
{
    WriteBytes(path + ".new", bytes);
    // The new bytes are already flushed by WriteBytes, so the rename cannot put a half-written
    // file in place.
    platform::RenameFile(path + ".new", path, true);
    if (flushFolder)
        platform::FlushFolder(path.substr(0, platform::FolderPartLength(path)));
}

std::string ReadBytes(const std::string& path)
{
    platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        throw XpacError(kStreamReadError);
    return bytes;
}

}  // namespace brv
