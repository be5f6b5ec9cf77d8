// The explorer's preview readers on any bytes: the DDS reader, the sound
// reader with its Ogg Vorbis decoder, the text reader and the typed-search
// readers. Whatever the bytes, a picture has exactly the pixels its facts
// say or a reason and none; a sound has a WAV that reads back as one, or a
// reason; a search finds only where the bytes are.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dds_picture.h"
#include "fuzz_support.h"
#include "preview_find.h"
#include "preview_text.h"
#include "sound_preview.h"

namespace {

void CheckPicture(std::string_view bytes)
{
    const explorer::DdsPicture picture = explorer::DecodeDds(bytes);
    fuzz::Check(picture.pixels.empty() != picture.failure.empty(), "a picture has pixels or a reason, never both");
    if (!picture.pixels.empty())
        fuzz::Check(picture.pixels.size() == std::size_t{picture.facts.width} * picture.facts.height * 4,
                    "the pixels are those of the size told");
}

void CheckSound(std::string_view bytes)
{
    const explorer::PreparedSound sound = explorer::PrepareSound(bytes);
    fuzz::Check(sound.wav.empty() != sound.failure.empty(), "a sound has a WAV or a reason, never both");
    if (!sound.wav.empty() && sound.wav != bytes)
        fuzz::Check(explorer::PrepareSound(sound.wav).failure.empty(), "a decoded sound reads back as a WAV");
    fuzz::Check(explorer::ReadSoundFacts(bytes).wav.empty(), "facts alone decode nothing");
}

void CheckText(std::string_view bytes)
{
    for (const char* type : {"text", "text-utf16"}) {
        const explorer::PreviewText text = explorer::ReadPreviewText(bytes, type);
        fuzz::Check(!text.encoding.empty(), "every text has an encoding");
        fuzz::Check(!text.unicode || text.unicode->size() <= bytes.size(), "no more characters than bytes");
    }
}

void CheckSearch(std::string_view bytes)
{
    if (const auto typed = explorer::TypedBytes(bytes))
        fuzz::Check(!typed->empty() && typed->size() <= bytes.size(), "typed bytes come from what was typed");
    explorer::TypedOffset(bytes);
    if (bytes.empty())
        return;  // nothing to search for
    const std::string_view what = bytes.substr(0, std::min<std::size_t>(bytes.size(), 1 + bytes.size() % 4));
    const std::string_view data = bytes.substr(what.size());
    const explorer::DataReader read = [data](std::uint64_t offset, char* buffer, std::size_t size) {
        const std::size_t got = offset < data.size() ? std::min<std::size_t>(size, data.size() - offset) : 0;
        std::memcpy(buffer, data.data() + std::min<std::size_t>(offset, data.size()), got);
        return got;
    };
    const auto found = explorer::FindInData(read, data.size(), what, data.size() / 2);
    fuzz::Check(found.has_value() == (data.find(what) != std::string_view::npos), "found where it is, and only there");
    if (found)
        fuzz::Check(data.substr(static_cast<std::size_t>(*found), what.size()) == what, "what was found is there");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckPicture(bytes);
    CheckSound(bytes);
    CheckText(bytes);
    CheckSearch(bytes);
    return 0;
}
