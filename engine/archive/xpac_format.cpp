#include "xpac/xpac_format.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"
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
    return byteOrder == XpacByteOrder::BigEndian ? SwapBytes32(word) : word;
}

}  // namespace

std::optional<XpacHeader> ParseXpacHeader(const unsigned char* bytes, std::size_t size)
{
    if (size < 4)
        return std::nullopt;
    XpacByteOrder byteOrder;
    if (std::memcmp(bytes, "XPAC", 4) == 0)
        byteOrder = XpacByteOrder::BigEndian;
    else if (std::memcmp(bytes, "CAPX", 4) == 0)
        byteOrder = XpacByteOrder::LittleEndian;
    else
        return std::nullopt;
    // The reserved words are never looked at, so a header cut inside them is whole enough.
    if (size < 8)
        throw XpacError(kStreamReadError);
    return XpacHeader{byteOrder, static_cast<std::int32_t>(LoadWord(bytes + 4, byteOrder))};
}

XpacEntry ParseXpacEntry(const unsigned char* record, XpacByteOrder byteOrder)
{
    return XpacEntry{LoadWord(record, byteOrder), LoadWord(record + 4, byteOrder), LoadWord(record + 8, byteOrder),
                     LoadWord(record + 12, byteOrder)};
}

std::optional<XpacHeader> ReadXpacHeader(platform::File& archive)
{
    unsigned char bytes[kXpacHeaderSize];
    archive.Seek(0);
    const std::size_t got = archive.Read(bytes, sizeof bytes);
    const auto header = ParseXpacHeader(bytes, got);
    // A short header leaves the position at the end; the table starts at 16.
    if (header)
        archive.Seek(kXpacHeaderSize);
    return header;
}

XpacEntry ReadXpacEntry(platform::File& archive, XpacByteOrder byteOrder)
{
    unsigned char record[kXpacEntrySize];
    if (archive.Read(record, sizeof record) != sizeof record)
        throw XpacError(kStreamReadError);
    return ParseXpacEntry(record, byteOrder);
}

XpacTableReader::XpacTableReader(platform::File& archive, XpacByteOrder byteOrder, std::int32_t count)
    : archive_(archive), byteOrder_(byteOrder), left_(count > 0 ? static_cast<std::uint32_t>(count) : 0)
{
}

XpacEntry XpacTableReader::Next()
{
    if (at_ == block_.size())
        ReadBlock();
    if (block_.size() - at_ < kXpacEntrySize)
        throw XpacError(kStreamReadError);
    const XpacEntry entry = ParseXpacEntry(block_.data() + at_, byteOrder_);
    at_ += kXpacEntrySize;
    return entry;
}

void XpacTableReader::ReadBlock()
{
    const std::size_t wanted = std::size_t{std::min(left_, kRecordsPerBlock)} * kXpacEntrySize;
    block_.resize(wanted);
    block_.resize(archive_.ReadAt(offset_, block_.data(), wanted));
    at_ = 0;
    offset_ += block_.size();
    // A block that came short ends the table: its last record is cut, or absent.
    left_ = block_.size() == wanted ? left_ - static_cast<std::uint32_t>(wanted / kXpacEntrySize) : 0;
}

}  // namespace brv
