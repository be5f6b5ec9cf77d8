/*
 * Turns the top level of a DDS texture into 32-bit pixels for a preview, and describes its size,
 * format and mip levels. DecodeDds checks the header, then has ReadLayout reduce the many ways of
 * naming a format to one Layout: either a block kind or plain pixels with a mask for each channel.
 * After the size checks, DecodePlain or DecodeBlocks walks the data, and both write through Put,
 * so the output order and alpha handling are settled in one place. The helpers read without bounds
 * checks of their own and rely on the lengths DecodeDds and FourCcLayout have tested first.
 */
#include "dds_picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

namespace explorer {

namespace {

constexpr std::size_t kHeaderEnd = 128;  // "DDS " and the 124-byte header
constexpr std::size_t kDx10HeaderEnd = kHeaderEnd + 20;
// Tested against the header's own flags at offset 8; the luminance flag below has the same value
// but belongs to the pixel format's flags at offset 80. The two are not interchangeable.
constexpr std::uint32_t kMipCountFlag = 0x20000;
constexpr std::uint32_t kFourCcFlag = 0x4;
constexpr std::uint32_t kAlphaPixelsFlag = 0x1;
constexpr std::uint32_t kAlphaOnlyFlag = 0x2;
constexpr std::uint32_t kRgbFlag = 0x40;
constexpr std::uint32_t kLuminanceFlag = 0x20000;

// Assembles the value byte by byte, so it depends on neither the machine's byte order nor
// alignment. The caller must make sure that at + 4 lies within bytes.
std::uint32_t Le32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

// Takes exactly four letters and the closing null. The first letter goes into the lowest byte,
// which matches how Le32 reads the code from the file.
constexpr std::uint32_t FourCc(const char (&code)[5])
{
    return std::uint32_t(static_cast<unsigned char>(code[0])) | std::uint32_t(static_cast<unsigned char>(code[1])) << 8 |
           std::uint32_t(static_cast<unsigned char>(code[2])) << 16 | std::uint32_t(static_cast<unsigned char>(code[3])) << 24;
}

// None means plain pixels described by masks; Undecoded means the format can be named but not
// shown, and DecodeDds stops before any data is read for it.
enum class Block { None, Bc1, Bc2, Bc3, Bc4, Bc5, Undecoded };

// How the top level's pixels are stored.
struct Layout {
    std::string format;
    Block block = Block::None;
    // For Block::None: the bits of each pixel and where each channel lies.
    std::uint32_t bits = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    bool luminance = false;
    // Where the pixel data begins: after the basic header, or 20 bytes later when a DX10 header
    // follows it.
    std::size_t dataStart = kHeaderEnd;
};

struct Mask {
    std::uint32_t r, g, b, a;
    const char* name;
};

// The names the plain formats go by.
constexpr Mask kNamedMasks[] = {
    {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, "A8R8G8B8"},
    {0x00FF0000, 0x0000FF00, 0x000000FF, 0, "X8R8G8B8"},
    {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, "A8B8G8R8"},
    {0x000000FF, 0x0000FF00, 0x00FF0000, 0, "X8B8G8R8"},
    {0xF800, 0x07E0, 0x001F, 0, "R5G6B5"},
    {0x7C00, 0x03E0, 0x001F, 0x8000, "A1R5G5B5"},
    {0x7C00, 0x03E0, 0x001F, 0, "X1R5G5B5"},
    {0x0F00, 0x00F0, 0x000F, 0xF000, "A4R4G4B4"},
};

// The order of the tests matters, as some formats share masks. The name is for display only;
// decoding goes by the masks.
std::string PlainName(const Layout& layout)
{
    const auto& [r, g, b, a] = layout.masks;
    if (layout.bits == 8 && r == 0 && g == 0 && b == 0 && a == 0xFF)
        return "A8";
    if (layout.luminance)
        return layout.bits == 8 ? "L8" : layout.bits == 16 && a != 0 ? "A8L8" : std::string("L").append(std::to_string(layout.bits));
    // Must come before the table, which compares masks but not bits: a 24-bit picture has the same
    // colour masks as X8R8G8B8 and would take that name.
    if (layout.bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
        return "R8G8B8";
    for (const Mask& mask : kNamedMasks)
        if (r == mask.r && g == mask.g && b == mask.b && a == mask.a)
            return mask.name;
    return std::string("RGB ").append(std::to_string(layout.bits)).append("-bit");
}

// The formats of the DX10 header the preview knows by name; those it
// decodes have a block or a plain layout.
std::optional<Layout> Dx10Layout(std::uint32_t format)
{
    // Both lambdas below fill in this one layout and return a copy, so whatever is set on it
    // beforehand, such as dataStart, is carried along.
    Layout layout;
    layout.dataStart = kDx10HeaderEnd;
    const auto plain = [&](const char* name, std::uint32_t bits, std::array<std::uint32_t, 4> masks) {
        layout.format = name;
        layout.bits = bits;
        layout.masks = masks;
        return layout;
    };
    const auto block = [&](const char* name, Block kind) {
        layout.format = name;
        layout.block = kind;
        return layout;
    };
    switch (format) {
    case 28: case 29: return plain("R8G8B8A8", 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000});
    case 87: case 91: return plain("B8G8R8A8", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000});
    case 88: case 93: return plain("B8G8R8X8", 32, {0xFF0000, 0xFF00, 0xFF, 0});
    // Marked as luminance so that DecodePlain spreads the single channel over red, green and blue
    // and the picture shows grey instead of red.
    case 61: layout.luminance = true; return plain("R8", 8, {0xFF, 0, 0, 0});
    case 65: return plain("A8", 8, {0, 0, 0, 0xFF});
    case 71: case 72: return block("BC1", Block::Bc1);
    case 74: case 75: return block("BC2", Block::Bc2);
    case 77: case 78: return block("BC3", Block::Bc3);
    case 80: case 81: return block("BC4", Block::Bc4);
    case 83: case 84: return block("BC5", Block::Bc5);
    case 95: case 96: return block("BC6H", Block::Undecoded);
    case 98: case 99: return block("BC7", Block::Undecoded);
    // The temporary string lives until the whole call is done, and block copies it into format, so
    // passing its c_str() leaves nothing dangling.
    default: return block(("DXGI format " + std::to_string(format)).c_str(), Block::Undecoded);
    }
}

std::optional<Layout> FourCcLayout(std::uint32_t code, std::string_view bytes)
{
    Layout layout;
    const auto block = [&](const char* name, Block kind) {
        layout.format = name;
        layout.block = kind;
        return layout;
    };
    if (code == FourCc("DXT1")) return block("DXT1", Block::Bc1);
    if (code == FourCc("DXT2")) return block("DXT2", Block::Bc2);
    if (code == FourCc("DXT3")) return block("DXT3", Block::Bc2);
    if (code == FourCc("DXT4")) return block("DXT4", Block::Bc3);
    if (code == FourCc("DXT5")) return block("DXT5", Block::Bc3);
    if (code == FourCc("ATI1") || code == FourCc("BC4U")) return block("BC4", Block::Bc4);
    if (code == FourCc("ATI2") || code == FourCc("BC5U")) return block("BC5", Block::Bc5);
    if (code == FourCc("DX10")) {
        // The DX10 format is read past the basic header, so the longer header has to be there
        // first. This is the one case that gives no layout, and DecodeDds reports it as a damaged
        // header.
        if (bytes.size() < kDx10HeaderEnd)
            return std::nullopt;
        return Dx10Layout(Le32(bytes, kHeaderEnd));
    }
    // Other codes: shown by name when they are letters, else by number.
    std::string name;
    // One unprintable byte discards the letters gathered so far in favour of the number: code 113
    // starts with 'q', then meets a zero byte and becomes "format 113".
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(code >> (8 * i));
        if (c < 0x20 || c > 0x7E) {
            name = "format " + std::to_string(code);
            break;
        }
        name += c;
    }
    return block(name.c_str(), Block::Undecoded);
}

// Needs the full 128 bytes, which DecodeDds checks. A four-character code takes precedence: when
// its flag is set, the bit count and masks are not looked at.
std::optional<Layout> ReadLayout(std::string_view bytes)
{
    const std::uint32_t flags = Le32(bytes, 80);
    if ((flags & kFourCcFlag) != 0)
        return FourCcLayout(Le32(bytes, 84), bytes);
    Layout layout;
    layout.bits = Le32(bytes, 88);
    layout.masks = {Le32(bytes, 92), Le32(bytes, 96), Le32(bytes, 100), Le32(bytes, 104)};
    layout.luminance = (flags & kLuminanceFlag) != 0;
    // Without an alpha flag the alpha mask field means nothing, whatever it holds; clearing it
    // makes the pixels opaque and gives names such as X8R8G8B8 instead of A8R8G8B8.
    if ((flags & (kAlphaPixelsFlag | kAlphaOnlyFlag)) == 0)
        layout.masks[3] = 0;
    // Only whole-byte pixels of up to four bytes go on, so that bits / 8 is exact and a pixel fits
    // in the 32 bits DecodePlain gathers it in.
    if ((flags & (kRgbFlag | kLuminanceFlag | kAlphaOnlyFlag)) == 0 ||
        (layout.bits != 8 && layout.bits != 16 && layout.bits != 24 && layout.bits != 32)) {
        layout.format = "format flags " + std::to_string(flags);
        layout.block = Block::Undecoded;
        return layout;
    }
    layout.format = PlainName(layout);
    return layout;
}

// The channel's value under mask, scaled to 0..255.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask)
{
    // Besides giving an absent channel the value 0, this keeps the division below from dividing by
    // zero.
    if (mask == 0)
        return 0;
    const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    const std::uint32_t top = mask >> std::countr_zero(mask);
    // Worked in 64 bits, since a wide mask times 255 would overflow 32. With mask 0xF800 and pixel
    // 0x8000, value is 16 and top is 31, giving 16 * 255 / 31 = 131.
    return static_cast<std::uint8_t>(std::uint64_t{value} * 255 / top);
}

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Writes blue, green, red, alpha, with the colours multiplied by alpha: a red of 200 at alpha 128
// is stored as 200 * 128 / 255 = 100. Fully transparent pixels therefore become all zero.
void Put(std::vector<std::uint8_t>& pixels, std::size_t at, Rgba colour)
{
    pixels[at] = static_cast<std::uint8_t>(colour.b * colour.a / 255);
    pixels[at + 1] = static_cast<std::uint8_t>(colour.g * colour.a / 255);
    pixels[at + 2] = static_cast<std::uint8_t>(colour.r * colour.a / 255);
    pixels[at + 3] = colour.a;
}

// Reads the pixels as one unbroken run, with no padding between rows, the same assumption
// TopLevelBytes makes when it checks the length. Each pixel is gathered low byte first and then
// split by the masks.
void DecodePlain(const Layout& layout, std::string_view data, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint8_t>& pixels)
{
    const std::size_t step = layout.bits / 8;
    const auto& [r, g, b, a] = layout.masks;
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        std::uint32_t pixel = 0;
        for (std::size_t k = 0; k < step; ++k)
            pixel |= std::uint32_t{static_cast<unsigned char>(data[i * step + k])} << (8 * k);
        Rgba colour;
        if (layout.luminance) {
            colour.r = colour.g = colour.b = Channel(pixel, r);
        } else if (r == 0 && g == 0 && b == 0) {
            colour.r = colour.g = colour.b = 255;  // alpha alone: white where it covers
        } else {
            colour = {Channel(pixel, r), Channel(pixel, g), Channel(pixel, b), 255};
        }
        // With no alpha mask the pixel keeps the 255 set above; running Channel on an empty mask
        // would give 0 and make the whole picture transparent.
        if (a != 0)
            colour.a = Channel(pixel, a);
        Put(pixels, i * 4, colour);
    }
}

// Scales five, six and five bits so that the highest value reaches 255 exactly: 0xF800 gives red
// 31 * 255 / 31 = 255, with green and blue 0.
Rgba From565(std::uint16_t value)
{
    return {static_cast<std::uint8_t>((value >> 11) * 255 / 31), static_cast<std::uint8_t>(((value >> 5) & 63) * 255 / 63),
            static_cast<std::uint8_t>((value & 31) * 255 / 31), 255};
}

// A weighted average, rounded down. The sum is worked out in int, so it does not overflow the
// eight bits of its inputs; the shares must not add up to 0.
std::uint8_t Mix(std::uint8_t x, std::uint8_t y, int xShare, int yShare)
{
    return static_cast<std::uint8_t>((x * xShare + y * yShare) / (xShare + yShare));
}

// The sixteen colours of a BC1 colour block; fourColours for BC2 and BC3,
// whose blocks never take the three-colour form.
std::array<Rgba, 16> ColourBlock(const unsigned char* block, bool fourColours)
{
    // The block's first four bytes are two 565 end colours, low byte first; the last four hold a
    // 2-bit palette index for each pixel.
    const auto c0 = static_cast<std::uint16_t>(block[0] | block[1] << 8);
    const auto c1 = static_cast<std::uint16_t>(block[2] | block[3] << 8);
    std::array<Rgba, 4> palette{From565(c0), From565(c1), {}, {}};
    const auto mix = [&](int share0, int share1) {
        return Rgba{Mix(palette[0].r, palette[1].r, share0, share1), Mix(palette[0].g, palette[1].g, share0, share1),
                    Mix(palette[0].b, palette[1].b, share0, share1), 255};
    };
    // The order of the raw 16-bit values picks the form, so they are compared before conversion.
    // With c0 greater, two colours are mixed in thirds: ends of 255 and 0 give 170 and 85.
    // Otherwise, equal values included, there is one midpoint and the fourth entry is transparent.
    if (fourColours || c0 > c1) {
        palette[2] = mix(2, 1);
        palette[3] = mix(1, 2);
    } else {
        palette[2] = mix(1, 1);
        palette[3] = {0, 0, 0, 0};
    }
    std::array<Rgba, 16> colours;
    const std::uint32_t indices = block[4] | block[5] << 8 | block[6] << 16 | std::uint32_t{block[7]} << 24;
    // Pixel 0 uses the lowest two bits, and the pixels run left to right, then down.
    for (int i = 0; i < 16; ++i)
        colours[i] = palette[(indices >> (2 * i)) & 3];
    return colours;
}

// The sixteen values of a BC3 alpha block (also BC4's and BC5's channels).
std::array<std::uint8_t, 16> ValueBlock(const unsigned char* block)
{
    std::array<std::uint8_t, 8> palette{block[0], block[1]};
    // Fills entries 2 to 7 from the two ends. If the first end is larger, all six are mixed in
    // sevenths: 255 and 0 give 218 for entry 2. Otherwise four are mixed in fifths and the last
    // two are fixed: 0 and 255 give 51, 102, 153, 204, then 0 and 255.
    for (int i = 1; i < 7; ++i)
        palette[i + 1] = block[0] > block[1] ? Mix(block[0], block[1], 7 - i, i)
                         : i < 5            ? Mix(block[0], block[1], 5 - i, i)
                                            : static_cast<std::uint8_t>(i == 5 ? 0 : 255);
    // Sixteen 3-bit indices fill 48 bits, so the six bytes are joined into one number first; an
    // index may straddle two bytes.
    std::uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= std::uint64_t{block[2 + i]} << (8 * i);
    std::array<std::uint8_t, 16> values;
    for (int i = 0; i < 16; ++i)
        values[i] = palette[(indices >> (3 * i)) & 7];
    return values;
}

// Block::None and Block::Undecoded must not reach this, as the default branch would treat them as
// BC5. BC2 and BC3 keep alpha in the first eight bytes and colour in the second eight.
std::array<Rgba, 16> DecodeBlock(Block kind, const unsigned char* block)
{
    std::array<Rgba, 16> colours;
    switch (kind) {
    case Block::Bc1:
        return ColourBlock(block, false);
    case Block::Bc2:
        colours = ColourBlock(block + 8, true);
        // Each byte holds two pixels' alpha, the low half first. Multiplying by 17 stretches 0..15
        // over 0..255 exactly: 15 * 17 = 255.
        for (int i = 0; i < 16; ++i)
            colours[i].a = static_cast<std::uint8_t>(((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
        return colours;
    case Block::Bc3: {
        colours = ColourBlock(block + 8, true);
        const auto alpha = ValueBlock(block);
        for (int i = 0; i < 16; ++i)
            colours[i].a = alpha[i];
        return colours;
    }
    case Block::Bc4: {
        const auto grey = ValueBlock(block);
        for (int i = 0; i < 16; ++i)
            colours[i] = {grey[i], grey[i], grey[i], 255};
        return colours;
    }
    // BC5 holds two value blocks, red and then green; blue is not stored and is shown as 0.
    default: {
        const auto red = ValueBlock(block);
        const auto green = ValueBlock(block + 8);
        for (int i = 0; i < 16; ++i)
            colours[i] = {red[i], green[i], 0, 255};
        return colours;
    }
    }
}

std::size_t BlockBytes(Block kind) { return kind == Block::Bc1 || kind == Block::Bc4 ? 8 : 16; }

// Walks the blocks row by row, with the data pointer moving on one block each time. data must hold
// at least TopLevelBytes.
void DecodeBlocks(Block kind, std::string_view data, std::uint32_t width, std::uint32_t height,
                  std::vector<std::uint8_t>& pixels)
{
    // Rounds up, since a partly used block is still stored whole: a 5 x 5 picture takes 2 x 2
    // blocks.
    const std::uint32_t across = (width + 3) / 4;
    const std::uint32_t down = (height + 3) / 4;
    const auto* block = reinterpret_cast<const unsigned char*>(data.data());
    for (std::uint32_t by = 0; by < down; ++by)
        for (std::uint32_t bx = 0; bx < across; ++bx, block += BlockBytes(kind)) {
            const auto colours = DecodeBlock(kind, block);
            for (std::uint32_t i = 0; i < 16; ++i) {
                const std::uint32_t x = bx * 4 + i % 4;
                const std::uint32_t y = by * 4 + i / 4;
                // Blocks at the right and bottom edges can reach past the picture. Without this
                // test their spare pixels would land in the next row or beyond the end of pixels.
                if (x < width && y < height)
                    Put(pixels, (std::size_t{y} * width + x) * 4, colours[i]);
            }
        }
}

// The bytes of the top level.
std::uint64_t TopLevelBytes(const Layout& layout, std::uint32_t width, std::uint32_t height)
{
    // Counts whole blocks, as DecodeBlocks reads them: a 5 x 5 BC1 picture needs 2 * 2 * 8 = 32
    // bytes.
    if (layout.block != Block::None)
        return std::uint64_t{(width + 3) / 4} * ((height + 3) / 4) * BlockBytes(layout.block);
    return std::uint64_t{width} * height * (layout.bits / 8);
}

// The most levels a texture of this size has: down to one pixel.
std::uint32_t MostLevels(std::uint32_t width, std::uint32_t height)
{
    // Halving the longer side down to 1 takes as many levels as that side has binary digits: 256 x
    // 64 gives 9, from 256 to 1.
    return static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
}

}  // namespace

std::string DescribePicture(const PictureFacts& facts)
{
    return std::to_string(facts.width) + " x " + std::to_string(facts.height) + ", " + facts.format + ", " +
           std::to_string(facts.mipLevels) + (facts.mipLevels == 1 ? " mip level" : " mip levels");
}

bool IsDds(std::string_view bytes) { return bytes.substr(0, 4) == "DDS "; }

// Failures come back as a text in failure with pixels left empty. From the second check on, facts
// are already filled in, so a picture that cannot be shown can still be described.
DdsPicture DecodeDds(std::string_view bytes)
{
    DdsPicture picture;
    // The order matters: the size field is read only once the length is known to cover the header.
    if (!IsDds(bytes) || bytes.size() < kHeaderEnd || Le32(bytes, 4) != 124) {
        picture.failure = "its header is damaged or cut short";
        return picture;
    }
    const std::uint32_t height = Le32(bytes, 12);
    const std::uint32_t width = Le32(bytes, 16);
    // The count is used only when its flag is set, and a count of 0 is taken as 1, since the top
    // level is there in either case.
    const std::uint32_t mips = (Le32(bytes, 8) & kMipCountFlag) != 0 ? std::max<std::uint32_t>(1, Le32(bytes, 28)) : 1;
    const std::optional<Layout> layout = ReadLayout(bytes);
    // A missing layout arises only from a cut DX10 header, hence the fixed name.
    picture.facts = {width, height, layout ? layout->format : "DX10", mips};
    if (!layout) {
        picture.failure = "its header is damaged or cut short";
        return picture;
    }
    if (width == 0 || height == 0 || mips > MostLevels(width, height)) {
        picture.failure = "its header tells an impossible size or mip count";
        return picture;
    }
    if (layout->block == Block::Undecoded) {
        picture.failure = layout->format + " is not decoded here";
        picture.formatNotDecoded = true;
        return picture;
    }
    // Multiplied in 64 bits, so that two large 32-bit sides cannot wrap round and slip under the
    // limit. It comes before the resize, which would otherwise allocate whatever size the header
    // claims.
    if (std::uint64_t{width} * height > kMaxDecodedPixels) {
        picture.failure = "it is too large";
        return picture;
    }
    // dataStart cannot lie past the end here, which substr would answer by throwing: 128 bytes
    // were checked above, and the DX10 header's 148 in FourCcLayout.
    const std::string_view data = bytes.substr(layout->dataStart);
    // Only the top level has to be complete; smaller levels after it are neither read nor missed.
    if (data.size() < TopLevelBytes(*layout, width, height)) {
        picture.failure = "the file is cut short";
        return picture;
    }
    picture.pixels.resize(std::size_t{width} * height * 4);
    if (layout->block == Block::None)
        DecodePlain(*layout, data, width, height, picture.pixels);
    else
        DecodeBlocks(layout->block, data, width, height, picture.pixels);
    return picture;
}

}  // namespace explorer
