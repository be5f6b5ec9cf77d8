#pragma once

// The XPAC archive format, its one home: a 16-byte header, a table of 16-byte
// entry records, then the entries' data. The signature tells the byte order
// of every number. Decoding and encoding of both, the table reader every
// tool reads archives with, and the rules of the data's alignment.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brv {

enum class XpacByteOrder { BigEndian, LittleEndian };

inline constexpr std::uint32_t kXpacHeaderSize = 16;
inline constexpr std::uint32_t kXpacEntrySize = 16;

// Where the table of an archive of count records ends: its data may begin there.
constexpr std::uint64_t TableEnd(std::uint64_t count) { return kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * count; }

// An entry's size is one word: the largest file an archive holds.
inline constexpr std::uint64_t kMaxEntrySize = 0xFFFFFFFFu;
// Offsets are words, and a reader adds an entry's size to its offset: every
// entry's data must end at or below 2^32.
inline constexpr std::uint64_t kMaxDataEnd = std::uint64_t{1} << 32;

// True when size bytes of data may start at offset: the one rule on where
// data may lie, for every writer of archives.
constexpr bool FitsOffsets(std::uint64_t offset, std::uint64_t size)
{
    return offset < kMaxDataEnd && size <= kMaxDataEnd - offset;
}

struct XpacHeader {
    XpacByteOrder byteOrder;
    // Signed: zero or negative means no entries.
    std::int32_t entryCount;
    // The header's last two words, which no reader looks at and writers keep.
    std::array<std::uint32_t, 2> reserved{};
    // False when the source ends inside the reserved words (then read as 0):
    // whole enough to read the archive, not to write one like it.
    bool whole = true;
};

struct XpacEntry {
    std::uint32_t nameHash;
    std::uint32_t dataOffset;
    std::uint32_t dataSize;
    std::uint32_t reserved;

    bool operator==(const XpacEntry&) const = default;
};

// Reverses the four bytes of a word.
constexpr std::uint32_t SwapBytes32(std::uint32_t word)
{
    return (word >> 24) | ((word >> 8) & 0x0000FF00u) | ((word << 8) & 0x00FF0000u) | (word << 24);
}

// The header at the start of bytes. Nothing when they are no archive (a wrong
// signature, or fewer than four bytes); a complete signature with the count
// cut short throws "Stream read error".
std::optional<XpacHeader> DecodeXpacHeader(const unsigned char* bytes, std::size_t size);
// One whole record.
XpacEntry DecodeXpacEntry(const unsigned char* record, XpacByteOrder byteOrder);
// The 16 header bytes, with count entries.
void EncodeXpacHeader(unsigned char* out, const XpacHeader& header);
void EncodeXpacEntry(unsigned char* out, const XpacEntry& entry, XpacByteOrder byteOrder);
// The header and table bytes of an archive of these entries.
std::string EncodeHeaderAndTable(XpacByteOrder byteOrder, const std::array<std::uint32_t, 2>& headerReserved,
                                 const std::vector<XpacEntry>& entries);

// The largest alignment writers keep between data.
inline constexpr std::uint32_t kMaxDataAlignment = 64 * 1024;

// The largest power of two up to kMaxDataAlignment that divides the data
// offset of every non-empty entry; 1 when there is none, so an archive
// without data asks for no padding.
std::uint32_t DataAlignment(const std::vector<XpacEntry>& entries);

// offset rounded up to a multiple of alignment (a power of two).
constexpr std::uint64_t AlignUp(std::uint64_t offset, std::uint32_t alignment)
{
    return (offset + alignment - 1) & ~std::uint64_t{alignment - 1};
}

// Where the readers get their bytes: reads that name their offsets, so no
// position is kept and one source may serve several readers.
class XpacSource {
public:
    virtual ~XpacSource() = default;
    // Up to size bytes at offset; fewer only where the source ends.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
    virtual std::uint64_t Size() = 0;
};

// The header at offset 0, as DecodeXpacHeader reads it.
std::optional<XpacHeader> ReadXpacHeader(XpacSource& source);

// Reads the entry records one after another from the first, a block of them
// per read: memory stays one block whatever the count says.
class XpacTableReader {
public:
    XpacTableReader(XpacSource& source, const XpacHeader& header);

    // The next record; nothing after the header's count (none for zero or
    // less). A record cut short by the end of the source throws "Stream read
    // error" when it is asked for, not before: the records ahead of it are
    // handed out first.
    std::optional<XpacEntry> Next();
    // The records the table gives if it is whole: the declared count, or
    // fewer where the source ends first. A count read from a hostile file
    // never sizes anything by itself.
    std::size_t ExpectedRecords();

private:
    void ReadBlock();

    XpacSource& source_;
    const XpacByteOrder byteOrder_;
    const std::uint32_t declared_;
    std::uint32_t left_;  // records of the declared count not read from the source yet
    std::uint64_t offset_ = kXpacHeaderSize;
    std::vector<unsigned char> block_;
    std::size_t at_ = 0;
    bool cut_ = false;  // the source ended inside the table
};

// The whole table of an archive, for the tools that need every record at once.
struct ArchiveTable {
    XpacByteOrder byteOrder = XpacByteOrder::BigEndian;
    std::array<std::uint32_t, 2> headerReserved{};
    // In table order; empty when the header's count is zero or negative.
    std::vector<XpacEntry> entries;
    std::uint64_t fileSize = 0;
};

// The most records a whole table holds: some sixty times the largest archives
// the game ships, and 256 MiB of records.
inline constexpr std::size_t kMaxHeldEntries = 16777216;

// Throws "<archivePath>: the archive has more than N entries, too many for
// this command", for a command that must hold every record at once.
[[noreturn]] void ThrowTooManyEntries(const std::string& archivePath, std::size_t maxEntries);

enum class TableUse {
    // As the unpacking reads: a table cut short is an error once the records
    // before the cut are read.
    Reading,
    // To write an archive like it, keeping every word: the header and the
    // whole table must be there, or "Stream read error" before any record is held.
    Rewriting,
};

// Reads the header and every record. Nothing when the source is no archive.
// A table of more than maxEntries records throws ThrowTooManyEntries's text
// before it is held. Memory follows the source, never the count.
std::optional<ArchiveTable> ReadXpacTable(XpacSource& source, const std::string& archivePath, TableUse use,
                                          std::size_t maxEntries = kMaxHeldEntries);

}  // namespace brv
