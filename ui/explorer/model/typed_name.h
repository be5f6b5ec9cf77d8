#pragma once

// What the hash box makes of what is typed into it: a name as a modder
// writes it, '/' or '\' between folders, or the eight hexadecimal digits
// of a hash. Portable, so it is tested natively.

#include <cstddef>
#include <cstdint>
#include <string>

#include "explorer_model.h"

namespace explorer {

// The typed name as an archive spells it: every '/' taken for '\'.
std::string TypedName(const std::string& typed);

// The hash an entry of the typed name is stored under: every '/' taken for
// the '\' that archives put between folders, a fallback name for the hash
// it stands for.
std::uint32_t TypedNameHash(const std::string& typed);

// The entry Go To shows: the one of the typed name, else, for exactly
// eight hexadecimal digits, the one of that hash; Count() for none.
std::size_t FindTyped(const ArchiveModel& model, const std::string& typed);

// The hash the typed name names as a line of a names list: for the fallback
// form another than the one it spells.
std::uint32_t ListedHash(const std::string& typed);

// Why the typed name cannot name the entry of this hash through a names
// list: "... hashes to XXXXXXXX, not to the entry's YYYYYYYY" (the fallback
// form too, whose line names another hash than the one it spells), or a
// name unsafe as a path; empty when it can.
std::string NameRefusal(std::uint32_t hash, const std::string& typed);

}  // namespace explorer
