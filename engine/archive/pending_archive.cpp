#include "archive/pending_archive.h"

#include <cstdio>
#include <random>
#include <string_view>

#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

constexpr std::string_view kPendingSuffix = ".tmp";
constexpr std::size_t kTagLength = 8;

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

PendingArchive::PendingArchive(std::string target)
    : target_(platform::ResolveLinks(target)), file_(std::make_unique<platform::File>())
{
    const std::size_t folderLength = platform::FolderPartLength(target_);
    std::random_device random;
    // A fresh name each try: two runs writing into one folder never meet.
    for (int attempt = 0;; ++attempt) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(random()));
        path_ = target_.substr(0, folderLength) + "." + target_.substr(folderLength) + "." + tag +
                std::string(kPendingSuffix);
        try {
            *file_ = platform::File::CreateNew(path_);
            return;
        } catch (const XpacError& error) {
            if (attempt == 8 || !platform::PathExists(path_))
                throw XpacError(TellOfTarget(error.what()));
        }
    }
}

PendingArchive::~PendingArchive()
{
    if (committed_)
        return;
    file_->Close();
    platform::RemoveFile(path_);
}

void PendingArchive::Commit(bool replaceExisting)
{
    // The data must be on the disk before the name points at it: a rename
    // that reached the disk ahead of the data would leave an archive of
    // holes after a power loss.
    file_->TakeModeAndOwnerOf(target_);
    file_->FlushToDisk();
    file_->Close();
    platform::RenameFile(path_, target_, replaceExisting);
    committed_ = true;
    platform::FlushFolder(target_.substr(0, platform::FolderPartLength(target_)));
}

// The user named the archive, not the file beside it: a folder that cannot
// take the new file is told with the archive's path.
std::string PendingArchive::TellOfTarget(std::string message) const
{
    const std::string shown = platform::FullPath(path_);
    const std::size_t at = message.find(shown);
    if (at != std::string::npos)
        message.replace(at, shown.size(), target_);
    return message;
}

bool IsPendingFileName(const std::string& fileName, const std::string& targetName)
{
    const std::size_t length = 1 + targetName.size() + 1 + kTagLength + kPendingSuffix.size();
    if (fileName.size() != length || fileName[0] != '.' || fileName.compare(1, targetName.size(), targetName) != 0 ||
        fileName[1 + targetName.size()] != '.' || !fileName.ends_with(kPendingSuffix))
        return false;
    const std::size_t tag = 2 + targetName.size();
    for (std::size_t i = tag; i < tag + kTagLength; ++i)
        if (!IsUpperHex(fileName[i]))
            return false;
    return true;
}

std::vector<LeftOverFile> RemoveLeftOverFiles(const std::string& target)
{
    const std::string full = platform::FullPath(target);
    const std::size_t folderLength = platform::FolderPartLength(full);
    const std::string folder = full.substr(0, folderLength);
    const std::string targetName = full.substr(folderLength);
    std::vector<platform::DirectoryEntry> items;
    try {
        items = platform::ListDirectory(folder);
    } catch (const XpacError&) {
        // The run itself tells of a folder it cannot use.
        return {};
    }
    std::vector<LeftOverFile> leftOvers;
    for (const platform::DirectoryEntry& item : items) {
        if (item.kind != platform::EntryKind::File || !IsPendingFileName(item.name, targetName))
            continue;
        const std::string path = folder + item.name;
        leftOvers.push_back({path, platform::RemoveFile(path), false, {}});
    }
    return leftOvers;
}

}  // namespace brv
