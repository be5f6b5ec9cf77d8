#pragma once

// An archive's records in table order, each with what its data is, for tools
// that tell unknown entries by their content: one pass, memory the same
// whatever count the archive declares.

#include <cstddef>
#include <optional>
#include <string>

#include "xpac/content_type.h"
#include "xpac/archive_reader.h"
#include "xpac/xpac_format.h"

namespace brv {

class EntryContentReader {
public:
    // Opens the archive as ArchiveReader does and reads its header. Throws
    // what ArchiveReader throws.
    explicit EntryContentReader(const std::string& archivePath, const ReadOptions& options = {});

    // False when the file is no archive; Next then gives nothing.
    bool IsArchive() const { return header_.has_value(); }
    // The next record; nothing after the last. The records before a record
    // cut short come out first, then Next throws "Stream read error".
    std::optional<XpacEntry> Next();
    // The type of the entry's data, from its first kContentSniffSize bytes
    // (fewer where the data or the file ends): "data" for an empty entry.
    const ContentType& TypeOf(const XpacEntry& entry);

private:
    ArchiveReader data_;
    std::optional<XpacHeader> header_;
    std::optional<XpacTableReader> table_;
};

}  // namespace brv
