/*
 * Recognises WAV and Ogg data by its first bytes, reads out its channels, rate and length, and
 * prepares a WAV to play. PrepareSound sends a WAV to ReadWav, which copies it unchanged, and an
 * Ogg to DecodeOgg, which has the samples wrapped by WavFromPcm. ReadSoundFacts takes the same
 * paths but returns no WAV, asking the Ogg decoder for zero samples. When a sound cannot be read,
 * failure is set and wav stays empty.
 */
#include "sound_preview.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "vorbis_decoder.h"

namespace explorer {

namespace {

// Reads width bytes, lowest first; width is at most 4, and the caller checks that they lie within
// bytes.
std::uint32_t Le(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

void PutLe(std::string& out, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out += static_cast<char>(value >> (8 * i));
}

// The size test must come first, as substr(8, 4) throws on fewer than 8 bytes.
bool IsWav(std::string_view bytes) { return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE"; }

bool IsOgg(std::string_view bytes) { return bytes.substr(0, 4) == "OggS"; }

// The fmt chunk's figures and the data chunk's length, each chunk's size
// checked against what is left of the file.
PreparedSound ReadWav(std::string_view bytes)
{
    PreparedSound sound;
    sound.facts.format = "WAV";
    std::optional<std::uint32_t> byteRate;
    std::optional<std::uint64_t> dataBytes;
    // Starts after the 12 bytes of RIFF header. A chunk's id and size take 8 bytes, and the
    // condition makes sure of them, so left cannot wrap.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint64_t size = Le(bytes, at + 4, 4);
        const std::uint64_t left = bytes.size() - at - 8;
        if (id == "fmt " && size >= 16 && size <= left) {
            // The fields are counted from the chunk's start: 8 bytes of id and size, then a 2-byte
            // format tag, which puts the channels at 10, the rate at 12 and the bytes per second
            // at 16.
            sound.facts.channels = Le(bytes, at + 10, 2);
            sound.facts.rate = Le(bytes, at + 12, 4);
            byteRate = Le(bytes, at + 16, 4);
        } else if (id == "data") {
            dataBytes = std::min(size, left);  // a cut one plays as far as it goes
        }
        if (size > left)
            break;
        // RIFF pads chunks to an even length, with the pad byte not counted in size: a chunk of 5
        // bytes moves at on by 8 + 5 + 1 = 14.
        at += 8 + static_cast<std::size_t>(size) + (size & 1);
    }
    // The zero tests also guard the division below. An empty data chunk is accepted and lasts 0
    // seconds.
    if (!byteRate || !dataBytes || sound.facts.channels == 0 || sound.facts.rate == 0 || *byteRate == 0) {
        sound.failure = "its header is damaged or cut short";
        return sound;
    }
    // At 176400 bytes a second, 352800 bytes of data last 2 seconds.
    sound.facts.seconds = static_cast<double>(*dataBytes) / *byteRate;
    sound.wav = std::string(bytes);
    return sound;
}

PreparedSound DecodeOgg(std::string_view bytes, std::size_t maxSamples, const std::function<bool()>& stopped)
{
    PreparedSound sound;
    sound.facts.format = "OGG Vorbis";
    const std::optional<DecodedVorbis> decoded = DecodeVorbis(bytes, maxSamples, stopped);
    if (!decoded) {
        sound.failure = "it is no Vorbis sound, or a damaged one";
        return sound;
    }
    sound.facts.channels = decoded->channels;
    sound.facts.rate = decoded->rate;
    sound.facts.seconds = decoded->seconds;
    // With maxSamples at 0 only the facts were asked for, so no WAV is made.
    if (maxSamples > 0)
        sound.wav = WavFromPcm(decoded->samples.data(), decoded->samples.size(), decoded->channels, decoded->rate);
    return sound;
}

}  // namespace

std::string DescribeSound(const SoundFacts& facts)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", facts.seconds);
    return facts.format + ", " + std::to_string(facts.channels) + (facts.channels == 1 ? " channel, " : " channels, ") +
           std::to_string(facts.rate) + " Hz, " + seconds;
}

bool IsSound(std::string_view bytes) { return IsWav(bytes) || IsOgg(bytes); }

PreparedSound PrepareSound(std::string_view bytes, const std::function<bool()>& stopped)
{
    if (IsWav(bytes))
        return ReadWav(bytes);
    // The limit is in bytes and a sample takes two, so this allows 67108864 samples, all channels
    // counted together.
    if (IsOgg(bytes))
        return DecodeOgg(bytes, kMaxDecodedSound / 2, stopped);
    PreparedSound none;
    none.failure = "it is no sound";
    return none;
}

PreparedSound ReadSoundFacts(std::string_view bytes)
{
    if (IsOgg(bytes))
        return DecodeOgg(bytes, 0, {});
    // The WAV path copies the whole file into wav, which is dropped again here.
    PreparedSound sound = PrepareSound(bytes);
    sound.wav.clear();
    return sound;
}

std::string WavFromPcm(const std::int16_t* samples, std::size_t count, unsigned channels, unsigned rate)
{
    // count * 2 + 36 must fit in 32 bits, as RIFF sizes do; the limit on decoded Ogg sounds keeps
    // well below that.
    const auto dataBytes = static_cast<std::uint32_t>(count * 2);
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's head make 36.
    PutLe(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2);  // PCM
    PutLe(wav, channels, 2);
    PutLe(wav, rate, 4);
    // Bytes a second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    PutLe(wav, rate * channels * 2, 4);
    PutLe(wav, channels * 2, 2);
    PutLe(wav, 16, 2);
    wav += "data";
    PutLe(wav, dataBytes, 4);
    const std::size_t header = wav.size();
    wav.resize(header + dataBytes);
    for (std::size_t i = 0; i < count; ++i) {
        const auto sample = static_cast<std::uint16_t>(samples[i]);
        // Low byte first, as WAV wants it, whatever the byte order of the machine.
        wav[header + 2 * i] = static_cast<char>(sample & 0xFF);
        wav[header + 2 * i + 1] = static_cast<char>(sample >> 8);
    }
    return wav;
}

}  // namespace explorer
