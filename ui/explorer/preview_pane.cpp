/*
 * Decides how one entry is previewed and keeps the views, the facts line and the row of buttons in
 * step with that choice. Show tries text first, then a picture, then a sound, and falls back to
 * hex, so a picture that fails to decode still shows its bytes. These paths end in ShowKind, which
 * makes one view visible and has PlaceRow lay out the buttons from kind_ and sound_; both must be
 * right before the row is placed. Text and pictures are read at once, while hex and its search go
 * on reading from the model through a callback.
 */
#include "preview_pane.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>

#include "dds_picture.h"
#include "explorer_texts.h"
#include "picture.h"
#include "preview_text.h"
#include "sound_preview.h"
#include "toolkit/application.h"

namespace {

// A text preview shows the first mebibyte; the hex view shows everything.
constexpr std::size_t kTextPreviewBytes = 1 << 20;
// Pictures are decoded whole: larger ones show as hex.
constexpr std::size_t kPicturePreviewBytes = 64 << 20;
// Bounds both the facts read and Play: EntryBytes gives nothing for a larger sound, so Play beeps
// instead of handing it to the player.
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

std::string Upper(std::string_view text)
{
    std::string upper(text);
    // std::toupper is undefined for negative values, so a char above 127 has to arrive as unsigned
    // char.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::string Bytes(std::uint64_t size) { return std::to_string(size) + (size == 1 ? " byte" : " bytes"); }

}  // namespace

// search_ and player_ are declared after the controls they are given, so those are built first;
// keep that order in the class. The rectangles here are only starting sizes until Place is called.
PreviewPane::PreviewPane(toolkit::TForm& form, toolkit::TButton& play, toolkit::TTextView& text, toolkit::THexView& hex,
                         toolkit::TImageView& image, explorer::ArchiveModel& model)
    : stop(form, {0, 0, 70, 23}, explorer_texts::kStop),
      fit(form, {0, 0, 70, 23}, explorer_texts::kFit),
      actualSize(form, {0, 0, 70, 23}, explorer_texts::kActualSize),
      find(form, {0, 0, 70, 23}, explorer_texts::kFindInPreview),
      goToOffset(form, {0, 0, 70, 23}, explorer_texts::kGoToOffset),
      searchBox(form, {0, 0, 100, 21}, false),
      play_(play),
      text_(text),
      hex_(hex),
      image_(image),
      facts_(form, {0, 0, 100, 21}, true),
      model_(model),
      search_(searchBox, text, hex),
      player_(stop, [] { toolkit::Application.Beep(); })
{
    stop.OnClick = [this] { Stop(); };
    fit.OnClick = [this] { image_.Fit(); };
    actualSize.OnClick = [this] { image_.ActualSize(); };
    find.OnClick = [this] { search_.Open(SearchMode()); };
    goToOffset.OnClick = [this] { search_.Open(PreviewSearch::Mode::Offset); };
    image_.OnZoom = [this] { ShowZoom(); };
    ShowKind(Kind::Text);
}

void PreviewPane::Clear()
{
    player_.Stop();
    // Show skips an entry equal to shown_, so without this reset the same index in another archive
    // would not be read again.
    shown_.reset();
    sound_ = false;
    text_.SetContent({});
    // Size zero and an empty reader also drop the callback that still names the old entry.
    hex_.SetData(0, {});
    search_.SetData(0, {});
    image_.Clear();
    facts_.SetText({});
    ShowKind(Kind::Text);
}

void PreviewPane::Show(std::uint32_t entry)
{
    // An empty shown_ equals no index, so entry 0 is shown the first time too.
    if (shown_ == entry || entry >= model_.Count())
        return;
    shown_ = entry;
    const std::string_view type = model_.TypeOf(entry).name;
    // Set before any view is chosen, because PlaceRow reads it to offer Play and Stop.
    sound_ = type == "wav" || type == "ogg";
    if (IsTextType(type) || StartsAsText(entry)) {
        ShowText(entry, type);
        return;
    }
    // Stays empty for a type that is no picture, and the hex view then tells type and size, as in
    // "BIN, 12 bytes"; after a failed picture it tells the reason instead.
    std::string failure;
    if (IsPictureType(type) && ShowPicture(entry, Upper(type), failure))
        return;
    if (sound_) {
        ShowSound(entry);
        return;
    }
    ShowHex(entry, failure.empty() ? Upper(type) + ", " + Bytes(model_.At(entry).size) : failure);
}

bool PreviewPane::StartsAsText(std::uint32_t entry)
{
    // Three bytes hold the UTF-8 mark (EF BB BF) and the two-byte UTF-16 ones; got keeps the zero
    // filler of a shorter entry out of the test.
    char start[3] = {};
    const std::size_t got = model_.ReadData(entry, 0, start, sizeof start);
    return explorer::HasByteOrderMark({start, got});
}

void PreviewPane::ShowText(std::uint32_t entry, std::string_view type)
{
    const std::uint64_t size = model_.At(entry).size;
    std::string bytes(std::min<std::size_t>(size, kTextPreviewBytes), '\0');
    // Cut to what was really read, so a short read leaves no zero bytes at the end. A 3 MiB entry
    // gives 1 MiB here, while the facts still tell its whole size.
    bytes.resize(model_.ReadData(entry, 0, bytes.data(), bytes.size()));
    const explorer::PreviewText read = explorer::ReadPreviewText(bytes, type);
    if (read.unicode)
        text_.SetUnicodeContent(*read.unicode);
    else
        text_.SetContent(bytes);
    std::string facts = std::string(read.encoding) + ", " + Bytes(size);
    if (size > kTextPreviewBytes)
        facts += explorer_texts::kFirstMebibyteShown;
    facts_.SetText(facts);
    ShowKind(Kind::Text);
}

bool PreviewPane::ShowPicture(std::uint32_t entry, const std::string& format, std::string& failure)
{
    // Tested before reading: EntryBytes would return an empty string, and the reason told would be
    // a decoding failure rather than the size.
    if (model_.At(entry).size > kPicturePreviewBytes) {
        failure = std::string(explorer_texts::kCannotShowPicture) + "it is too large";
        return false;
    }
    PreviewPicture shown = ReadPicture(EntryBytes(entry, kPicturePreviewBytes), format);
    if (!shown.failure.empty()) {
        // What the header told, and why no more: the bytes show as hex.
        failure = (shown.facts.width > 0 ? explorer::DescribePicture(shown.facts) + ". " : std::string()) +
                  explorer_texts::kCannotShowPicture + shown.failure;
        return false;
    }
    // A zoom chosen stays for the next picture, as one steps through textures.
    image_.SetPixels(shown.picture.width, shown.picture.height, shown.picture.pixels.data(), !image_.Fitted());
    // ShowZoom builds its line from pictureFacts_ and does nothing unless kind_ is Image, so the
    // facts and then the kind must be set before it is called.
    pictureFacts_ = explorer::DescribePicture(shown.facts);
    ShowKind(Kind::Image);
    ShowZoom();
    return true;
}

void PreviewPane::ShowZoom()
{
    if (kind_ != Kind::Image)
        return;
    // Rounded to whole percent: a scale of 0.333 shows as "fit, 33%" when fitted and as "33%" when
    // the zoom was chosen.
    const long percent = std::lround(image_.ShownScale() * 100);
    facts_.SetText(pictureFacts_ + " - " + (image_.Fitted() ? "fit, " : "") + std::to_string(percent) + "%");
}

void PreviewPane::ShowSound(std::uint32_t entry)
{
    const std::uint64_t size = model_.At(entry).size;
    // Over the limit this reads an empty string, so the size is tested ahead of sound.failure
    // below to tell the true reason.
    const explorer::PreparedSound sound = explorer::ReadSoundFacts(EntryBytes(entry, kSoundBytes));
    std::string facts;
    if (size > kSoundBytes)
        facts = std::string(explorer_texts::kCannotPlay) + "it is too large";
    else if (!sound.failure.empty())
        facts = std::string(explorer_texts::kCannotPlay) + sound.failure;
    else
        facts = explorer::DescribeSound(sound.facts);
    // A sound is seen as hex whether or not it can be played; sound_ is what makes the row differ
    // from that of other hex.
    ShowHex(entry, facts);
}

void PreviewPane::ShowHex(std::uint32_t entry, const std::string& facts)
{
    // Read as it scrolls, from the model as it then stands: an entry gone
    // since (another archive shown) reads as nothing.
    const explorer::DataReader reader = [this, entry](std::uint64_t offset, char* buffer, std::size_t size) {
        return entry < model_.Count() ? model_.ReadData(entry, offset, buffer, size) : 0;
    };
    hex_.SetData(model_.At(entry).size, reader);
    // The search gets the same reader as the view, and its next search for bytes starts again at
    // offset 0.
    search_.SetData(model_.At(entry).size, reader);
    facts_.SetText(facts);
    ShowKind(Kind::Hex);
}

void PreviewPane::ShowKind(Kind kind)
{
    // Needs the old kind_, so it comes before the assignment. Between entries of one kind the box
    // stays open, and the same search can be repeated in the next one.
    if (kind != kind_ && search_.IsOpen())
        search_.Close();
    kind_ = kind;
    text_.SetVisible(kind == Kind::Text);
    hex_.SetVisible(kind == Kind::Hex);
    image_.SetVisible(kind == Kind::Image);
    if (kind != Kind::Image)
        image_.Clear();
    PlaceRow();
}

std::string PreviewPane::EntryBytes(std::uint32_t entry, std::size_t limit)
{
    // An entry over the limit and an empty one both give an empty string; a caller that must tell
    // them apart compares the size itself.
    if (model_.At(entry).size > limit)
        return {};
    std::string bytes(model_.At(entry).size, '\0');
    bytes.resize(model_.ReadData(entry, 0, bytes.data(), bytes.size()));
    return bytes;
}

void PreviewPane::Play()
{
    // shown_ is tested before it is read, and the count as well, since the model may hold fewer
    // entries by now than when this one was shown.
    std::string bytes = shown_ && *shown_ < model_.Count() && sound_ ? EntryBytes(*shown_, kSoundBytes) : std::string();
    if (bytes.empty())
        toolkit::Application.Beep();
    else
        player_.Play(std::move(bytes));
}

void PreviewPane::Stop() { player_.Stop(); }

bool PreviewPane::HasFocus() const
{
    const HWND focus = GetFocus();
    for (const toolkit::TControl* control : std::initializer_list<const toolkit::TControl*>{
             &text_, &hex_, &image_, &facts_, &searchBox, &play_, &stop, &fit, &actualSize, &find, &goToOffset})
        if (focus == control->Handle())
            return true;
    return false;
}

bool PreviewPane::ShortCut(WPARAM key, bool control)
{
    // Enter and Esc are taken only in the search box; elsewhere in the pane they are left to the
    // caller.
    const bool inBox = GetFocus() == searchBox.Handle();
    if (!HasFocus() || kind_ == Kind::Image)
        return false;
    if (control && key == 'F') {
        search_.Open(SearchMode());
        return true;
    }
    if (control && key == 'G' && kind_ == Kind::Hex) {
        search_.Open(PreviewSearch::Mode::Offset);
        return true;
    }
    if (!control && key == VK_F3) {
        // F3 repeats Go to Offset only from the box. Pressed in the hex view after a jump it asks
        // for a search of bytes, and Next then opens the box emptied.
        search_.Next(search_.Current() == PreviewSearch::Mode::Offset && inBox ? PreviewSearch::Mode::Offset : SearchMode());
        return true;
    }
    if (!control && inBox && key == VK_RETURN) {
        search_.Next(search_.Current() == PreviewSearch::Mode::Offset ? PreviewSearch::Mode::Offset : SearchMode());
        return true;
    }
    if (!control && inBox && key == VK_ESCAPE) {
        search_.Close();
        return true;
    }
    return false;
}

void PreviewPane::Place(const RECT& button, const RECT& area)
{
    row_ = {button.left, button.top, area.right, button.bottom};
    // With a button from 0 to 23 the facts line is 21 high, and the view starts 25 below the top
    // of the area.
    const int factsHeight = button.bottom - button.top - 2;
    facts_.Place({area.left, area.top, area.right, area.top + factsHeight});
    const RECT view{area.left, area.top + factsHeight + 4, area.right, area.bottom};
    for (toolkit::TControl* shown : std::initializer_list<toolkit::TControl*>{&text_, &hex_, &image_})
        shown->Place(view);
    PlaceRow();
}

void PreviewPane::PlaceRow()
{
    // The kind's buttons from the left, the search box in what is left.
    const bool hex = kind_ == Kind::Hex;
    // A hidden button takes no room, so those shown close up to the left in this order. Find and
    // Go to Offset are not offered for a sound.
    const struct {
        toolkit::TButton& button;
        bool shown;
    } buttons[] = {
        {play_, sound_},
        {stop, sound_},
        {fit, kind_ == Kind::Image},
        {actualSize, kind_ == Kind::Image},
        {find, kind_ == Kind::Text || (hex && !sound_)},
        {goToOffset, hex && !sound_},
    };
    const int width = toolkit::Scale(64);
    const int gap = toolkit::Scale(4);
    int left = row_.left;
    for (const auto& entry : buttons) {
        entry.button.SetVisible(entry.shown);
        if (!entry.shown)
            continue;
        // Cut off at the row's right end. At a scale of 1, a row starting at 100 puts its buttons
        // at 100 to 164 and 168 to 232.
        entry.button.Place({left, row_.top, std::min<int>(left + width, row_.right), row_.bottom});
        left += width + gap;
    }
    // Placed even while hidden, so Open need only show it. The maximum keeps its width from going
    // negative when the buttons have used up the row.
    searchBox.Place({left, row_.top + 1, std::max<int>(left, row_.right), row_.bottom - 1});
}
