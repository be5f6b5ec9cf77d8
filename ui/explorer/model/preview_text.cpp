/*
 * Decides which encoding some bytes are in and decodes them to UTF-16 when they are Unicode.
 * ReadPreviewText tries the byte-order marks first, then the type it is given, and last whether
 * the bytes read as UTF-8. FromUtf8 does that reading one sequence at a time and notes what it
 * met, which is what tells UTF-8, ASCII and ANSI apart. UnicodeText gives the same answer without
 * the encoding's name.
 */
#include "preview_text.h"

#include <cstdint>

namespace explorer {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::u16string FromUtf16(std::string_view bytes, bool bigEndian)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // An odd byte at the end is half a character and is left out.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    return text;
}

// The length of the UTF-8 sequence that starts with lead, 0 for a byte that
// starts none.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and bytes from 0xF5 up would pass U+10FFFF,
    // so none of them counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The character of the sequence of length bytes at text, or nothing when it
// is no well-formed UTF-8 (an overlong form, a surrogate, past U+10FFFF).
std::optional<char32_t> DecodeSequence(const unsigned char* text, std::size_t length)
{
    // The mask keeps the lead byte's payload: for E2 82 AC it is 0x0F, leaving 2, and the two
    // rounds below make 0x20AC. A single byte is taken as it is, since the mask for length 1 would
    // cut off bit 6.
    char32_t value = length == 1 ? text[0] : text[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return std::nullopt;
        value = value << 6 | (text[i] & 0x3F);
    }
    // Indexed by length, the least value that needs so many bytes: E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

// True when what follows the lead byte is all continuation bytes.
bool IsCutShort(const unsigned char* text, std::size_t left)
{
    for (std::size_t i = 1; i < left; ++i)
        if ((text[i] & 0xC0) != 0x80)
            return false;
    return true;
}

void Append(std::u16string& text, char32_t value)
{
    if (value < 0x10000) {
        text += static_cast<char16_t>(value);
        return;
    }
    // U+1F600 leaves 0xF600 here, which splits into the surrogates 0xD83D and 0xDE00.
    value -= 0x10000;
    text += static_cast<char16_t>(0xD800 + (value >> 10));
    text += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
}

struct Utf8Reading {
    std::u16string text;
    bool wellFormed = true;
    bool beyondAscii = false;
};

Utf8Reading FromUtf8(std::string_view bytes)
{
    Utf8Reading reading;
    // UTF-16 never takes more units than UTF-8 takes bytes (four bytes make two units), so this
    // one reservation is enough.
    reading.text.reserve(bytes.size());
    const auto* const text = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = SequenceLength(text[at]);
        // Cut short where the preview stops reading: no fault of the text.
        if (length != 0 && at + length > bytes.size() && IsCutShort(text + at, bytes.size() - at))
            break;
        const auto value =
            length == 0 || at + length > bytes.size() ? std::nullopt : DecodeSequence(text + at, length);
        // Only one byte is skipped, so a good character right after a bad one survives: C3 41
        // gives U+FFFD and then "A".
        if (!value) {
            reading.wellFormed = false;
            reading.text += kReplacement;
            ++at;
            continue;
        }
        reading.beyondAscii = reading.beyondAscii || length > 1;
        Append(reading.text, *value);
        at += length;
    }
    return reading;
}

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

}  // namespace

PreviewText ReadPreviewText(std::string_view bytes, std::string_view type)
{
    // A mark outranks the type, and its own bytes are not part of the text.
    if (StartsWith(bytes, "\xFF\xFE"))
        return {"UTF-16 LE", FromUtf16(bytes.substr(2), false)};
    if (StartsWith(bytes, "\xFE\xFF"))
        return {"UTF-16 BE", FromUtf16(bytes.substr(2), true)};
    if (type == "text-utf16")
        return {"UTF-16 LE", FromUtf16(bytes, false)};
    // After this mark the text counts as UTF-8 even when some of it is malformed; the bad bytes
    // show as U+FFFD.
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        return {"UTF-8 with BOM", FromUtf8(bytes.substr(3)).text};
    Utf8Reading reading = FromUtf8(bytes);
    // Without a mark, one malformed sequence is enough to drop the decoded text and answer "ANSI".
    // Plain ASCII gets no Unicode text either, as its bytes already show correctly.
    if (reading.wellFormed && reading.beyondAscii)
        return {"UTF-8", std::move(reading.text)};
    return {reading.wellFormed ? "ASCII" : "ANSI", std::nullopt};
}

bool HasByteOrderMark(std::string_view bytes)
{
    return StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF") || StartsWith(bytes, "\xEF\xBB\xBF");
}

std::optional<std::u16string> UnicodeText(std::string_view bytes, std::string_view type)
{
    return ReadPreviewText(bytes, type).unicode;
}

}  // namespace explorer
