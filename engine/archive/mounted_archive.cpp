#include "xpac/mounted_archive.h"

#include <optional>
#include <utility>

#include "archive/archive_lock.h"
#include "archive/file_source.h"
#include "platform/file.h"
#include "xpac/archive_reader.h"
#include "xpac/xpac_error.h"

namespace brv {

MountedArchive::MountedArchive(const std::string& archivePath)
    : path_(archivePath),
      fullPath_(platform::FullPath(archivePath)),
      file_(std::make_unique<platform::File>(
          platform::File::OpenForReading(archivePath, platform::Sharing::OthersMayReadAndWrite)))
{
    LockForReading(*file_, archivePath, kDefaultReaderWaitSeconds, {});
    FileSource source(*file_);
    std::optional<ArchiveTable> table = ReadXpacTable(source, archivePath, TableUse::Reading);
    // Taken under the lock: no writer of this project can be midway.
    const FileStamp status = file_->Status();
    file_->Unlock();
    size_ = status.size;
    modified_ = status.modified;
    if (!table)
        return;
    isArchive_ = true;
    layer_.entries.reserve(table->entries.size());
    for (const XpacEntry& entry : table->entries)
        layer_.entries.push_back({entry.nameHash, entry.dataOffset, entry.dataSize});
}

MountedArchive::~MountedArchive() = default;

MountLayer MountedArchive::TakeLayer() { return std::exchange(layer_, MountLayer{}); }

std::size_t MountedArchive::ReadEntry(std::uint32_t location, std::uint64_t offset, void* buffer, std::size_t size)
{
    CheckStatus();
    const std::size_t got = file_->ReadAt(location + offset, buffer, size);
    // A write sets the file's time before its bytes land, so bytes read
    // while one was under way show up here as a changed time.
    CheckStatus();
    return got;
}

void MountedArchive::CheckUnchanged() const
{
    CheckStatus();
    if (!file_->IsFileAt(fullPath_))
        throw XpacError(ChangedText());
}

void MountedArchive::CheckStatus() const
{
    const FileStamp status = file_->Status();
    if (status.size != size_ || status.modified != modified_)
        throw XpacError(ChangedText());
}

std::string MountedArchive::ChangedText() const
{
    return path_ + ": changed after it was mounted; unmount it and mount it again";
}

}  // namespace brv
