#pragma once

#include <cstdint>
#include <string>

namespace brv {

// A hash as the system shows it: eight uppercase hexadecimal digits, unsigned.
std::string FormatHash(std::uint32_t hash);
// An offset as shown in tables: eight uppercase hexadecimal digits.
inline std::string FormatOffset(std::uint32_t offset) { return FormatHash(offset); }
// The name of an entry whose hash no list resolves: "__Unknown\" + the hash.
std::string FallbackName(std::uint32_t hash);
// Parses up to eight hexadecimal digits, either case; false for anything else.
bool ParseHash(const std::string& text, std::uint32_t& hash);

}  // namespace brv
