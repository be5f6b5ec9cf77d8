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
// True for a fallback name, "__Unknown\" and exactly eight hexadecimal digits
// (either case, "__Unknown" in any case as the hash folds it), giving its hash.
bool ParseFallbackName(const std::string& name, std::uint32_t& hash);
// The hash an entry of this name is stored under: a fallback name keeps the
// hash it stands for, so an unpacked entry goes back where it came from;
// any other name is hashed.
std::uint32_t StoredHash(const std::string& name);
// What a user means by NAME|HASH: exactly eight hexadecimal digits are a
// hash, anything else a name as StoredHash takes it.
std::uint32_t HashOfNameOrHash(const std::string& text);

}  // namespace brv
