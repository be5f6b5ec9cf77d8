#pragma once

// Entry names, the archive's side of a path: every rule about one has its
// home here. Folders are separated by '\' (and ':'), except a '\' that is the
// second byte of a double-byte character in the system's ANSI code page. The
// name hash folds ASCII letters to upper case and nothing else, so two names
// that differ only there are one name to an archive. None of these calls
// throws, but FoldCase and FallbackName may throw std::bad_alloc.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brv {

class NameBase;

// --- case, as the name hash sees it ---------------------------------------------

// The letters a-z as A-Z; every other byte as it is, whatever the locale.
constexpr char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// The letters A-Z as a-z: for the one place a rule is written in lower case.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The text with every byte folded.
std::string FoldCase(std::string_view text);
// True when the texts are the same once folded.
bool SameFolded(std::string_view a, std::string_view b);

// --- separators and parts ------------------------------------------------------

// The next '\' or ':' of a name from position from on, never the second byte
// of a double-byte character; npos for none.
std::size_t NextSeparator(std::string_view name, std::size_t from);
// The length of a name's folder part: up to and including its last separator;
// 0 when it has none.
std::size_t EntryFolderLength(std::string_view name);
// A name's top folder: up to and including its first separator, "" for none.
std::string_view TopFolderOf(std::string_view name);
// A name's extension: what follows the last '.' of its file part, "" for none.
std::string_view ExtensionOf(std::string_view name);

// --- as a path ------------------------------------------------------------------

// True when a name may be used as a path under the output folder and is
// written as it stands: not empty; no empty, "." or ".." part, so no leading
// or trailing separator; no part longer than 255 bytes; no '/' or ':' (and on
// Windows none of the names and characters it treats specially).
bool IsSafeEntryName(std::string_view name);
// True when the name the list gives for hash may be written: a safe name that
// packs back under that hash. A list line of the fallback form names the file
// of the hash it spells, not its own.
bool IsWritableName(const std::string& name, std::uint32_t hash);
// The name an entry is written and listed under: the name the base gives, or
// the fallback name when that one is not writable.
std::string WrittenName(const NameBase& base, std::uint32_t hash);

// --- the fallback name and the stored hash ----------------------------------------

// Room for a fallback name and its zero byte.
using FallbackNameBuffer = std::array<char, 20>;
// The name of an entry whose hash no list resolves: "__Unknown\" and the hash
// in eight uppercase hexadecimal digits.
std::string FallbackName(std::uint32_t hash);
// The same written into buffer, for callers that show millions of them.
std::string_view FallbackNameIn(std::uint32_t hash, FallbackNameBuffer& buffer);
// True for a fallback name, "__Unknown\" and exactly eight hexadecimal digits
// (either case, "__Unknown" in any case as the hash folds it), giving its hash.
bool ParseFallbackName(std::string_view name, std::uint32_t& hash);
// The hash an entry of this name is stored under: a fallback name keeps the
// hash it stands for, so an unpacked entry goes back where it came from; any
// other name is hashed (up to a zero byte, as brv_hash reads it).
std::uint32_t StoredHash(const std::string& name);

}  // namespace brv
