#pragma once

// DirectDraw Surface textures for the preview: what the header tells (size,
// pixel format, mip levels) and the top level's pixels where its format is
// one the preview decodes (the block formats BC1 to BC5 and the plain
// formats described by bit masks). Every count and size read from the file
// is checked against the bytes there are, so a damaged texture shows as a
// reason, never as a crash. Portable, so it is tested natively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace explorer {

// What the preview tells of a picture beside it.
struct PictureFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string format;  // "PNG", "DXT5", "A8R8G8B8", ...
    std::uint32_t mipLevels = 1;
};

// "512 x 256, DXT5, 10 mip levels".
std::string DescribePicture(const PictureFacts& facts);

// The largest picture decoded, in pixels: a larger one is only described.
inline constexpr std::uint64_t kMaxDecodedPixels = 64ull << 20;

struct DdsPicture {
    // Filled whenever the header could be read.
    PictureFacts facts;
    // Top row first, four bytes a pixel: blue, green, red, alpha
    // premultiplied. Empty when the picture cannot be shown; why is in
    // failure.
    std::vector<std::uint8_t> pixels;
    std::string failure;
    // The header is sound but its format is not one decoded here: the
    // system's decoder may have it.
    bool formatNotDecoded = false;
};

// True for bytes that begin as a DDS file does.
bool IsDds(std::string_view bytes);
// The texture's facts and top level; failure says why it cannot be shown
// ("the file is cut short", "BC7 is not decoded", ...).
DdsPicture DecodeDds(std::string_view bytes);

}  // namespace explorer
