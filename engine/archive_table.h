#pragma once

// The whole entry table of an archive, read the way the unpacking reads it,
// for tools that look at an archive without writing its entries.

#include <optional>
#include <string>
#include <vector>

#include "xpac_format.h"

namespace brv {

struct ArchiveTable {
    XpacByteOrder byteOrder;
    // In table order; empty when the header's count is zero or negative.
    std::vector<XpacEntry> entries;
};

// Opens the archive read-only and shared with nobody, as the unpacking does,
// and reads its header and every entry record. Nothing when the file is no
// archive. Throws "Cannot open file ..." and, for a table cut short by the end
// of the file, "Stream read error". Memory follows the file, never the count.
std::optional<ArchiveTable> ReadArchiveTable(const std::string& archivePath);

}  // namespace brv
