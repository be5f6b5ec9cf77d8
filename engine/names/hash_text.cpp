/*
 * Converts 32-bit hashes to eight uppercase hexadecimal digits and back, and lets one text
 * argument stand for a name or for a hash already written out.
 */
#include "xpac/hash_text.h"

#include "xpac/entry_name.h"

namespace brv {

void WriteHashDigits(std::uint32_t hash, char* digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Fills from the last digit backwards, lowest four bits first: 0x1A2B gives 00001A2B. No
    // terminator is written.
    for (int i = 7; i >= 0; --i, hash >>= 4)
        digits[i] = kDigits[hash & 0xF];
}

std::string FormatHash(std::uint32_t hash)
{
    std::string text(8, '0');
    WriteHashDigits(hash, text.data());
    return text;
}

bool ParseHash(const std::string& text, std::uint32_t& hash)
{
    if (text.empty() || text.size() > 8)
        return false;
    std::uint32_t value = 0;
    for (const char raw : text) {
        const char c = FoldAscii(raw);
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    hash = value;
    return true;
}

std::uint32_t HashOfNameOrHash(const std::string& text)
{
    std::uint32_t hash = 0;
    // Asks for all eight digits, so a short name such as CAFE is hashed, though ParseHash would
    // take it.
    return text.size() == 8 && ParseHash(text, hash) ? hash : StoredHash(text);
}

}  // namespace brv
