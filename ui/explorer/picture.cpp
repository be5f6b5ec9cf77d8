/*
 * Turns image bytes into pixels for a preview, using the Netpbm reader here, the explorer's DDS
 * decoder or the Windows Imaging Component. DecodePicture returns the pixels or nothing;
 * ReadPicture adds the facts to show beside them, or the reason there is no picture. The Netpbm
 * and imaging paths write four bytes a pixel, blue first, and check the size against
 * kMaxPicturePixels before making room for the pixels.
 */
#include "picture.h"

#include <windows.h>
#include <wincodec.h>

#include <cctype>

namespace {

// Releases a COM interface on every way out.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (pointer_ != nullptr)
            pointer_->Release();
    }
    // A copy would release the same pointer a second time.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    // For calls that hand back a new interface. It does not release a pointer already held, so use
    // it once, on an empty ComRef.
    Interface** out() { return &pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// The header's numbers: width, height, maximum value, each after blanks and
// '#' comments; at the end, the position of the pixel data.
bool ReadNetpbmNumber(const std::string& bytes, std::size_t& at, unsigned& value)
{
    // Blanks and comments may alternate, so both are skipped until neither is found. The newline
    // that ends a comment is left for the next round to skip as a blank.
    for (;;) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
            continue;
        }
        break;
    }
    const std::size_t start = at;
    value = 0;
    // Nine digits at most: 999999999 still fits a 32-bit unsigned, so value cannot overflow.
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) && at - start < 9)
        value = value * 10 + static_cast<unsigned>(bytes[at++] - '0');
    return at > start;
}

}  // namespace

std::optional<Picture> DecodeNetpbm(const std::string& bytes)
{
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
        return std::nullopt;
    const unsigned channels = bytes[1] == '6' ? 3 : 1;
    std::size_t at = 2;
    unsigned width = 0, height = 0, maximum = 0;
    // The numbers are read in this order because || goes from left to right and each call moves at
    // forward. The product is taken in 64 bits: 65536 by 65536 would come out as 0 in 32 bits and
    // pass the limit.
    if (!ReadNetpbmNumber(bytes, at, width) || !ReadNetpbmNumber(bytes, at, height) ||
        !ReadNetpbmNumber(bytes, at, maximum) || at >= bytes.size() || width == 0 || height == 0 || maximum == 0 ||
        maximum > 255 || std::uint64_t{width} * height > kMaxPicturePixels)
        return std::nullopt;
    ++at;  // the one blank after the maximum value
    // Dividing avoids a product that could overflow. For 10 by 4 pixels in three channels, 120
    // bytes give 40 pixels and 4 rows, which is enough; 119 give 39 pixels and 3 whole rows, and
    // the file is refused.
    if ((bytes.size() - at) / channels / width < height)
        return std::nullopt;
    Picture picture{static_cast<int>(width), static_cast<int>(height), {}};
    picture.pixels.resize(std::size_t{width} * height * 4);
    for (std::size_t pixel = 0; pixel < std::size_t{width} * height; ++pixel) {
        const auto* source = reinterpret_cast<const unsigned char*>(bytes.data() + at + pixel * channels);
        std::uint8_t* target = &picture.pixels[pixel * 4];
        // Stretches 0..maximum to 0..255, with larger values cut to maximum first. With a maximum
        // of 15, 7 becomes 7 * 255 / 15 = 119 and 15 becomes 255.
        const auto scaled = [maximum](unsigned char value) {
            return static_cast<std::uint8_t>(std::min<unsigned>(value, maximum) * 255 / maximum);
        };
        // The file has red first and the target blue first, so the outer two change places. A grey
        // picture has one byte a pixel, which goes into all three.
        target[0] = scaled(source[channels == 3 ? 2 : 0]);
        target[1] = scaled(source[channels == 3 ? 1 : 0]);
        target[2] = scaled(source[0]);
        target[3] = 255;
    }
    return picture;
}

namespace {

std::optional<Picture> DecodeWithImaging(const std::string& bytes)
{
    // COM must be initialised on the calling thread, or the factory is not created and no picture
    // results.
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()))))
        return std::nullopt;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    // Each step needs the interface the one before it made, and the first failure skips the rest.
    // The stream reads bytes in place without a copy, so bytes must outlive it, as it does here.
    // Only the first frame is taken, converted to blue, green, red and premultiplied alpha.
    if (FAILED(factory->CreateStream(stream.out())) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                            static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())) || FAILED(factory->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    UINT width = 0, height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 ||
        std::uint64_t{width} * height > kMaxPicturePixels)
        return std::nullopt;
    Picture picture{static_cast<int>(width), static_cast<int>(height), {}};
    picture.pixels.resize(std::size_t{width} * height * 4);
    // The rows are packed without padding, so the stride is width * 4.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.pixels.size()),
                                     picture.pixels.data())))
        return std::nullopt;
    return picture;
}

// Moves the pixels out of dds when there are some; the facts and the failure flags stay readable.
std::optional<Picture> FromDds(explorer::DdsPicture& dds)
{
    if (dds.pixels.empty())
        return std::nullopt;
    return Picture{static_cast<int>(dds.facts.width), static_cast<int>(dds.facts.height), std::move(dds.pixels)};
}

}  // namespace

std::optional<Picture> DecodePicture(const std::string& bytes)
{
    // Nothing here may mean another format or a damaged Netpbm file; both go on to the decoders
    // below.
    if (auto netpbm = DecodeNetpbm(bytes))
        return netpbm;
    if (explorer::IsDds(bytes)) {
        explorer::DdsPicture dds = explorer::DecodeDds(bytes);
        if (auto picture = FromDds(dds))
            return picture;
        // A damaged texture goes no further; a sound one in a format not
        // read here may be one the system's decoder has.
        if (!dds.formatNotDecoded)
            return std::nullopt;
    }
    return DecodeWithImaging(bytes);
}

// Fills picture or failure, not both. Without a picture the facts still serve: a DDS file keeps
// those its decoder reported, anything else only the format name passed in.
PreviewPicture ReadPicture(const std::string& bytes, const std::string& format)
{
    PreviewPicture shown;
    if (explorer::IsDds(bytes)) {
        explorer::DdsPicture dds = explorer::DecodeDds(bytes);
        shown.facts = dds.facts;
        if (auto picture = FromDds(dds)) {
            shown.picture = std::move(*picture);
            return shown;
        }
        // A format not read here may be one the system's decoder has.
        const auto system = dds.formatNotDecoded ? DecodeWithImaging(bytes) : std::nullopt;
        // The system's picture is taken only if its size agrees with the facts already set, as
        // those are shown with it.
        if (!system || static_cast<std::uint32_t>(system->width) != dds.facts.width ||
            static_cast<std::uint32_t>(system->height) != dds.facts.height) {
            shown.failure = dds.failure;
            return shown;
        }
        shown.picture = std::move(*system);
        return shown;
    }
    // DecodePicture does not tell which decoder answered, so the first two bytes are looked at
    // again to name the format.
    const bool netpbm = bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
    auto picture = DecodePicture(bytes);
    if (!picture) {
        shown.facts.format = format;
        shown.failure = "it is damaged, too large, or of a kind not decoded here";
        return shown;
    }
    shown.facts = {static_cast<std::uint32_t>(picture->width), static_cast<std::uint32_t>(picture->height),
                   netpbm ? (bytes[1] == '6' ? "PPM" : "PGM") : format, 1};
    shown.picture = std::move(*picture);
    return shown;
}
