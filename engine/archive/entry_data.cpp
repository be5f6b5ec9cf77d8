#include "xpac/entry_data.h"

#include <algorithm>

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
}

ArchiveData::~ArchiveData() = default;

std::optional<ArchiveLayout> ArchiveData::ReadLayout() { return ReadArchiveLayout(*file_, path_); }

void ArchiveData::ForEachPiece(const XpacEntry& entry, const std::function<void(const char*, std::size_t)>& use)
{
    piece_.resize(kPiece);
    file_->Seek(entry.dataOffset);
    for (std::uint64_t done = 0; done < entry.dataSize;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(entry.dataSize - done, kPiece));
        const std::size_t got = file_->Read(piece_.data(), piece);
        use(piece_.data(), got);
        if (got != piece)
            throw XpacError(kStreamReadError);
        done += got;
    }
}

std::size_t ArchiveData::ReadAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    if (offset >= file_->Size())
        return 0;
    file_->Seek(offset);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t step = file_->Read(buffer + got, size - got);
        if (step == 0)
            break;
        got += step;
    }
    return got;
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
