// The preview's portable readers: DDS textures, sounds, text encodings and
// finding, on fixtures made here, hostile ones among them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dds_picture.h"
#include "ogg_pages.h"
#include "preview_find.h"
#include "preview_text.h"
#include "sound_preview.h"
#include "tone_ogg.h"

namespace {

using namespace explorer;

// Braces choose the initializer-list constructor, so zero bytes stay in the string. The lowest
// byte comes first: Le32(124) gives 7C 00 00 00.
std::string Le32(std::uint32_t value) { return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)}; }

// A DDS file: the header's fields as the tests set them, then data.
struct DdsFields {
    // The defaults describe one 4 x 4 DXT1 block with a single level, so a test names only the
    // fields it changes. Designated initializers must follow the order of declaration here, so
    // moving a field breaks the tests that set it.
    std::uint32_t width = 4, height = 4, mips = 1;
    std::uint32_t pixelFlags = 0x4;  // a four-character code
    std::string fourCc = "DXT1";
    std::uint32_t bits = 0, r = 0, g = 0, b = 0, a = 0;
    std::uint32_t dxgiFormat = 0;  // with fourCc "DX10"
    std::string data = {};
};

std::string Dds(const DdsFields& fields)
{
    // Height stands before width in a DDS header. This part is 76 bytes: the magic, eight-byte
    // size and flags, the five dimension and mip fields, then 44 reserved bytes. The size field
    // says 124 because it leaves out the four bytes of magic. The mip-count flag 0x20000 is set
    // only for more than one level.
    std::string file = "DDS " + Le32(124) + Le32(0x1007 | (fields.mips > 1 ? 0x20000 : 0)) + Le32(fields.height) +
                       Le32(fields.width) + Le32(0) + Le32(0) + Le32(fields.mips) + std::string(44, '\0');
    // The pixel format is a fixed 32 bytes. An empty fourCc still takes four zero bytes, and any
    // other must have exactly four characters, or every field after it shifts.
    file += Le32(32) + Le32(fields.pixelFlags) + (fields.fourCc.empty() ? Le32(0) : fields.fourCc) + Le32(fields.bits) +
            Le32(fields.r) + Le32(fields.g) + Le32(fields.b) + Le32(fields.a);
    file += Le32(0x1000) + std::string(16, '\0');
    // The extra DX10 header adds 20 bytes, so the data then begins at byte 148 instead of 128.
    if (fields.fourCc == "DX10")
        file += Le32(fields.dxgiFormat) + Le32(3) + Le32(0) + Le32(1) + Le32(0);
    return file + fields.data;
}

// Blue, green, red, alpha of the pixel at x, y.
std::vector<int> PixelAt(const DdsPicture& picture, std::uint32_t x, std::uint32_t y)
{
    // Rows follow each other without padding, four bytes a pixel. The row is widened before
    // multiplying so that a large picture does not wrap in 32 bits. Nothing checks the bounds
    // here: the caller must first have checked the size of pixels.
    const std::size_t at = (std::size_t{y} * picture.facts.width + x) * 4;
    return {picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2], picture.pixels[at + 3]};
}

// A BC1 block: red where the index is 0, blue at the second pixel (index 1).
const std::string kRedBlueBlock = std::string("\x00\xF8\x1F\x00", 4) + std::string("\x04\x00\x00\x00", 4);

// In the colour block the two end colours are 0xF800, pure red, and 0x001F, pure blue, stored low
// byte first. The index byte 0x04 holds two bits a pixel from the lowest up: 00 for pixel 0, 01
// for pixel 1. The alpha block below uses three bits a pixel: 0x08 gives index 0 (255) and then
// index 1 (0).
TEST(DdsPicture, DecodesTheTopLevelOfBlockAndPlainFormats)
{
    // A BC3 block: alpha 255 and 0 by index, then the red/blue colours.
    const std::string alpha = std::string("\xFF\x00", 2) + std::string("\x08\x00\x00\x00\x00\x00", 6);
    // The expected colours are multiplied by alpha, so the DXT5 row's blue pixel with alpha 0
    // becomes all zeros, and A8 gives white at 255 but zeros at 0. The plain formats are stored
    // low byte first: E0 07 is 0x07E0, full green in R5G6B5.
    const struct {
        const char* name;
        DdsFields fields;
        std::string format;
        std::vector<int> first, second;  // pixels (0,0) and (1,0)
    } cases[] = {
        {"DXT1", {.data = kRedBlueBlock}, "DXT1", {0, 0, 255, 255}, {255, 0, 0, 255}},
        {"DXT5", {.fourCc = "DXT5", .data = alpha + kRedBlueBlock}, "DXT5", {0, 0, 255, 255}, {0, 0, 0, 0}},
        {"BC1 by DXGI", {.fourCc = "DX10", .dxgiFormat = 71, .data = kRedBlueBlock}, "BC1", {0, 0, 255, 255}, {255, 0, 0, 255}},
        {"A8R8G8B8",
         {.width = 2, .height = 1, .pixelFlags = 0x41, .fourCc = "", .bits = 32, .r = 0xFF0000, .g = 0xFF00, .b = 0xFF,
          .a = 0xFF000000, .data = Le32(0xFFFF0000) + Le32(0x80000000)},
         "A8R8G8B8", {0, 0, 255, 255}, {0, 0, 0, 128}},
        {"R5G6B5",
         {.width = 2, .height = 1, .pixelFlags = 0x40, .fourCc = "", .bits = 16, .r = 0xF800, .g = 0x07E0, .b = 0x001F,
          .data = std::string("\xE0\x07\x1F\x00", 4)},
         "R5G6B5", {0, 255, 0, 255}, {255, 0, 0, 255}},
        {"A8", {.width = 2, .height = 1, .pixelFlags = 0x2, .fourCc = "", .bits = 8, .a = 0xFF, .data = std::string("\xFF\x00", 2)},
         "A8", {255, 255, 255, 255}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const DdsPicture picture = DecodeDds(Dds(c.fields));
        // An ASSERT leaves the test at once, so a failed decode never gets as far as indexing
        // pixels.
        ASSERT_EQ(picture.failure, "") << c.name;
        EXPECT_EQ(picture.facts.format, c.format) << c.name;
        // Exactly one level of four-byte pixels, which also makes the two PixelAt reads below stay
        // inside the vector.
        ASSERT_EQ(picture.pixels.size(), std::size_t{c.fields.width} * c.fields.height * 4) << c.name;
        EXPECT_EQ(PixelAt(picture, 0, 0), c.first) << c.name;
        EXPECT_EQ(PixelAt(picture, 1, 0), c.second) << c.name;
    }
}

TEST(DdsPicture, TellsSizeFormatAndMipLevels)
{
    // 8 x 4 in DXT1 with four levels: 8x4, 4x2, 2x1, 1x1 (one block each below the top).
    const DdsPicture picture = DecodeDds(Dds({.width = 8, .height = 4, .mips = 4, .data = std::string(8 * 5, '\0')}));
    // The data is five blocks of eight bytes: two for the 8 x 4 top level and one for each of the
    // three smaller levels. One block fewer would make the file cut short.
    EXPECT_EQ(picture.failure, "");
    EXPECT_EQ(DescribePicture(picture.facts), "8 x 4, DXT1, 4 mip levels");
    EXPECT_EQ(DescribePicture({16, 16, "PNG", 1}), "16 x 16, PNG, 1 mip level");
}

// Damaged and hostile headers: told, never decoded past the bytes there are.
TEST(DdsPicture, RefusesWhatCannotBeShownWithAReason)
{
    // 128 bytes of header and one block of 8, 136 in all. Cutting at 100 therefore lands in the
    // header, and dropping one byte leaves the block incomplete.
    const std::string whole = Dds({.data = kRedBlueBlock});
    // The format is expected even on failure once the header could be read, and is empty only
    // where the header itself fails. A 4 x 4 picture has at most three levels (4, 2, 1), so four
    // are impossible. The huge one has 32, which its sides do allow, so it is refused for its size
    // and not for its mip count.
    const struct {
        const char* name;
        std::string bytes;
        std::string failure;
        std::string format;
    } cases[] = {
        {"cut in the header", whole.substr(0, 100), "its header is damaged or cut short", ""},
        {"cut in the data", whole.substr(0, whole.size() - 1), "the file is cut short", "DXT1"},
        {"no data", Dds({.width = 4096, .height = 4096}), "the file is cut short", "DXT1"},
        {"no width", Dds({.width = 0, .data = kRedBlueBlock}), "its header tells an impossible size or mip count", "DXT1"},
        {"mips past one pixel", Dds({.mips = 4, .data = kRedBlueBlock}), "its header tells an impossible size or mip count", "DXT1"},
        {"huge", Dds({.width = 0xFFFFFFFF, .height = 0xFFFFFFFF, .mips = 32}), "it is too large", "DXT1"},
        {"BC7", Dds({.fourCc = "DX10", .dxgiFormat = 98, .data = std::string(16, '\0')}), "BC7 is not decoded here", "BC7"},
        {"DX10 header cut", Dds({.fourCc = "DX10"}).substr(0, 140), "its header is damaged or cut short", "DX10"},
        {"unknown code", Dds({.fourCc = "ABCD"}), "ABCD is not decoded here", "ABCD"},
        {"odd bit count", Dds({.pixelFlags = 0x40, .fourCc = "", .bits = 12, .r = 0xF00}),
         "format flags 64 is not decoded here", "format flags 64"},
        {"wrong header size", "DDS " + std::string(200, '\0'), "its header is damaged or cut short", ""},
    };
    for (const auto& c : cases) {
        const DdsPicture picture = DecodeDds(c.bytes);
        EXPECT_EQ(picture.failure, c.failure) << c.name;
        EXPECT_EQ(picture.facts.format, c.format) << c.name;
        EXPECT_TRUE(picture.pixels.empty()) << c.name;
        // Only a sound header of a format not read here is worth the system's decoder.
        EXPECT_EQ(picture.formatNotDecoded, c.failure.ends_with("is not decoded here")) << c.name;
    }
}

std::string Wav(std::uint32_t dataBytes, std::size_t present)
{
    // dataBytes is what the header claims and present is what really follows, so a smaller present
    // makes a file cut short. The RIFF size counts everything after its own first eight bytes: 36
    // of header plus the data.
    std::string wav = "RIFF" + Le32(36 + dataBytes) + "WAVEfmt " + Le32(16);
    // PCM, two channels, 8000 Hz, 16 bits: four bytes a frame and 32000 bytes a second. So 16000
    // bytes last 0.5 s and 3200 last 0.1 s.
    wav += std::string("\x01\x00\x02\x00", 4) + Le32(8000) + Le32(32000) + std::string("\x04\x00\x10\x00", 4);
    return wav + "data" + Le32(dataBytes) + std::string(present, '\0');
}

TEST(SoundPreview, WavPlaysAsItStandsAndOggDecodesToAWav)
{
    const PreparedSound wav = PrepareSound(Wav(16000, 16000));
    EXPECT_EQ(wav.failure, "");
    EXPECT_EQ(wav.wav, Wav(16000, 16000));
    EXPECT_EQ(DescribeSound(wav.facts), "WAV, 2 channels, 8000 Hz, 0.5 s");
    // Cut short: as far as it goes.
    EXPECT_EQ(DescribeSound(PrepareSound(Wav(16000, 3200)).facts), "WAV, 2 channels, 8000 Hz, 0.1 s");

    const PreparedSound ogg = PrepareSound(test::kToneOgg);
    ASSERT_EQ(ogg.failure, "");
    EXPECT_EQ(DescribeSound(ogg.facts), "OGG Vorbis, 1 channel, 8000 Hz, 0.1 s");
    // Told from the headers alone, as the preview tells it on showing.
    const PreparedSound facts = ReadSoundFacts(test::kToneOgg);
    EXPECT_EQ(DescribeSound(facts.facts), DescribeSound(ogg.facts));
    // Reading the facts leaves wav empty, so this result can be described but not played.
    EXPECT_EQ(facts.wav, "");
    // Stopped at once: nothing decoded, nothing to play.
    EXPECT_EQ(PrepareSound(test::kToneOgg, [] { return true; }).wav, "");
    // The decoded WAV goes through the same entrance again, which shows that its header is one the
    // WAV path accepts.
    const PreparedSound asWav = PrepareSound(ogg.wav);
    EXPECT_EQ(asWav.failure, "");
    EXPECT_EQ(asWav.facts.channels, 1u);
    EXPECT_EQ(asWav.facts.rate, 8000u);
    // The tone's samples, not silence: some reach well past a tenth of full scale.
    int loud = 0;
    // Samples start after a 44-byte header and take two bytes each. Testing at + 1 keeps an odd
    // last byte from being read past the end.
    for (std::size_t at = 44; at + 1 < ogg.wav.size(); at += 2) {
        std::int16_t sample;
        // Copying avoids reading a sixteen-bit value through a char pointer. It takes the host's
        // byte order to be the file's, low byte first.
        std::memcpy(&sample, ogg.wav.data() + at, 2);
        loud += sample > 3000 || sample < -3000;
    }
    // A tenth of a second at 8000 Hz is roughly 800 samples, so this asks for about one in eight
    // to be loud.
    EXPECT_GT(loud, 100);
}

TEST(SoundPreview, DamagedSoundsAreRefusedWithAReason)
{
    std::string flipped = test::kToneOgg;
    // The first 200 bytes stay whole, so the file still begins as an Ogg stream and the damage is
    // met further in.
    for (std::size_t at = 200; at < flipped.size(); at += 7)
        flipped[at] = static_cast<char>(~flipped[at]);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"wav without fmt", "RIFF" + Le32(12) + "WAVEdata" + Le32(4) + "abcd"},
        {"wav fmt cut short", Wav(0, 0).substr(0, 30)},
        {"ogg header only", test::kToneOgg.substr(0, 60)},
        {"ogg page alone", "OggS" + std::string(100, '\x01')},
        {"ogg mangled", flipped},
        {"ogg cut", test::kToneOgg.substr(0, test::kToneOgg.size() / 2)},
        {"no sound", "plain text"},
    };
    for (const auto& c : cases) {
        const PreparedSound sound = PrepareSound(c.bytes);
        // Either it plays what it has, or it says why not: never both, never neither.
        EXPECT_NE(sound.wav.empty(), sound.failure.empty()) << c.name;
        // Whatever is handed out to play must itself be accepted as a WAV, even when it came from
        // damaged input.
        if (!sound.wav.empty()) {
            EXPECT_EQ(PrepareSound(sound.wav).failure, "") << c.name;
        }
    }
    // These two pick rows by their index, so inserting or reordering cases above means changing
    // the numbers here.
    EXPECT_EQ(PrepareSound(cases[0].bytes).failure, "its header is damaged or cut short");
    EXPECT_EQ(PrepareSound(cases[3].bytes).failure, "it is no Vorbis sound, or a damaged one");
}

// The tone with its comment header's vendor length made impossible, the
// page's checksum made right again: what a crafted file looks like.
std::string WithVendorLength(std::uint32_t length)
{
    std::string ogg = test::kToneOgg;
    // The comment packet starts with the byte 3 and "vorbis", seven bytes in all, and the vendor
    // length follows in the next four. Searching back from there for "OggS" finds the page that
    // holds it.
    const std::size_t comment = ogg.find("\x03vorbis");
    const std::size_t page = ogg.rfind("OggS", comment);
    ogg.replace(comment + 7, 4, Le32(length));
    // Byte 26 of a page counts its segments, and a table of their lengths starts at byte 27. The
    // casts matter where char is signed: a length of 255 would otherwise count as -1.
    const std::size_t segments = static_cast<unsigned char>(ogg[page + 26]);
    std::size_t end = page + 27 + segments;
    for (std::size_t i = 0; i < segments; ++i)
        end += static_cast<unsigned char>(ogg[page + 27 + i]);
    // The checksum, at bytes 22 to 25, covers the whole page, so it is computed only after the
    // length has been changed. Both replacements keep the size, so the positions found earlier
    // still hold.
    ogg.replace(page + 22, 4, Le32(OggPageChecksum(std::string_view(ogg).substr(page, end - page))));
    return ogg;
}

TEST(OggPages, OnlyIntactPagesWithAFittingCommentHeaderReachTheDecoder)
{
    EXPECT_EQ(CheckedVorbisPages(test::kToneOgg), std::string_view(test::kToneOgg));
    // A damaged last page: the pages before it.
    std::string damaged = test::kToneOgg;
    // One inverted byte near the end spoils only the last page's checksum.
    damaged[damaged.size() - 5] = static_cast<char>(~damaged[damaged.size() - 5]);
    const auto before = CheckedVorbisPages(damaged);
    ASSERT_TRUE(before.has_value());
    EXPECT_LT(before->size(), damaged.size());
    // The kept part must match the original at the same offset. The subtraction needs at least 100
    // bytes to have been kept.
    EXPECT_EQ(before->substr(before->size() - 100), std::string_view(test::kToneOgg).substr(before->size() - 100, 100));
    // Cut in its first page, or a comment whose lengths run past it.
    EXPECT_FALSE(CheckedVorbisPages(test::kToneOgg.substr(0, 40)).has_value());
    // The largest 32-bit length would wrap if added to an offset in 32 bits, while 4000 cannot
    // wrap and is refused only by comparing it with what is there. The checksum is right in both,
    // so it cannot be what refuses them.
    EXPECT_FALSE(CheckedVorbisPages(WithVendorLength(0xFFFFFFFF)).has_value());
    EXPECT_FALSE(CheckedVorbisPages(WithVendorLength(4000)).has_value());
    EXPECT_EQ(PrepareSound(WithVendorLength(0xFFFFFFFF)).failure, "it is no Vorbis sound, or a damaged one");
}

TEST(PreviewText, TellsTheEncodingItReadsBy)
{
    const struct {
        std::string bytes;
        const char* type;
        const char* encoding;
        std::optional<std::u16string> unicode;
    } cases[] = {
        {"\xEF\xBB\xBFok", "text", "UTF-8 with BOM", u"ok"},
        {"caf\xC3\xA9", "text", "UTF-8", u"caf\u00E9"},
        {std::string("\xFF\xFEh\0", 4), "text-utf16", "UTF-16 LE", u"h"},
        {std::string("\xFE\xFF\0h", 4), "text", "UTF-16 BE", u"h"},
        {std::string("h\0i\0", 4), "text-utf16", "UTF-16 LE", u"hi"},
        {"plain", "text", "ASCII", std::nullopt},
        {"caf\xE9 au lait", "text", "ANSI", std::nullopt},
    };
    for (const auto& c : cases) {
        // A byte order mark outranks the type: the big-endian row is typed "text" and still read
        // as UTF-16. Without a mark, UTF-16 rests on the type. ASCII and ANSI give no unicode
        // text, which leaves the caller to use the bytes themselves.
        const PreviewText text = ReadPreviewText(c.bytes, c.type);
        EXPECT_EQ(text.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(text.unicode, c.unicode) << c.bytes;
        // The first byte is enough to tell the marked rows apart here, though a mark is two or
        // three bytes long. A row of ANSI text starting with one of these bytes would need another
        // test.
        EXPECT_EQ(HasByteOrderMark(c.bytes), c.bytes[0] == '\xEF' || c.bytes[0] == '\xFF' || c.bytes[0] == '\xFE')
            << c.bytes;
    }
}

TEST(PreviewFind, FindsTextInEitherCaseAndGoesRound)
{
    const std::u16string text = u"One two ONE two";
    EXPECT_EQ(FindInText(text, u"one", 0), 0u);
    EXPECT_EQ(FindInText(text, u"one", 1), 8u);
    EXPECT_EQ(FindInText(text, u"one", 9), 0u);  // round to the start
    // A start past the end, 100 in a text of 15, counts as going round, not as an error.
    EXPECT_EQ(FindInText(text, u"TWO", 100), 4u);
    EXPECT_EQ(FindInText(text, u"three", 0), std::nullopt);
    EXPECT_EQ(FindInText(text, u"", 0), std::nullopt);
    EXPECT_EQ(FindInText(u"\u00C9t\u00E9", u"\u00E9", 0), 2u);  // only ASCII letters fold
}

TEST(PreviewFind, ReadsTypedBytesAndOffsets)
{
    // A leading quote makes the rest text, and a closing quote is dropped if text stands before
    // it. So two quotes mean one quote character, while a single quote holds nothing. Hex digits
    // must come in pairs, which is why ABC is refused.
    const struct {
        const char* typed;
        std::optional<std::string> bytes;
    } bytes[] = {
        {"DE AD be ef", std::string("\xDE\xAD\xBE\xEF")},
        {"0x1F8B", std::string("\x1F\x8B")},
        {"\"texture", std::string("texture")},
        {"  \"tex ture\"  ", std::string("tex ture")},
        {"\"\"", std::string("\"")},
        {"ABC", std::nullopt},
        {"zz", std::nullopt},
        {"", std::nullopt},
        {"\"", std::nullopt},
    };
    for (const auto& c : bytes)
        EXPECT_EQ(TypedBytes(c.typed), c.bytes) << c.typed;
    // Offsets are hexadecimal with or without 0x. Sixteen digits reach the largest 64-bit value; a
    // seventeenth significant digit overflows and gives no offset rather than a wrapped one.
    const struct {
        const char* typed;
        std::optional<std::uint64_t> offset;
    } offsets[] = {
        {"1A0", 0x1A0}, {"0x1a0", 0x1A0}, {" FFFFFFFFFFFFFFFF ", ~0ull}, {"10000000000000000", std::nullopt},
        {"12g", std::nullopt}, {"", std::nullopt}, {"0x", std::nullopt},
    };
    for (const auto& c : offsets)
        EXPECT_EQ(TypedOffset(c.typed), c.offset) << c.typed;
}

TEST(PreviewFind, FindsBytesAcrossPiecesAndGoesRound)
{
    // Larger than the piece the search reads, a match across its seam.
    std::string data(3 << 20, 'x');
    // The match starts at 1048574, two bytes before the 1 MiB boundary, and ends two bytes after
    // it.
    data.replace((1 << 20) - 2, 4, "NEED");
    data.replace(100, 4, "NEED");
    std::size_t reads = 0;
    const DataReader read = [&](std::uint64_t offset, char* buffer, std::size_t size) {
        ++reads;
        // The reader returns fewer bytes at the end of the data. The offset must not exceed the
        // size, or the subtraction wraps and the copy runs past the end.
        const std::size_t got = std::min<std::size_t>(size, data.size() - offset);
        std::memcpy(buffer, data.data() + offset, got);
        return got;
    };
    EXPECT_EQ(FindInData(read, data.size(), "NEED", 0), 100u);
    EXPECT_EQ(FindInData(read, data.size(), "NEED", 101), (1u << 20) - 2);
    // The start lies inside the second match, two bytes after its beginning, so that one no longer
    // counts and the search goes round to 100.
    EXPECT_EQ(FindInData(read, data.size(), "NEED", (1u << 20)), 100u);
    EXPECT_EQ(FindInData(read, data.size(), "xN", 0), 99u);
    EXPECT_EQ(FindInData(read, data.size(), "nope", 0), std::nullopt);
    // A size smaller than the bytes sought can hold no match.
    EXPECT_EQ(FindInData(read, 3, "NEED", 0), std::nullopt);
    // A reader that returns less than asked (the entry ends early) stops the search.
    const DataReader shortRead = [&](std::uint64_t offset, char* buffer, std::size_t size) {
        // Only the first 50 bytes can be read, although the search is told the full size.
        // Returning 0 from 50 on also keeps 50 - offset from wrapping.
        return offset >= 50 ? 0 : read(offset, buffer, std::min<std::size_t>(size, 50 - offset));
    };
    // The match at 100 lies beyond what can be read, so the search must end without a result
    // instead of asking for ever.
    EXPECT_EQ(FindInData(shortRead, data.size(), "NEED", 0), std::nullopt);
    EXPECT_GT(reads, 0u);
}

}  // namespace
