#pragma once

// The pages of an Ogg Vorbis stream checked before the decoder reads them.
// The decoder trusts the lengths in a stream's comment header and writes
// past its memory when one is impossible; and a page whose checksum fails
// is damaged whatever else it holds. Portable, so it is tested natively.

#include <cstdint>
#include <optional>
#include <string_view>

namespace explorer {

// The page's checksum, its own checksum field taken as zero.
std::uint32_t OggPageChecksum(std::string_view page);

// The bytes up to the end of the last whole page before any damaged one,
// when those pages hold a Vorbis identification header and a comment header
// whose every length fits inside it; nothing otherwise.
std::optional<std::string_view> CheckedVorbisPages(std::string_view bytes);

}  // namespace explorer
