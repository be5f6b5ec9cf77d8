#pragma once

// Pictures for the preview: whatever the Windows Imaging Component decodes
// (BMP, PNG, JPEG, GIF, TIFF, ICO), DDS textures (read here, the system's
// decoder tried for formats not read here), and the binary PPM and PGM
// images the game's tools write, which it does not.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dds_picture.h"

struct Picture {
    int width = 0;
    int height = 0;
    // Top row first, four bytes a pixel: blue, green, red, alpha premultiplied.
    std::vector<std::uint8_t> pixels;
};

// The largest picture the preview decodes, in pixels: larger ones show as hex.
inline constexpr std::uint64_t kMaxPicturePixels = 64ull << 20;

// Nothing for bytes that are no picture or one larger than kMaxPicturePixels.
std::optional<Picture> DecodePicture(const std::string& bytes);

// A picture with what the preview tells of it; when it cannot be shown,
// failure says why (and the facts its header told, if any).
struct PreviewPicture {
    explorer::PictureFacts facts;
    Picture picture;
    std::string failure;
};
// format: the name told for a picture whose header names none ("PNG").
PreviewPicture ReadPicture(const std::string& bytes, const std::string& format);
// P5 and P6 with a maximum value up to 255; nothing for anything else.
std::optional<Picture> DecodeNetpbm(const std::string& bytes);
