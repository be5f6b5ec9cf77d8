#pragma once

// The XPAC archive format: a 16-byte header, a table of 16-byte entry records,
// then the entries' data. The signature tells the byte order of every number.

#include <cstdint>
#include <optional>
#include <vector>

namespace brv {

namespace platform {
class File;
}

enum class XpacByteOrder { BigEndian, LittleEndian };

inline constexpr std::uint32_t kXpacHeaderSize = 16;
inline constexpr std::uint32_t kXpacEntrySize = 16;

struct XpacHeader {
    XpacByteOrder byteOrder;
    // Signed: zero or negative means no entries.
    std::int32_t entryCount;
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

// Reads the header at offset 0 and leaves the position at the first entry
// record. Nothing when the file is no archive (a wrong signature, or fewer than
// four bytes). A complete signature with a count cut short throws
// "Stream read error".
std::optional<XpacHeader> ReadXpacHeader(platform::File& archive);

// Reads the entry record at the current position and moves 16 bytes on.
// A record cut short by the end of the file throws "Stream read error".
XpacEntry ReadXpacEntry(platform::File& archive, XpacByteOrder byteOrder);

// Reads the entry records one after another from the first, a block of them
// per system call. Its reads name their offsets, so the archive's position is
// neither looked at nor kept; memory stays one block whatever the count says.
class XpacTableReader {
public:
    // count is the header's entry count; zero or negative reads nothing.
    XpacTableReader(platform::File& archive, XpacByteOrder byteOrder, std::int32_t count);

    // The next record. A record cut short by the end of the file throws
    // "Stream read error" when it is asked for, not before: the records ahead
    // of it are handed out first.
    XpacEntry Next();

private:
    void ReadBlock();

    platform::File& archive_;
    const XpacByteOrder byteOrder_;
    std::uint32_t left_;  // records not read from the file yet
    std::uint64_t offset_ = kXpacHeaderSize;
    std::vector<unsigned char> block_;
    std::size_t at_ = 0;
};

// The same two readers over bytes in memory, for tools that hold a table.
std::optional<XpacHeader> ParseXpacHeader(const unsigned char* bytes, std::size_t size);
XpacEntry ParseXpacEntry(const unsigned char* record, XpacByteOrder byteOrder);

}  // namespace brv
