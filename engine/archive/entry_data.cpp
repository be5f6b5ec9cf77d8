#include "xpac/entry_data.h"

#include <algorithm>

#include "archive/archive_lock.h"
#include "archive/file_source.h"
#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

constexpr std::size_t kPiece = 1 << 20;

}  // namespace

ArchiveData::ArchiveData(const std::string& archivePath)
    : path_(archivePath),
      file_(std::make_unique<platform::File>(
          platform::File::OpenForReading(archivePath, platform::Sharing::OthersMayRead)))
{
    LockForReading(*file_, archivePath);
}

ArchiveData::~ArchiveData() = default;

std::optional<ArchiveTable> ArchiveData::ReadLayout()
{
    FileSource source(*file_);
    return ReadXpacTable(source, path_, TableUse::Rewriting);
}

void ArchiveData::ForEachPiece(const XpacEntry& entry, const std::function<void(const char*, std::size_t)>& use)
{
    piece_.resize(kPiece);
    for (std::uint64_t done = 0; done < entry.dataSize;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(entry.dataSize - done, kPiece));
        const std::size_t got = file_->ReadAt(entry.dataOffset + done, piece_.data(), piece);
        use(piece_.data(), got);
        if (got != piece)
            throw XpacError(kStreamReadError);
        done += got;
    }
}

std::size_t ArchiveData::ReadAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    return file_->ReadAt(offset, buffer, size);
}

bool SameEntryData(ArchiveData& oldData, const XpacEntry& oldEntry, ArchiveData& newData, const XpacEntry& newEntry)
{
    static constexpr std::size_t kChunk = 65536;
    std::vector<char> oldBytes(kChunk);
    std::vector<char> newBytes(kChunk);
    for (std::uint64_t done = 0; done < oldEntry.dataSize;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, oldEntry.dataSize - done));
        const std::size_t oldGot = oldData.ReadAt(oldEntry.dataOffset + done, oldBytes.data(), want);
        const std::size_t newGot = newData.ReadAt(newEntry.dataOffset + done, newBytes.data(), want);
        if (oldGot != newGot || !std::equal(oldBytes.begin(), oldBytes.begin() + static_cast<std::ptrdiff_t>(oldGot),
                                            newBytes.begin()))
            return false;
        if (oldGot < want)
            return true;  // both end at the same place with the same bytes
        done += want;
    }
    return true;
}

}  // namespace brv
