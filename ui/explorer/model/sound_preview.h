#pragma once

// Sounds for the preview: a WAV plays as it stands, an Ogg Vorbis sound is
// decoded to 16-bit PCM first and played as the WAV that makes. What each
// holds is told beside it. Portable, so it is tested natively.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace explorer {

struct SoundFacts {
    std::string format;  // "WAV", "OGG Vorbis"
    unsigned channels = 0;
    unsigned rate = 0;  // samples a second
    double seconds = 0;
};

// "OGG Vorbis, 2 channels, 44100 Hz, 3.2 s".
std::string DescribeSound(const SoundFacts& facts);

// The most an Ogg sound is decoded to, in bytes of PCM (about twelve minutes
// of CD stereo): the rest of a longer one is not played.
inline constexpr std::size_t kMaxDecodedSound = 128u << 20;

struct PreparedSound {
    SoundFacts facts;
    // A whole WAV file to play from memory; empty when the sound cannot be
    // played, failure then says why.
    std::string wav;
    std::string failure;
};

bool IsSound(std::string_view bytes);
// What the bytes hold and the WAV to play them by. stopped is asked while an
// Ogg sound decodes; stopped, the WAV holds what was decoded by then.
PreparedSound PrepareSound(std::string_view bytes, const std::function<bool()>& stopped = {});
// What the bytes hold, read from their headers alone (wav stays empty):
// quick enough to tell whenever a sound is shown.
PreparedSound ReadSoundFacts(std::string_view bytes);

// 16-bit interleaved samples as a WAV file.
std::string WavFromPcm(const std::int16_t* samples, std::size_t count, unsigned channels, unsigned rate);

}  // namespace explorer
