/*
 * Turns the bytes of an archive's header and entry table into structs and back, in either byte
 * order. The four magic bytes settle the order, and the decoded header carries it to the calls
 * that load or store words. ReadXpacTable drives the reading: it decodes the header, builds an
 * XpacTableReader from it and pulls records with Next, which refills its block through ReadBlock
 * when it runs out. The count in the header is held against the file's size before memory is
 * reserved for it.
 */
#include "xpac/xpac_format.h"

#include <algorithm>
#include <cstring>

#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Records per read: few system calls even for huge tables, and one fixed
// 64 KiB buffer.
constexpr std::uint32_t kRecordsPerBlock = 4096;

// Words are read as little-endian values first, the processor's own order.
std::uint32_t LoadWord(const unsigned char* bytes, XpacByteOrder byteOrder)
{
    const std::uint32_t word = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                               std::uint32_t{bytes[3]} << 24;
    // Big-endian bytes 00 00 01 00 load as 0x00010000 and swap to 0x00000100, which is 256.
    return byteOrder == XpacByteOrder::BigEndian ? SwapBytes32(word) : word;
}

void StoreWord(unsigned char* out, std::uint32_t word, XpacByteOrder byteOrder)
{
    if (byteOrder == XpacByteOrder::BigEndian)
        word = SwapBytes32(word);
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<unsigned char>(word >> (8 * k));
}

// A negative count means no records; cast without the test, -1 would become 4294967295.
std::uint32_t DeclaredRecords(const XpacHeader& header)
{
    return header.entryCount > 0 ? static_cast<std::uint32_t>(header.entryCount) : 0;
}

}  // namespace

std::optional<XpacHeader> DecodeXpacHeader(const unsigned char* bytes, std::size_t size)
{
    // Too short for the magic means no archive, which is no error; once the magic has matched, a
    // missing count is one.
    if (size < 4)
        return std::nullopt;
    XpacByteOrder byteOrder;
    if (std::memcmp(bytes, "XPAC", 4) == 0)
        byteOrder = XpacByteOrder::BigEndian;
    else if (std::memcmp(bytes, "CAPX", 4) == 0)
        byteOrder = XpacByteOrder::LittleEndian;
    else
        return std::nullopt;
    if (size < 8)
        throw XpacError(kStreamReadError);
    XpacHeader header{byteOrder, static_cast<std::int32_t>(LoadWord(bytes + 4, byteOrder))};
    // Readers never look at the reserved words, so a header cut inside them is whole enough to read.
    header.whole = size >= kXpacHeaderSize;
    if (header.whole)
        header.reserved = {LoadWord(bytes + 8, byteOrder), LoadWord(bytes + 12, byteOrder)};
    return header;
}

XpacEntry DecodeXpacEntry(const unsigned char* record, XpacByteOrder byteOrder)
{
    return XpacEntry{LoadWord(record, byteOrder), LoadWord(record + 4, byteOrder), LoadWord(record + 8, byteOrder),
                     LoadWord(record + 12, byteOrder)};
}

void EncodeXpacHeader(unsigned char* out, const XpacHeader& header)
{
    std::memcpy(out, header.byteOrder == XpacByteOrder::BigEndian ? "XPAC" : "CAPX", 4);
    StoreWord(out + 4, static_cast<std::uint32_t>(header.entryCount), header.byteOrder);
    StoreWord(out + 8, header.reserved[0], header.byteOrder);
    StoreWord(out + 12, header.reserved[1], header.byteOrder);
}

void EncodeXpacEntry(unsigned char* out, const XpacEntry& entry, XpacByteOrder byteOrder)
{
    StoreWord(out, entry.nameHash, byteOrder);
    StoreWord(out + 4, entry.dataOffset, byteOrder);
    StoreWord(out + 8, entry.dataSize, byteOrder);
    StoreWord(out + 12, entry.reserved, byteOrder);
}

std::string EncodeHeaderAndTable(XpacByteOrder byteOrder, const std::array<std::uint32_t, 2>& headerReserved,
                                 const std::vector<XpacEntry>& entries)
{
    std::string bytes(kXpacHeaderSize + std::size_t{kXpacEntrySize} * entries.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    EncodeXpacHeader(out, {byteOrder, static_cast<std::int32_t>(entries.size()), headerReserved});
    for (const XpacEntry& entry : entries) {
        // Stepping before each write skips the header first: it takes four words, just as a record
        // does.
        out += kXpacEntrySize;
        EncodeXpacEntry(out, entry, byteOrder);
    }
    return bytes;
}

// Offsets 0x1800 and 0x2000 combine to 0x3800, whose lowest set bit gives an alignment of 0x800.
std::uint32_t DataAlignment(const std::vector<XpacEntry>& entries)
{
    std::uint32_t offsets = 0;
    bool any = false;
    for (const XpacEntry& entry : entries) {
        // An empty entry has no data to align, so its offset must not lower the result.
        if (entry.dataSize == 0)
            continue;
        offsets |= entry.dataOffset;
        any = true;
    }
    if (!any)
        return 1;
    // The lowest bit set in any offset bounds the power of two that divides them all.
    const std::uint32_t lowest = offsets & (~offsets + 1);
    // Zero is left when every offset counted is 0, which any power of two divides, so the cap
    // applies.
    return lowest == 0 || lowest > kMaxDataAlignment ? kMaxDataAlignment : lowest;
}

std::optional<XpacHeader> ReadXpacHeader(XpacSource& source)
{
    unsigned char bytes[kXpacHeaderSize];
    // A short file gives a smaller size here, and DecodeXpacHeader looks at no byte beyond it.
    return DecodeXpacHeader(bytes, source.ReadAt(0, bytes, sizeof bytes));
}

XpacTableReader::XpacTableReader(XpacSource& source, const XpacHeader& header)
    : source_(source), byteOrder_(header.byteOrder), declared_(DeclaredRecords(header)), left_(declared_)
{
}

std::optional<XpacEntry> XpacTableReader::Next()
{
    if (at_ == block_.size()) {
        // Must come before the test of left_: ReadBlock sets left_ to 0 on a cut as well, and a
        // cut table would otherwise pass for a finished one.
        if (cut_)
            throw XpacError(kStreamReadError);
        if (left_ == 0)
            return std::nullopt;
        ReadBlock();
    }
    // Reached with a partial record, or with nothing when the read gave no bytes. From a cut block
    // of 40 bytes two records come out, then the 8 bytes left over throw here; at_ stays put, so
    // another call throws again.
    if (block_.size() - at_ < kXpacEntrySize)
        throw XpacError(kStreamReadError);
    const XpacEntry entry = DecodeXpacEntry(block_.data() + at_, byteOrder_);
    at_ += kXpacEntrySize;
    return entry;
}

std::size_t XpacTableReader::ExpectedRecords()
{
    const std::uint64_t size = source_.Size();
    // The subtraction is unsigned, so a file no longer than the header is sorted out first. A file
    // of 100 bytes has room for 5 records, whatever count it declares.
    const std::uint64_t room = size > kXpacHeaderSize ? (size - kXpacHeaderSize) / kXpacEntrySize : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(room, declared_));
}

void XpacTableReader::ReadBlock()
{
    const std::size_t wanted = std::size_t{std::min(left_, kRecordsPerBlock)} * kXpacEntrySize;
    block_.resize(wanted);
    // Shrunk to what was really read, so that Next can tell the end of the data from block_.size()
    // alone.
    block_.resize(source_.ReadAt(offset_, block_.data(), wanted));
    at_ = 0;
    offset_ += block_.size();
    // A block that came short ends the table: its last record is cut, or absent.
    cut_ = block_.size() != wanted;
    // A table of 5000 records takes two reads, of 4096 and then 904.
    left_ = cut_ ? 0 : left_ - static_cast<std::uint32_t>(wanted / kXpacEntrySize);
}

void ThrowTooManyEntries(const std::string& archivePath, std::size_t maxEntries)
{
    throw XpacError(archivePath + ": the archive has more than " + std::to_string(maxEntries) +
                    " entries, too many for this command");
}

std::optional<ArchiveTable> ReadXpacTable(XpacSource& source, const std::string& archivePath, TableUse use,
                                          std::size_t maxEntries)
{
    const auto header = ReadXpacHeader(source);
    if (!header)
        return std::nullopt;
    ArchiveTable table{header->byteOrder, header->reserved, {}, source.Size()};
    XpacTableReader reader(source, *header);
    // Rewriting needs the whole table, so a cut is refused before any record is read; for plain
    // reading the cut surfaces from Next, after the records ahead of it.
    if (use == TableUse::Rewriting && (!header->whole || reader.ExpectedRecords() < DeclaredRecords(*header)))
        throw XpacError(kStreamReadError);
    // Checked before the reserve below, so neither the declared count nor a large file can make it
    // ask for more than maxEntries records.
    if (reader.ExpectedRecords() > maxEntries)
        ThrowTooManyEntries(archivePath, maxEntries);
    table.entries.reserve(reader.ExpectedRecords());
    while (const auto entry = reader.Next()) {
        // Refused again should the file grow meanwhile.
        if (table.entries.size() == maxEntries)
            ThrowTooManyEntries(archivePath, maxEntries);
        table.entries.push_back(*entry);
    }
    return table;
}

}  // namespace brv
