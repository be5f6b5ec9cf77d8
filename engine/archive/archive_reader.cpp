/*
 * Reads an archive through one open handle under a shared lock, and compares the stored bytes of
 * records. Construction opens and locks the file and parses its header; later record and table
 * calls read through ReadAt on that same handle. Without a header they give zero or nullopt
 * instead of throwing. The free functions build on SameBytes, either across two readers or among
 * records of one archive that share a name hash.
 */
#include "xpac/archive_reader.h"

#include <algorithm>

#include "archive/archive_lock.h"
#include "archive/record_data.h"
#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

constexpr std::size_t kPiece = 1 << 20;

// Opening and locking each start their own wait, so a caller may wait up to about twice
// waitSeconds. The lock comes before the header is read, so no writer that honours it can change
// the table in between.
std::unique_ptr<platform::File> OpenLocked(const std::string& archivePath, const ReadOptions& options)
{
    auto file = std::make_unique<platform::File>(
        OpenForReading(archivePath, platform::Sharing::OthersMayReadAndWrite, options.waitSeconds, options.stop));
    LockForReading(*file, archivePath, options.waitSeconds, options.stop);
    return file;
}

}  // namespace

// ReadXpacHeader reads through this object, so file_ must be initialised before header_.
ArchiveReader::ArchiveReader(const std::string& archivePath, const ReadOptions& options)
    : path_(archivePath), file_(OpenLocked(archivePath, options)), header_(ReadXpacHeader(*this))
{
    if (header_)
        records_.emplace(*this, *header_);
}

ArchiveReader::~ArchiveReader() = default;

std::size_t ArchiveReader::ExpectedRecords() { return records_ ? records_->ExpectedRecords() : 0; }

std::optional<XpacEntry> ArchiveReader::Next() { return records_ ? records_->Next() : std::nullopt; }

std::optional<ArchiveTable> ArchiveReader::ReadTable(TableUse use, std::size_t maxEntries)
{
    if (!header_)
        return std::nullopt;
    return ReadXpacTable(*this, path_, use, maxEntries);
}

// An entry of 2.5 MiB arrives as pieces of 1, 1 and 0.5 MiB; an empty one never calls use. The
// buffer is reused, so use must copy what it wants to keep.
void ArchiveReader::ForEachPiece(const XpacEntry& entry, const std::function<void(const char*, std::size_t)>& use)
{
    piece_.resize(kPiece);
    for (std::uint64_t done = 0; done < entry.dataSize;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(entry.dataSize - done, kPiece));
        const std::size_t got = file_->ReadAt(entry.dataOffset + done, piece_.data(), piece);
        // A short read still hands over the bytes it got before the throw, so use may have seen
        // part of an entry that fails.
        use(piece_.data(), got);
        if (got != piece)
            throw XpacError(kStreamReadError);
        done += got;
    }
}

std::size_t ArchiveReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t size)
{
    return file_->ReadAt(offset, buffer, size);
}

std::uint64_t ArchiveReader::Size() { return file_->Size(); }

FileStamp ArchiveReader::Stamp() const { return file_->Status(); }

// A short read on either side counts as a difference, so callers first cut ranges to what exists
// if truncation should not matter. Size 0 is equal without a read.
bool SameBytes(XpacSource& a, std::uint64_t aOffset, XpacSource& b, std::uint64_t bOffset, std::uint64_t size)
{
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<char> ours(static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk)));
    std::vector<char> theirs(ours.size());
    for (std::uint64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - done));
        if (a.ReadAt(aOffset + done, ours.data(), want) != want || b.ReadAt(bOffset + done, theirs.data(), want) != want ||
            !std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(want), theirs.begin()))
            return false;
        done += want;
    }
    return true;
}

bool SameEntryData(ArchiveReader& oldData, const XpacEntry& oldEntry, ArchiveReader& newData,
                   const XpacEntry& newEntry)
{
    // What of each range the archive holds: data cut short by the end of
    // both archives at the same place, with the same bytes, is the same.
    const auto held = [](ArchiveReader& data, const XpacEntry& entry) {
        const std::uint64_t size = data.Size();
        // With 1000 bytes in the archive, an entry at 900 of size 300 holds 100. Testing the
        // offset first keeps the subtraction from wrapping below zero.
        return entry.dataOffset >= size ? 0 : std::min<std::uint64_t>(entry.dataSize, size - entry.dataOffset);
    };
    const std::uint64_t oldHeld = held(oldData, oldEntry);
    return oldEntry.dataSize == newEntry.dataSize && oldHeld == held(newData, newEntry) &&
           SameBytes(oldData, oldEntry.dataOffset, newData, newEntry.dataOffset, oldHeld);
}

// True when some record's data differs from the first record's; comparing with the first is
// enough, since equality carries over. Records must not be empty. Equal offsets and sizes need no
// read.
bool HoldDataOfTheirOwn(XpacSource& archive, const std::vector<XpacEntry>& records)
{
    const XpacEntry& first = records.front();
    return std::any_of(records.begin(), records.end(), [&](const XpacEntry& record) {
        return record.dataSize != first.dataSize ||
               (record.dataOffset != first.dataOffset &&
                !SameBytes(archive, first.dataOffset, archive, record.dataOffset, first.dataSize));
    });
}

// Gives each hash whose records differ in data once, in the order the hashes first appear in the
// table.
std::vector<std::uint32_t> HashesWithDataOfTheirOwn(XpacSource& archive, const ArchiveTable& layout)
{
    // Table positions sorted by hash, table order kept within a hash.
    std::vector<std::size_t> order(layout.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return layout.entries[a].nameHash < layout.entries[b].nameHash;
    });
    std::vector<std::size_t> firsts;
    std::vector<XpacEntry> records;
    for (std::size_t start = 0; start < order.size();) {
        records.clear();
        std::size_t end = start;
        while (end < order.size() && layout.entries[order[end]].nameHash == layout.entries[order[start]].nameHash)
            records.push_back(layout.entries[order[end++]]);
        if (records.size() > 1 && HoldDataOfTheirOwn(archive, records))
            firsts.push_back(order[start]);
        // Groups are runs of equal hashes: for hashes B A B A the order is 1, 3, 0, 2, giving two
        // groups of two.
        start = end;
    }
    // Groups were met in hash order; sorting their first positions, here 1 and 0, restores table
    // order.
    std::sort(firsts.begin(), firsts.end());
    std::vector<std::uint32_t> hashes;
    for (const std::size_t first : firsts)
        hashes.push_back(layout.entries[first].nameHash);
    return hashes;
}

}  // namespace brv
