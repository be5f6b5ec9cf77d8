#pragma once

// Ogg Vorbis to PCM, through the system's stb_vorbis (kept in a file of its
// own: the decoder's implementation comes with its header).

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace explorer {

struct DecodedVorbis {
    unsigned channels = 0;
    unsigned rate = 0;
    double seconds = 0;  // of the whole sound, decoded or not
    std::vector<std::int16_t> samples;  // interleaved
};

// Nothing for bytes that are no Vorbis sound the decoder takes. At most
// maxSamples are decoded: none, for the facts alone. stopped is asked
// between pieces; once it says so the decoding ends with what it has.
std::optional<DecodedVorbis> DecodeVorbis(std::string_view bytes, std::size_t maxSamples,
                                          const std::function<bool()>& stopped = {});

}  // namespace explorer
