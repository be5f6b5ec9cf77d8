#pragma once

// What the hash box makes of what is typed into it: a name as a modder
// writes it, '/' or '\' between folders, or the eight hexadecimal digits
// of a hash. Portable, so it is tested natively.

#include <cstddef>
#include <cstdint>
#include <string>

#include "explorer_model.h"

namespace explorer {

// The hash an entry of the typed name is stored under: every '/' taken for
// the '\' that archives put between folders, a fallback name for the hash
// it stands for.
std::uint32_t TypedNameHash(const std::string& typed);

// The entry Go To shows: the one of the typed name, else, for exactly
// eight hexadecimal digits, the one of that hash; Count() for none.
std::size_t FindTyped(const ArchiveModel& model, const std::string& typed);

}  // namespace explorer
