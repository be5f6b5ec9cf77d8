#pragma once

// Paths of the system the program runs on, for the programs built on the
// engine; the engine itself asks its platform layer.

#include <cstddef>
#include <string_view>

namespace brv {

// The length of the folder part of a path of this system: up to and including
// its last separator ('\' or ':' on Windows, where the second byte of a
// double-byte character separates nothing; '/' elsewhere). 0 when it has none.
std::size_t PathFolderLength(std::string_view path);

}  // namespace brv
