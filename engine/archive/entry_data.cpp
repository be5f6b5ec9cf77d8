/*
 * Reads record data out of archives and compares it by content. ArchiveData keeps one archive open
 * and locked for reading, and serves both its table and its entries' bytes from that file.
 * SameEntryData compares entries across two such archives, while HashesWithDataOfTheirOwn looks
 * within one archive for records that share a name hash but differ in data. The comparisons read
 * in chunks, so memory use does not grow with entry size.
 */
#include "xpac/entry_data.h"

#include <algorithm>

#include "archive/archive_lock.h"
#include "archive/record_data.h"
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

// Passes itself as the source, so the table comes from the same open, locked file as the entry
// data.
std::optional<ArchiveTable> ArchiveData::ReadLayout() { return ReadXpacTable(*this, path_, TableUse::Rewriting); }

// Calls use with consecutive chunks: 2.5 MiB arrives as 1 MiB, 1 MiB and 512 KiB, and an empty
// entry makes no call. The chunks share the piece_ buffer, so a pointer given to use is good only
// during that call.
void ArchiveData::ForEachPiece(const XpacEntry& entry, const std::function<void(const char*, std::size_t)>& use)
{
    piece_.resize(kPiece);
    for (std::uint64_t done = 0; done < entry.dataSize;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(entry.dataSize - done, kPiece));
        const std::size_t got = file_->ReadAt(entry.dataOffset + done, piece_.data(), piece);
        // Comes before the length check, so a caller gets the bytes of a cut-off entry that could
        // be read, possibly none, before the exception.
        use(piece_.data(), got);
        if (got != piece)
            throw XpacError(kStreamReadError);
        done += got;
    }
}

std::size_t ArchiveData::ReadAt(std::uint64_t offset, void* buffer, std::size_t size)
{
    return file_->ReadAt(offset, buffer, size);
}

std::uint64_t ArchiveData::Size() { return file_->Size(); }

// The length compared is oldEntry.dataSize; newEntry supplies only its offset. For 100000 bytes
// the chunks are 65536 and 34464.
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

namespace {

bool SameRecordData(platform::File& archive, const XpacEntry& a, const XpacEntry& b)
{
    if (a.dataSize != b.dataSize)
        return false;
    // Equal size at the same offset means shared bytes, so nothing is read. This also settles a
    // record compared with itself.
    if (a.dataOffset == b.dataOffset)
        return true;
    static constexpr std::size_t kPiece = 64 * 1024;
    std::vector<char> ours(kPiece);
    std::vector<char> theirs(kPiece);
    for (std::uint64_t done = 0; done < a.dataSize;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(a.dataSize - done, kPiece));
        // Unlike in SameEntryData, a short read here counts as a difference, even if both records
        // are cut off alike.
        if (archive.ReadAt(a.dataOffset + done, ours.data(), piece) != piece ||
            archive.ReadAt(b.dataOffset + done, theirs.data(), piece) != piece ||
            !std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(piece), theirs.begin()))
            return false;
        done += piece;
    }
    return true;
}

}  // namespace

// Comparing with the first record is enough: if all equal it, they equal one another. With no
// records the lambda never runs, so front() is not called on an empty vector.
bool HoldDataOfTheirOwn(platform::File& archive, const std::vector<XpacEntry>& records)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const XpacEntry& record) { return !SameRecordData(archive, records.front(), record); });
}

std::vector<std::uint32_t> HashesWithDataOfTheirOwn(const std::string& archivePath, const ArchiveTable& layout)
{
    // Table positions sorted by hash, table order kept within a hash.
    std::vector<std::size_t> order(layout.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // For hashes 7, 3, 7 the order becomes 1, 0, 2. Stability makes the first position in each
    // group the earliest in the table, which firsts relies on.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return layout.entries[a].nameHash < layout.entries[b].nameHash;
    });
    platform::File archive = platform::File::OpenForReading(archivePath, platform::Sharing::OthersMayRead);
    std::vector<std::size_t> firsts;
    std::vector<XpacEntry> records;
    for (std::size_t start = 0; start < order.size();) {
        records.clear();
        std::size_t end = start;
        while (end < order.size() && layout.entries[order[end]].nameHash == layout.entries[order[start]].nameHash)
            records.push_back(layout.entries[order[end++]]);
        // A hash with a single record has nothing to differ from, so its data is not read.
        if (records.size() > 1 && HoldDataOfTheirOwn(archive, records))
            firsts.push_back(order[start]);
        start = end;
    }
    // The groups were met in hash order; sorting the positions returns the hashes in the order
    // they first appear in the table.
    std::sort(firsts.begin(), firsts.end());
    std::vector<std::uint32_t> hashes;
    for (const std::size_t first : firsts)
        hashes.push_back(layout.entries[first].nameHash);
    return hashes;
}

}  // namespace brv
