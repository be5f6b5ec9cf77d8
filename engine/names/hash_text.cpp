#include "xpac/hash_text.h"

#include <string_view>

#include "brv_hash.h"

namespace brv {

std::string FormatHash(std::uint32_t hash)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, hash >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    return text;
}

std::string FallbackName(std::uint32_t hash) { return "__Unknown\\" + FormatHash(hash); }

bool ParseHash(const std::string& text, std::uint32_t& hash)
{
    if (text.empty() || text.size() > 8)
        return false;
    std::uint32_t value = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    hash = value;
    return true;
}

bool ParseFallbackName(const std::string& name, std::uint32_t& hash)
{
    static constexpr std::string_view kFolder = "__unknown\\";
    if (name.size() != kFolder.size() + 8)
        return false;
    for (std::size_t i = 0; i < kFolder.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kFolder[i])
            return false;
    }
    return ParseHash(name.substr(kFolder.size()), hash);
}

std::uint32_t StoredHash(const std::string& name)
{
    std::uint32_t hash = 0;
    return ParseFallbackName(name, hash) ? hash : brv_hash(name.c_str());
}

std::uint32_t HashOfNameOrHash(const std::string& text)
{
    std::uint32_t hash = 0;
    return text.size() == 8 && ParseHash(text, hash) ? hash : StoredHash(text);
}

}  // namespace brv
