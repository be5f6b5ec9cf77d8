#include "preview_pane.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <initializer_list>

#include "picture.h"
#include "preview_text.h"
#include "toolkit/application.h"

namespace {

// A text preview shows the first mebibyte; the hex view shows everything.
constexpr std::size_t kTextPreviewBytes = 1 << 20;
// Pictures are decoded whole: larger ones show as hex.
constexpr std::size_t kPicturePreviewBytes = 64 << 20;
constexpr std::size_t kSoundBytes = 64 << 20;

bool IsTextType(std::string_view type)
{
    return type == "text" || type == "text-utf16" || type == "xml" || type == "json";
}

bool IsPictureType(std::string_view type)
{
    for (const std::string_view picture : {"bmp", "png", "jpeg", "gif", "tiff", "ico", "dds", "ppm"})
        if (type == picture)
            return true;
    return false;
}

}  // namespace

PreviewPane::PreviewPane(toolkit::TButton& play, toolkit::TTextView& text, toolkit::THexView& hex,
                         toolkit::TImageView& image, explorer::ArchiveModel& model)
    : play_(play), text_(text), hex_(hex), image_(image), model_(model)
{
    ShowKind(Kind::Text);
    play_.SetVisible(false);
}

PreviewPane::~PreviewPane() { ::PlaySoundA(nullptr, nullptr, 0); }

void PreviewPane::Clear()
{
    shown_.reset();
    text_.SetContent({});
    hex_.SetData(0, {});
    image_.Clear();
    play_.SetVisible(false);
}

void PreviewPane::Show(std::uint32_t entry)
{
    if (shown_ == entry || entry >= model_.Count())
        return;
    shown_ = entry;
    const std::string_view type = model_.TypeOf(entry).name;
    play_.SetVisible(type == "wav");
    if (IsTextType(type)) {
        ShowText(entry, type);
        return;
    }
    if (IsPictureType(type) && ShowPicture(entry))
        return;
    ShowHex(entry);
}

void PreviewPane::ShowText(std::uint32_t entry, std::string_view type)
{
    std::string bytes(std::min<std::size_t>(model_.At(entry).size, kTextPreviewBytes), '\0');
    bytes.resize(model_.ReadData(entry, 0, bytes.data(), bytes.size()));
    if (const auto unicode = explorer::UnicodeText(bytes, type))
        text_.SetUnicodeContent(*unicode);
    else
        text_.SetContent(bytes);
    ShowKind(Kind::Text);
}

bool PreviewPane::ShowPicture(std::uint32_t entry)
{
    const auto picture = DecodePicture(EntryBytes(entry, kPicturePreviewBytes));
    if (!picture)
        return false;
    image_.SetPixels(picture->width, picture->height, picture->pixels.data());
    ShowKind(Kind::Image);
    return true;
}

void PreviewPane::ShowHex(std::uint32_t entry)
{
    // Read as it scrolls, from the model as it then stands: an entry gone
    // since (another archive shown) reads as nothing.
    hex_.SetData(model_.At(entry).size, [this, entry](std::uint64_t offset, char* buffer, std::size_t size) {
        return entry < model_.Count() ? model_.ReadData(entry, offset, buffer, size) : 0;
    });
    ShowKind(Kind::Hex);
}

void PreviewPane::ShowKind(Kind kind)
{
    text_.SetVisible(kind == Kind::Text);
    hex_.SetVisible(kind == Kind::Hex);
    image_.SetVisible(kind == Kind::Image);
    if (kind != Kind::Image)
        image_.Clear();
}

std::string PreviewPane::EntryBytes(std::uint32_t entry, std::size_t limit)
{
    if (model_.At(entry).size > limit)
        return {};
    std::string bytes(model_.At(entry).size, '\0');
    bytes.resize(model_.ReadData(entry, 0, bytes.data(), bytes.size()));
    return bytes;
}

void PreviewPane::Play()
{
    if (!shown_ || *shown_ >= model_.Count())
        return;
    // Stops a sound still playing before its bytes are replaced.
    ::PlaySoundA(nullptr, nullptr, 0);
    sound_ = EntryBytes(*shown_, kSoundBytes);
    if (sound_.empty() || !::PlaySoundA(sound_.c_str(), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT))
        toolkit::Application.Beep();
}

void PreviewPane::Place(const RECT& button, const RECT& area)
{
    play_.Place(button);
    for (toolkit::TControl* view : std::initializer_list<toolkit::TControl*>{&text_, &hex_, &image_})
        view->Place(area);
}
