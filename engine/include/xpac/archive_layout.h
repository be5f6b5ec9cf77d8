#pragma once

// Everything of an archive's form that writing one like it must keep: byte
// order, the header's reserved words, the table with its reserved words, and
// the alignment of its data. Shared by pack --like and update.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xpac/xpac_format.h"

namespace brv {

namespace platform {
class File;
}

struct ArchiveLayout {
    XpacByteOrder byteOrder = XpacByteOrder::BigEndian;
    std::array<std::uint32_t, 2> headerReserved{};
    // In table order; empty when the header's count is zero or negative.
    std::vector<XpacEntry> entries;
    std::uint64_t fileSize = 0;
};

// Reads the header and the whole table of an open archive. Nothing when the
// file is no archive. A header or table cut short by the end of the file
// throws "Stream read error", and one of more than kMaxHeldEntries records
// the archive_table.h text that names archivePath. Memory follows the file,
// never the count.
std::optional<ArchiveLayout> ReadArchiveLayout(platform::File& archive, const std::string& archivePath);
// The same from a path, the file opened read-only for others to read too.
// Throws "Cannot open file ..." as well.
std::optional<ArchiveLayout> ReadArchiveLayout(const std::string& archivePath);

// The largest power of two up to 64 KiB that divides the data offset of every
// non-empty entry; 1 when there is none, so an archive without data asks
// for no padding.
std::uint32_t DataAlignment(const std::vector<XpacEntry>& entries);

// offset rounded up to a multiple of alignment (a power of two).
constexpr std::uint64_t AlignUp(std::uint64_t offset, std::uint32_t alignment)
{
    return (offset + alignment - 1) & ~std::uint64_t{alignment - 1};
}

// The header and table bytes of an archive of these entries.
std::string EncodeHeaderAndTable(XpacByteOrder byteOrder, const std::array<std::uint32_t, 2>& headerReserved,
                                 const std::vector<XpacEntry>& entries);

// True when the records of one hash do not all hold the same bytes (a range
// past the end of the archive counts as other bytes).
bool HoldDataOfTheirOwn(platform::File& archive, const std::vector<XpacEntry>& records);
// The hashes of the archive at archivePath whose records do not all hold the
// same bytes, in the order of their first record, each once: unpacking leaves
// the last record's data on disk, while a game's lookup reads the first's.
std::vector<std::uint32_t> HashesWithDataOfTheirOwn(const std::string& archivePath, const ArchiveLayout& layout);

// Writes count zero bytes at target's position; false when fewer were taken.
bool WriteZeros(platform::File& target, std::uint64_t count);

}  // namespace brv
