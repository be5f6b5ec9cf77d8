#pragma once

// An archive's entry table read from its path, for tools that look at an
// archive without writing its entries: record by record as it streams from
// the file, or whole for the tools that need every record at once. The
// format's own table reader (xpac_format.h) does the reading.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "xpac/xpac_format.h"

namespace brv {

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
    bool IsArchive() const;
    XpacByteOrder ByteOrder() const;
    // The records the table gives if it is whole: the declared count (none
    // for zero or less), or fewer where the file ends first.
    std::size_t ExpectedRecords();

    // The next record; nothing after the last. Where a record is cut short by
    // the end of the file, the records before it come out first and then
    // Next throws "Stream read error", as the unpacking stops there.
    std::optional<XpacEntry> Next();

private:
    struct Open;
    std::unique_ptr<Open> open_;  // the file and the reader over it: the platform layer is the engine's own
};

// Reads the header and every entry record, as ArchiveTableReader does.
// Nothing when the file is no archive. Throws what the reader throws, and
// "<archivePath>: the archive has more than N entries, too many for this
// command" for a table of more than maxEntries records, before it holds them.
std::optional<ArchiveTable> ReadArchiveTable(const std::string& archivePath,
                                             std::size_t maxEntries = kMaxHeldEntries);

// Reads the header and the whole table of an archive to write one like it
// (TableUse::Rewriting), the file opened read-only for others to read too.
// Throws "Cannot open file ...", "Stream read error" for a header or table
// cut short, and the text above for more than kMaxHeldEntries records.
std::optional<ArchiveTable> ReadArchiveLayout(const std::string& archivePath);

}  // namespace brv
