#pragma once

// File > Export List: the rows shown, in the order shown, as CSV with the
// columns and the form of `xpac list --format csv` (the engine makes both).
// Portable, so it is tested natively.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "xpac/entry_listing.h"

#include "explorer_model.h"

namespace explorer {

// The entry's line, as the engine's listing makes it: a pending addition
// has no offset yet; its name is known, being the one it goes in under.
// evidence, when given, adds what the evidence beside the names lists says
// of the entry's name (its grade and rivals).
using EvidenceOf = std::function<void(std::uint32_t entry, brv::ListedEntry& listed)>;
std::string ExportLine(ArchiveModel& model, std::size_t index, const EvidenceOf& evidence = {});
// Writes the header and the rows into path, replacing a file that is there.
// Throws what the file layer throws ("Cannot create file ...", "Stream
// write error"); what was written before stays.
void ExportRows(ArchiveModel& model, const EntryView& rows, const std::string& path, const EvidenceOf& evidence = {});

}  // namespace explorer
