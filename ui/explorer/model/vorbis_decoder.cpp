#include "vorbis_decoder.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "ogg_pages.h"

// Memory in, memory out: the decoder needs neither files nor the push API.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace explorer {

namespace {

struct Closer {
    void operator()(stb_vorbis* decoder) const { stb_vorbis_close(decoder); }
};

// The decoder takes all its memory from a block of ours, freed here whatever
// happens: on its own allocation a damaged header that fails to open leaks
// what the decoder took for it. Most sounds need far less than the first
// size; one that needs more gets the second, and none more than that.
constexpr int kDecoderMemory[] = {1 << 20, 16 << 20};

// The decoder goes before its memory.
struct OpenDecoder {
    std::unique_ptr<char[]> memory;
    std::unique_ptr<stb_vorbis, Closer> decoder;
};

OpenDecoder Open(std::string_view bytes)
{
    OpenDecoder open;
    for (const int size : kDecoderMemory) {
        open.decoder.reset();
        open.memory = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
        const stb_vorbis_alloc block{open.memory.get(), size};
        int error = 0;
        open.decoder.reset(stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &error, &block));
        if (open.decoder || error != VORBIS_outofmem)
            break;
    }
    return open;
}

}  // namespace

std::optional<DecodedVorbis> DecodeVorbis(std::string_view bytes, std::size_t maxSamples,
                                          const std::function<bool()>& stopped)
{
    // Only pages whose checksums hold and whose comment header fits reach
    // the decoder.
    const std::optional<std::string_view> pages = CheckedVorbisPages(bytes);
    if (!pages || pages->size() > INT_MAX)
        return std::nullopt;
    const OpenDecoder open = Open(*pages);
    const auto& decoder = open.decoder;
    if (!decoder)
        return std::nullopt;
    const stb_vorbis_info info = stb_vorbis_get_info(decoder.get());
    if (info.channels <= 0 || info.sample_rate == 0)
        return std::nullopt;
    DecodedVorbis sound;
    sound.channels = static_cast<unsigned>(info.channels);
    sound.rate = info.sample_rate;
    sound.seconds = static_cast<double>(stb_vorbis_stream_length_in_seconds(decoder.get()));
    if (maxSamples == 0)
        return sound;
    // In pieces as they come, so memory follows the sound's real length
    // whatever its header claims.
    constexpr std::size_t kPiece = 4096;
    std::vector<std::int16_t> piece(kPiece * sound.channels);
    for (;;) {
        // Whole frames only: a WAV block holds every channel's sample.
        const std::size_t room = (maxSamples - std::min(maxSamples, sound.samples.size())) / sound.channels * sound.channels;
        if (room == 0 || (stopped && stopped()))
            break;
        const int frames = stb_vorbis_get_samples_short_interleaved(decoder.get(), info.channels, piece.data(),
                                                                    static_cast<int>(piece.size()));
        if (frames <= 0)
            break;
        const std::size_t count = std::min(static_cast<std::size_t>(frames) * sound.channels, room);
        sound.samples.insert(sound.samples.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
    }
    if (sound.samples.empty())
        return std::nullopt;
    if (sound.seconds <= 0)
        sound.seconds = static_cast<double>(sound.samples.size()) / sound.channels / sound.rate;
    return sound;
}

}  // namespace explorer
