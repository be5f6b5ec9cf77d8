#include "names/entry_name.h"

#include <algorithm>

#include "brv_hash.h"
#include "platform/file.h"
#include "xpac/hash_text.h"
#include "xpac/name_base.h"

namespace brv {

namespace {

constexpr std::string_view kSeparators = "\\:";
constexpr std::string_view kFallbackFolder = "__Unknown\\";

// The longest name part every system here takes: Linux counts 255 bytes,
// Windows 255 characters, and no character of an ANSI code page is less
// than a byte.
constexpr std::size_t kMaxComponentLength = 255;

// A part that climbs out of the folder, that the path would drop or merge
// (so the file would not pack back under its own hash), that no file system
// here takes, or one the system would not take as the plain name it reads as.
bool IsUnsafeComponent(std::string_view component)
{
    return component.empty() || component == "." || component == ".." || component.size() > kMaxComponentLength ||
           platform::IsReservedComponent(component);
}

}  // namespace

std::string FoldCase(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        c = FoldAscii(c);
    return folded;
}

bool SameFolded(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::size_t NextSeparator(std::string_view name, std::size_t from)
{
    for (std::size_t i = from; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Lead bytes lie above 0x80; the test is a call, and most bytes are ASCII.
        if (c >= 0x80 && platform::IsLeadByte(c))
            ++i;  // its trail byte may look like '\' but is none
        else if (c == '\\' || c == ':')  // kSeparators, compared in place: find is a call per byte
            return i;
    }
    return std::string_view::npos;
}

std::size_t EntryFolderLength(std::string_view name) { return platform::FolderLengthWith(name, kSeparators); }

std::string_view TopFolderOf(std::string_view name)
{
    const std::size_t separator = NextSeparator(name, 0);
    return separator == std::string_view::npos ? std::string_view() : name.substr(0, separator + 1);
}

std::string_view ExtensionOf(std::string_view name)
{
    const std::string_view file = name.substr(EntryFolderLength(name));
    const std::size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
}

bool IsSafeEntryName(std::string_view name)
{
    // '/' would separate on one system and not on the other, and ':' would
    // name a drive, a device or a data stream.
    // Compared in place: find_first_of is a search of the set per byte.
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) { return c == '/' || c == ':'; }))
        return false;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(NextSeparator(name, start), name.size());
        if (IsUnsafeComponent(name.substr(start, end - start)))
            return false;
        if (end == name.size())
            return true;
        start = end + 1;
    }
}

bool IsWritableName(const std::string& name, std::uint32_t hash)
{
    // A list line of the fallback form would land on the file of the hash it
    // spells, not on its own entry's.
    return IsSafeEntryName(name) && StoredHash(name) == hash;
}

std::string WrittenName(const NameBase& base, std::uint32_t hash)
{
    std::string name = base.ResolveName(hash);
    return IsWritableName(name, hash) ? name : FallbackName(hash);
}

std::string FallbackName(std::uint32_t hash)
{
    FallbackNameBuffer buffer;
    return std::string(FallbackNameIn(hash, buffer));
}

std::string_view FallbackNameIn(std::uint32_t hash, FallbackNameBuffer& buffer)
{
    std::copy(kFallbackFolder.begin(), kFallbackFolder.end(), buffer.begin());
    WriteHashDigits(hash, buffer.data() + kFallbackFolder.size());
    buffer[kFallbackFolder.size() + 8] = '\0';
    return {buffer.data(), kFallbackFolder.size() + 8};
}

bool ParseFallbackName(std::string_view name, std::uint32_t& hash)
{
    return name.size() == kFallbackFolder.size() + 8 && SameFolded(name.substr(0, kFallbackFolder.size()), kFallbackFolder) &&
           ParseHash(std::string(name.substr(kFallbackFolder.size())), hash);
}

std::uint32_t StoredHash(const std::string& name)
{
    std::uint32_t hash = 0;
    return ParseFallbackName(name, hash) ? hash : brv_hash(name.c_str());
}

}  // namespace brv
