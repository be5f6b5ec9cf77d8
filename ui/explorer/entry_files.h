#pragma once

// Entries written as files for another program to take (a drop, an entry
// opened in its own program): by the engine's unpacking, exactly as Extract
// Selected writes them into a folder, with its names and its refusals, but
// at once on the calling thread, since the other program reads them the
// moment this returns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "explorer_model.h"

struct EntryFiles {
    std::size_t written = 0;
    // Names unsafe as paths there, written under __Unknown instead.
    std::size_t refused = 0;
};

// Writes the archive's entries among these into folder, each name without
// dropFolder where it starts with it (pending additions are no entries of
// the archive yet, and are left out, as Extract leaves them). The model lets
// go of its file meanwhile. Throws what the unpacking throws.
EntryFiles WriteEntryFiles(explorer::ArchiveModel& model, const std::vector<std::uint32_t>& entries,
                           const std::string& folder, const std::string& dropFolder);

// The files below folder, in no set order.
std::vector<std::string> FilesBelow(const std::string& folder);
