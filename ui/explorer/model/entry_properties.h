#pragma once

// Every field of one entry, as Edit > Properties shows them: what the list's
// columns show and what they leave out (the offset in decimal too, the exact
// size, the name a list gives but the explorer refused, the file a pending
// change takes its data from). Portable, so it is tested natively.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "explorer_changes.h"
#include "explorer_model.h"

namespace explorer {

// Each field's label and text, in the order shown.
using Properties = std::vector<std::pair<std::string, std::string>>;

Properties EntryProperties(ArchiveModel& model, const PendingChanges& changes, std::size_t index);

}  // namespace explorer
