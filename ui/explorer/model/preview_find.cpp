/*
 * Finds typed text or bytes in what the preview holds, and turns typed hexadecimal into bytes or
 * an offset. Both searches run from the starting point to the end and, failing that, once more
 * from the beginning. FindInText compares in memory, while FindInData fetches overlapping pieces
 * through the caller's reader. The parsers give nothing for input they cannot read whole, never a
 * partial result.
 */
#include "preview_find.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace explorer {

namespace {

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The caller makes sure that at + what.size() stays within text.
bool SameAt(std::u16string_view text, std::size_t at, std::u16string_view what)
{
    for (std::size_t i = 0; i < what.size(); ++i)
        if (Folded(text[at + i]) != Folded(what[i]))
            return false;
    return true;
}

// end limits where a match may start, not where it stops, so the second pass of FindInText still
// finds one that runs across from.
std::optional<std::size_t> FindFrom(std::u16string_view text, std::u16string_view what, std::size_t from,
                                    std::size_t end)
{
    for (std::size_t at = from; at + what.size() <= text.size() && at < end; ++at)
        if (SameAt(text, at, what))
            return at;
    return std::nullopt;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view Trimmed(std::string_view text)
{
    // std::isspace is undefined for negative values, hence the cast for bytes above 0x7F.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string_view WithoutHexPrefix(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    return text;
}

// The first place at or after from, below end, where what starts.
std::optional<std::uint64_t> FindBetween(const DataReader& read, std::uint64_t from, std::uint64_t end,
                                         std::string_view what)
{
    constexpr std::size_t kPiece = 1 << 20;
    // For a 4-byte what the buffer holds 1048580 bytes, and the next piece starts 1048577 further
    // on, so the last 3 bytes are read again. what must not be empty, or the step below would
    // wrap; FindInData sees to that.
    std::vector<char> buffer(kPiece + what.size());
    for (std::uint64_t at = from; at < end && end - at >= what.size();) {
        // Each piece overlaps the next by what's length less one, so a match
        // across the seam is found.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
        const std::size_t got = read(at, buffer.data(), wanted);
        // Too few bytes for a match ends the search. It also means that at moves on by at least
        // one in each round.
        if (got < what.size())
            return std::nullopt;
        const auto found = std::search(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got), what.begin(), what.end());
        if (found != buffer.begin() + static_cast<std::ptrdiff_t>(got))
            return at + static_cast<std::uint64_t>(found - buffer.begin());
        // A short read is searched first and only then taken for the end of the data.
        if (got < wanted)
            return std::nullopt;
        at += got - (what.size() - 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> FindInText(std::u16string_view text, std::u16string_view what, std::size_t from)
{
    if (what.empty() || what.size() > text.size())
        return std::nullopt;
    // A from past the end becomes the end: the first pass then finds nothing and the second covers
    // the whole text.
    from = std::min(from, text.size());
    if (const auto found = FindFrom(text, what, from, text.size()))
        return found;
    return FindFrom(text, what, 0, from);
}

std::optional<std::string> TypedBytes(std::string_view typed)
{
    typed = Trimmed(typed);
    if (!typed.empty() && typed.front() == '"') {
        typed.remove_prefix(1);
        // The closing quote goes only when something stands before it, so two quotes alone search
        // for one quote character, and a single quote gives nothing.
        if (typed.size() > 1 && typed.back() == '"')
            typed.remove_suffix(1);
        return typed.empty() ? std::nullopt : std::optional<std::string>(typed);
    }
    std::string bytes;
    std::string digits;
    for (const char c : WithoutHexPrefix(typed)) {
        // Blanks are dropped wherever they stand, even inside a pair: "D E" is the byte 0xDE.
        // Other white space within the digits is refused.
        if (c == ' ')
            continue;
        if (HexDigit(c) < 0)
            return std::nullopt;
        digits += c;
    }
    if (digits.empty() || digits.size() % 2 != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes += static_cast<char>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1]));
    return bytes;
}

std::optional<std::uint64_t> TypedOffset(std::string_view typed)
{
    const std::string_view digits = WithoutHexPrefix(Trimmed(typed));
    // Sixteen digits fill 64 bits exactly, so the loop below cannot overflow. Leading zeros count
    // towards the sixteen.
    if (digits.empty() || digits.size() > 16)
        return std::nullopt;
    std::uint64_t offset = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        offset = offset * 16 + static_cast<std::uint64_t>(digit);
    }
    return offset;
}

std::optional<std::uint64_t> FindInData(const DataReader& read, std::uint64_t size, std::string_view what,
                                        std::uint64_t from)
{
    if (what.empty() || what.size() > size)
        return std::nullopt;
    // In FindBetween end limits the whole match: with from at 100 and a 4-byte what, the second
    // pass reads up to 103, enough for a match at 99.
    from = std::min(from, size);
    if (const auto found = FindBetween(read, from, size, what))
        return found;
    // Round to the start: a match that began before from but runs into it
    // counts too.
    return FindBetween(read, 0, std::min(size, from + what.size() - 1), what);
}

}  // namespace explorer
