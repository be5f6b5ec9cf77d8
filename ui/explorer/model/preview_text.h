#pragma once

// How the preview shows an entry's text. Text in the system's code page is
// shown as its bytes stand, as every name is; text written as Unicode (UTF-8,
// or UTF-16 as its type says) is decoded, or it would show as a jumble of
// code page characters. Portable, so it is tested natively.

#include <optional>
#include <string>
#include <string_view>

namespace explorer {

// The text as UTF-16 when the bytes are Unicode: UTF-16 little- or big-endian
// after its byte-order mark, or little-endian without one where the content
// type says "text-utf16"; UTF-8 after its mark, or valid UTF-8 that holds a
// character beyond ASCII. Nothing for text in the code page. The bytes may
// stop in the middle of a character (a preview shows the first MiB only);
// a sequence that is no UTF-8 shows as U+FFFD.
std::optional<std::u16string> UnicodeText(std::string_view bytes, std::string_view type);

// The same, with the name of the encoding it was read in, told beside the
// text: "UTF-8", "UTF-8 with BOM", "UTF-16 LE", "UTF-16 BE", or "ANSI" (no
// Unicode text then: the bytes show as they stand).
struct PreviewText {
    std::string_view encoding;
    std::optional<std::u16string> unicode;
};
PreviewText ReadPreviewText(std::string_view bytes, std::string_view type);

// True when the bytes begin with a Unicode byte-order mark: text, whatever
// else their first bytes might pass for.
bool HasByteOrderMark(std::string_view bytes);

}  // namespace explorer
