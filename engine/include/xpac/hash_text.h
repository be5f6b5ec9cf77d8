#pragma once

// A name hash as text, and text as a hash. Nothing here throws but
// std::bad_alloc.

#include <cstdint>
#include <string>

namespace brv {

// The hash's eight uppercase hexadecimal digits at digits (no zero byte).
void WriteHashDigits(std::uint32_t hash, char* digits);
// A hash as the system shows it: eight uppercase hexadecimal digits, unsigned.
std::string FormatHash(std::uint32_t hash);
// An offset as shown in tables: eight uppercase hexadecimal digits.
inline std::string FormatOffset(std::uint32_t offset) { return FormatHash(offset); }
// Parses up to eight hexadecimal digits, either case; false for anything else.
bool ParseHash(const std::string& text, std::uint32_t& hash);
// What a user means by NAME|HASH: exactly eight hexadecimal digits are a
// hash, anything else a name as StoredHash (xpac/entry_name.h) takes it.
std::uint32_t HashOfNameOrHash(const std::string& text);

}  // namespace brv
