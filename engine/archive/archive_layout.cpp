/*
 * Reads an archive's header and record table into an ArchiveLayout, and encodes such a header and
 * table back into bytes. The other functions serve code that lays out archives: they find the
 * alignment the data offsets share, list the name hashes whose records hold differing data, and
 * write runs of zeros. Record order is kept throughout, and the byte order read from the header
 * governs how every word is decoded and encoded.
 */
#include "xpac/archive_layout.h"

#include <algorithm>

#include "xpac/archive_table.h"
#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Also the size of the zero block in WriteZeros.
constexpr std::uint32_t kMaxAlignment = 64 * 1024;
// Records read per system call, as the table reader does.
constexpr std::size_t kRecordsPerRead = 4096;

void PutWord(std::string& out, std::uint32_t word, XpacByteOrder order)
{
    for (int k = 0; k < 4; ++k) {
        // For 0x01020304, big-endian shifts of 24, 16, 8, 0 give 01 02 03 04; little-endian shifts
        // of 0, 8, 16, 24 give 04 03 02 01.
        const int shift = order == XpacByteOrder::BigEndian ? 24 - 8 * k : 8 * k;
        out += static_cast<char>((word >> shift) & 0xFF);
    }
}

}  // namespace

// Returns nothing when the header isn't recognised, but throws when a recognised archive is cut
// short or has too many records. The table is read from where the header read ended, so nothing
// may move the file position in between.
std::optional<ArchiveLayout> ReadArchiveLayout(platform::File& archive, const std::string& archivePath)
{
    unsigned char header[kXpacHeaderSize];
    archive.Seek(0);
    const std::size_t got = archive.Read(header, sizeof header);
    const auto parsed = ParseXpacHeader(header, got);
    if (!parsed)
        return std::nullopt;
    // Writing keeps the reserved words, so here they must be whole.
    if (got != sizeof header)
        throw XpacError(kStreamReadError);
    ArchiveLayout layout;
    layout.byteOrder = parsed->byteOrder;
    // The header's last two words sit where a record's size and reserved word do.
    const XpacEntry words = ParseXpacEntry(header, parsed->byteOrder);
    layout.headerReserved = {words.dataSize, words.reserved};
    layout.fileSize = archive.Size();
    // A zero or negative count yields a layout without entries, with its byte order, reserved
    // words and file size set.
    if (parsed->entryCount <= 0)
        return layout;

    const auto count = static_cast<std::size_t>(parsed->entryCount);
    // A count read from a hostile file never sizes anything by itself.
    const std::uint64_t room = (layout.fileSize - kXpacHeaderSize) / kXpacEntrySize;
    if (room < count)
        throw XpacError(kStreamReadError);
    if (count > kMaxHeldEntries)
        ThrowTooLarge(archivePath, kMaxHeldEntries);
    layout.entries.reserve(count);
    std::vector<unsigned char> buffer(std::min(count, kRecordsPerRead) * kXpacEntrySize);
    while (layout.entries.size() < count) {
        // The last piece may be shorter: 5000 records are read as 4096 and then 904.
        const std::size_t wanted = std::min(count - layout.entries.size(), kRecordsPerRead);
        if (archive.Read(buffer.data(), wanted * kXpacEntrySize) != wanted * kXpacEntrySize)
            throw XpacError(kStreamReadError);
        for (std::size_t at = 0; at < wanted * kXpacEntrySize; at += kXpacEntrySize)
            layout.entries.push_back(ParseXpacEntry(buffer.data() + at, layout.byteOrder));
    }
    return layout;
}

std::optional<ArchiveLayout> ReadArchiveLayout(const std::string& archivePath)
{
    platform::File archive = platform::File::OpenForReading(archivePath, platform::Sharing::OthersMayRead);
    return ReadArchiveLayout(archive, archivePath);
}

std::uint32_t DataAlignment(const std::vector<XpacEntry>& entries)
{
    std::uint32_t offsets = 0;
    bool any = false;
    for (const XpacEntry& entry : entries) {
        // An entry without data puts no constraint on the alignment, whatever its offset says.
        if (entry.dataSize == 0)
            continue;
        offsets |= entry.dataOffset;
        any = true;
    }
    if (!any)
        return 1;
    // The lowest bit set in any offset bounds the power of two that divides them all.
    const std::uint32_t lowest = offsets & (~offsets + 1);
    // Zero means that every offset counted was 0, which any alignment divides, so the cap is the
    // answer.
    return lowest == 0 || lowest > kMaxAlignment ? kMaxAlignment : lowest;
}

std::string EncodeHeaderAndTable(XpacByteOrder byteOrder, const std::array<std::uint32_t, 2>& headerReserved,
                                 const std::vector<XpacEntry>& entries)
{
    // The two tags are the same four letters in opposite order, so the tag itself tells a reader
    // the byte order of the words after it.
    std::string bytes(byteOrder == XpacByteOrder::BigEndian ? "XPAC" : "CAPX");
    bytes.reserve(kXpacHeaderSize + kXpacEntrySize * entries.size());
    PutWord(bytes, static_cast<std::uint32_t>(entries.size()), byteOrder);
    PutWord(bytes, headerReserved[0], byteOrder);
    PutWord(bytes, headerReserved[1], byteOrder);
    for (const XpacEntry& entry : entries) {
        PutWord(bytes, entry.nameHash, byteOrder);
        PutWord(bytes, entry.dataOffset, byteOrder);
        PutWord(bytes, entry.dataSize, byteOrder);
        PutWord(bytes, entry.reserved, byteOrder);
    }
    return bytes;
}

namespace {

// Goes from cheap to costly: sizes, then offsets, then the bytes. Two empty entries are equal
// without a read, and a failed or short read counts as a difference.
bool SameEntryData(platform::File& archive, const XpacEntry& a, const XpacEntry& b)
{
    if (a.dataSize != b.dataSize)
        return false;
    if (a.dataOffset == b.dataOffset)
        return true;
    static constexpr std::size_t kPiece = 64 * 1024;
    std::vector<char> ours(kPiece);
    std::vector<char> theirs(kPiece);
    // The 64-bit counter makes the offset sums below 64-bit too, so they don't wrap at 4 GiB.
    for (std::uint64_t done = 0; done < a.dataSize;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(a.dataSize - done, kPiece));
        if (archive.ReadAt(a.dataOffset + done, ours.data(), piece) != piece ||
            archive.ReadAt(b.dataOffset + done, theirs.data(), piece) != piece ||
            !std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(piece), theirs.begin()))
            return false;
        done += piece;
    }
    return true;
}

}  // namespace

// Comparing with the first record is enough: if all equal it, they equal each other. The first
// meets itself at the same offset and costs no read, and an empty list gives false without
// touching front().
bool HoldDataOfTheirOwn(platform::File& archive, const std::vector<XpacEntry>& records)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const XpacEntry& record) { return !SameEntryData(archive, records.front(), record); });
}

// Sorting positions instead of records brings equal hashes together and leaves the layout as it
// is. The layout must belong to the file at archivePath, since its offsets are used to read there.
std::vector<std::uint32_t> HashesWithDataOfTheirOwn(const std::string& archivePath, const ArchiveLayout& layout)
{
    // Table positions sorted by hash, table order kept within a hash.
    std::vector<std::size_t> order(layout.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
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
        // A hash that occurs once is skipped, so the data is read only for repeated ones. The
        // stable sort makes order[start] the group's earliest table position.
        if (records.size() > 1 && HoldDataOfTheirOwn(archive, records))
            firsts.push_back(order[start]);
        start = end;
    }
    // Puts the result back in table order: if hashes 7, 3, 7, 3 all differ in data, the groups
    // give positions 1 and 0, and sorting them returns 7 before 3.
    std::sort(firsts.begin(), firsts.end());
    std::vector<std::uint32_t> hashes;
    for (const std::size_t first : firsts)
        hashes.push_back(layout.entries[first].nameHash);
    return hashes;
}

// Writes in blocks: 150000 zeros go out as 65536, 65536 and 18928. A count of 0 succeeds without a
// write; after a failure, earlier blocks may already be in the file.
bool WriteZeros(platform::File& target, std::uint64_t count)
{
    static constexpr char kZeros[kMaxAlignment] = {};
    while (count != 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeros));
        if (target.Write(kZeros, piece) != piece)
            return false;
        count -= piece;
    }
    return true;
}

}  // namespace brv
