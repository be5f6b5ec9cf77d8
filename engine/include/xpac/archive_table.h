#pragma once

// The entry table of an archive, read the way the unpacking reads it, for
// tools that look at an archive without writing its entries: record by record
// as it streams from the file, or whole for the tools that need every record
// at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xpac/xpac_format.h"

namespace brv {

namespace platform {
class File;
}

// Reads an archive's entry records in table order, a block at a time: memory
// stays the same whatever count the header declares.
class ArchiveTableReader {
public:
    // Opens the archive read-only and shared with nobody, as the unpacking
    // does, and reads its header. Throws "Cannot open file ..." and, for a
    // count cut short, "Stream read error".
    explicit ArchiveTableReader(const std::string& archivePath);
    ArchiveTableReader(const ArchiveTableReader&) = delete;
    ArchiveTableReader& operator=(const ArchiveTableReader&) = delete;
    ~ArchiveTableReader();

    // False when the file is no archive; Next then gives nothing.
    bool IsArchive() const { return header_.has_value(); }
    XpacByteOrder ByteOrder() const { return header_ ? header_->byteOrder : XpacByteOrder::BigEndian; }
    // The records the table gives if it is whole: the declared count (none
    // for zero or less), or fewer where the file ends first.
    std::size_t ExpectedRecords() const;

    // The next record; nothing after the last. Where a record is cut short by
    // the end of the file, the records before it come out first and then
    // Next throws "Stream read error", as the unpacking stops there.
    std::optional<XpacEntry> Next();

private:
    // The header's count as a number of records: none for zero or less.
    std::uint32_t DeclaredRecords() const;
    void ReadBlock();

    std::unique_ptr<platform::File> archive_;  // held by pointer: the platform layer is the engine's own
    std::optional<XpacHeader> header_;
    std::vector<unsigned char> block_;
    std::size_t at_ = 0;   // the next record's offset in block_
    std::size_t end_ = 0;  // the end of the whole records in block_
    std::uint32_t unread_ = 0;  // records of the declared count not read yet
    bool cut_ = false;
};

struct ArchiveTable {
    XpacByteOrder byteOrder;
    // In table order; empty when the header's count is zero or negative.
    std::vector<XpacEntry> entries;
};

// The most records ReadArchiveTable holds: some sixty times the largest
// archives the game ships, and 256 MiB of records.
inline constexpr std::size_t kMaxHeldEntries = 16777216;

// Throws "<archivePath>: the archive has more than N entries, too many for
// this command", for a command that must hold every record at once.
[[noreturn]] void ThrowTooLarge(const std::string& archivePath, std::size_t maxEntries);

// Reads the header and every entry record, as ArchiveTableReader does.
// Nothing when the file is no archive. Throws what the reader throws, and
// "<archivePath>: the archive has more than N entries, too many for this
// command" for a table of more than maxEntries records, before it holds them.
std::optional<ArchiveTable> ReadArchiveTable(const std::string& archivePath,
                                             std::size_t maxEntries = kMaxHeldEntries);

}  // namespace brv
