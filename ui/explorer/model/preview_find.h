#pragma once

// Finding in the preview: a typed text in the text shown, typed bytes in an
// entry's data, and a typed offset. Portable, so it is tested natively.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace explorer {

// Where what is next found in text at or after from, ASCII letters in
// either case, going round to the start past the end; nothing when it is
// nowhere (or what is empty).
std::optional<std::size_t> FindInText(std::u16string_view text, std::u16string_view what, std::size_t from);

// The bytes a typed search stands for: hexadecimal pairs, blanks between
// them allowed ("DE AD be ef", "0x1F8B"), or text after a double quote
// ("\"texture" or "\"texture\""). Nothing for what is neither.
std::optional<std::string> TypedBytes(std::string_view typed);

// A typed offset: hexadecimal, as the hex view shows offsets, with or
// without "0x"; nothing for anything else.
std::optional<std::uint64_t> TypedOffset(std::string_view typed);

using DataReader = std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t size)>;
// Where what is next found in the size bytes read by read, at or after
// from, going round to the start; read in pieces, so any size is searched
// in constant memory.
std::optional<std::uint64_t> FindInData(const DataReader& read, std::uint64_t size, std::string_view what,
                                        std::uint64_t from);

}  // namespace explorer
