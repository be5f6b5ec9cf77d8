/*
 * Shows the list's rows as a grid of pictures, keeping the finished bitmaps in made_ under a key
 * drawn from the entry's data. When the grid's view changes, the keys in view that made_ lacks are
 * asked of maker_; its threads wake the grid, and Woken stores the results and redraws their
 * cells. The grid's drawing callbacks only look into made_ and never wait for a decoding. A choice
 * in the grid is passed to the list, and Show carries choice and focus between the two.
 */
#include "thumbnail_view.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "common/file_part.h"

namespace {

// Pictures kept beyond those in view: a few screens' worth, 36 KiB each.
constexpr std::size_t kKept = 600;

bool IsPictureType(std::string_view type)
{
    for (const std::string_view picture : {"bmp", "png", "jpeg", "gif", "tiff", "ico", "dds", "ppm"})
        if (type == picture)
            return true;
    return false;
}

// Returns null when the system gives no bitmap. At 32 bits a pixel the rows need no padding (3
// pixels take 12 bytes), so the pixels can be copied in one run; they must not exceed width x
// height x 4 bytes.
HBITMAP MakeBitmap(const Picture& picture)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr)
        std::copy(picture.pixels.begin(), picture.pixels.end(), static_cast<std::uint8_t*>(bits));
    return bitmap;
}

}  // namespace

// The wake function runs on the maker's threads, so it touches nothing but the grid, which must
// outlive maker_.
ThumbnailView::ThumbnailView(toolkit::TThumbnailGrid& grid, toolkit::TVirtualList& list, const EntryList& rows,
                             explorer::ArchiveModel& model, const explorer::PendingChanges& changes)
    : grid_(grid),
      list_(list),
      rows_(rows),
      model_(model),
      changes_(changes),
      maker_(grid.PictureSize(), [&grid] { grid.Wake(); })
{
    grid_.SetVisible(false);
    grid_.Picture = [this](std::size_t cell, SIZE& size) { return PictureOf(cell, size); };
    grid_.Placeholder = [this](std::size_t cell) { return Placeholder(cell); };
    grid_.Caption = [this](std::size_t cell) { return Caption(cell); };
    grid_.OnViewChange = [this] { ViewChanged(); };
    grid_.OnWake = [this] { Woken(); };
    grid_.OnChoose = [this] {
        if (grid_.Chosen() < rows_.Size())
            list_.SelectOnly(grid_.Chosen());
    };
}

void ThumbnailView::Show(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    // Asked before either control is hidden or shown, since hiding the one with the focus can
    // change the answer.
    const bool focused = GetFocus() == (shown ? list_.Handle() : grid_.Handle());
    list_.SetVisible(!shown);
    grid_.SetVisible(shown);
    if (shown) {
        RowsChanged();
        if (focused)
            grid_.SetFocus();
    } else {
        // Drops the requests not begun and frees the bitmaps. A picture finished later is taken
        // and thrown away by Woken while the list shows.
        maker_.Want({});
        made_.clear();
        const std::size_t chosen = grid_.Chosen();
        if (chosen < rows_.Size())
            list_.FocusRow(chosen);
        if (focused)
            list_.SetFocus();
    }
}

void ThumbnailView::RowsChanged()
{
    if (!shown_)
        return;
    // The count goes first, so that the row chosen below exists in the grid.
    grid_.SetCount(rows_.Size());
    // The row the list has chosen stays chosen.
    if (const std::size_t focused = list_.FocusedRow(); focused < rows_.Size() && list_.SelectedCount() > 0)
        grid_.Choose(focused);
}

std::uint64_t ThumbnailView::KeyOf(std::uint32_t entry) const
{
    // The same bytes, whatever row shows them: a new archive or a change
    // gives another key.
    const explorer::Entry& at = model_.At(entry);
    // Each part is xored in and the key then multiplied, wrapping at 64 bits, so the order of the
    // parts counts: offset 8 with size 16 mixes differently from offset 16 with size 8.
    std::uint64_t key = 1469598103934665603ull;
    for (const std::uint64_t part :
         {std::uint64_t{at.hash}, std::uint64_t{at.offset}, std::uint64_t{at.size}, std::uint64_t{model_.IsPending(entry)},
          std::uint64_t{model_.IsReplaced(entry)}, std::uint64_t{std::hash<std::string>{}(model_.Path())}})
        key = (key ^ part) * 1099511628211ull;
    return key;
}

bool ThumbnailView::IsPicture(std::uint32_t entry) { return IsPictureType(model_.TypeOf(entry).name); }

void ThumbnailView::ViewChanged()
{
    if (!shown_ || !model_.IsOpen())
        return;
    std::vector<ThumbnailRequest> wanted;
    const auto [first, last] = grid_.InView();
    for (std::size_t cell = first; cell < last && cell < rows_.Size(); ++cell) {
        const std::uint32_t entry = rows_.EntryAt(cell);
        // made_ also holds the entries that gave no picture, so a failed one is not asked for
        // again each time the view moves.
        if (!IsPicture(entry) || made_.count(KeyOf(entry)) != 0)
            continue;
        const explorer::Entry& at = model_.At(entry);
        ThumbnailRequest request{KeyOf(entry), model_.Path(), true, at.offset, at.size};
        // The data of a changed entry lies in the change's source file, from its start, and not at
        // the entry's offset in the archive.
        if (model_.IsPending(entry) || model_.IsReplaced(entry)) {
            const explorer::Change* change = changes_.Find(at.hash);
            if (change == nullptr || change->sourcePath.empty())
                continue;
            request.path = change->sourcePath;
            request.archive = false;
            request.offset = 0;
        }
        wanted.push_back(std::move(request));
    }
    // Sent even when empty, as this also clears the queue: moving from cells 0 to 20 on to 40 to
    // 60 drops what was not begun of the first range.
    maker_.Want(std::move(wanted));
}

void ThumbnailView::Woken()
{
    // Taken before the test of shown_, so that results do not pile up in the maker while the list
    // shows.
    std::vector<ThumbnailResult> results = maker_.Take();
    // Pictures asked for before the list came back are not kept.
    if (results.empty() || !shown_)
        return;
    std::unordered_set<std::uint64_t> arrived;
    for (ThumbnailResult& result : results) {
        // Creates the record even without a picture; the empty bitmap then means tried and failed,
        // and Placeholder gives the type in place of the dots.
        Thumbnail& made = made_[result.key];
        if (result.picture) {
            made.bitmap.reset(MakeBitmap(*result.picture));
            made.size = {result.picture->width, result.picture->height};
        }
        arrived.insert(result.key);
    }
    Forget();
    // Only the cells whose pictures came are drawn again.
    const auto [first, last] = grid_.InView();
    for (std::size_t cell = first; cell < last && cell < rows_.Size(); ++cell)
        if (arrived.count(KeyOf(rows_.EntryAt(cell))) != 0)
            grid_.RefreshCell(cell);
}

void ThumbnailView::Forget()
{
    if (made_.size() <= kKept)
        return;
    std::unordered_map<std::uint64_t, Thumbnail> kept;
    const auto [first, last] = grid_.InView();
    // Cells in view move their records over without copying. Where two cells share a key, the
    // second finds nothing left to move, and the one record serves both.
    for (std::size_t cell = first; cell < last && cell < rows_.Size(); ++cell)
        if (const auto found = made_.find(KeyOf(rows_.EntryAt(cell))); found != made_.end())
            kept.insert(made_.extract(found));
    // Frees the bitmaps left behind: with 601 records and 30 cells in view, at most 30 remain. The
    // others are asked for again when scrolled back to.
    made_ = std::move(kept);
}

std::size_t ThumbnailView::Waiting() const
{
    if (!shown_ || !model_.IsOpen())
        return 0;
    std::size_t waiting = 0;
    const auto [first, last] = grid_.InView();
    for (std::size_t cell = first; cell < last && cell < rows_.Size(); ++cell) {
        const std::uint32_t entry = rows_.EntryAt(cell);
        const explorer::Entry& at = model_.At(entry);
        // Reads the type already noted in the entry and does not ask the model for it; an entry
        // with none noted is not counted.
        if (at.type != nullptr && IsPictureType(at.type->name) && made_.count(KeyOf(entry)) == 0)
            ++waiting;
    }
    return waiting;
}

// The bitmap stays owned by made_, so the caller must not delete it or keep it past the next
// Forget or Show(false). size is set only when a bitmap is returned.
HBITMAP ThumbnailView::PictureOf(std::size_t cell, SIZE& size)
{
    if (cell >= rows_.Size())
        return nullptr;
    const auto found = made_.find(KeyOf(rows_.EntryAt(cell)));
    if (found == made_.end() || !found->second.bitmap)
        return nullptr;
    size = found->second.size;
    return found->second.bitmap.get();
}

std::string ThumbnailView::Placeholder(std::size_t cell)
{
    if (cell >= rows_.Size())
        return {};
    const std::uint32_t entry = rows_.EntryAt(cell);
    // A picture on its way; one that did not decode shows its type as others do.
    if (IsPicture(entry) && made_.count(KeyOf(entry)) == 0)
        return "...";
    return std::string(model_.TypeOf(entry).name);
}

std::string ThumbnailView::Caption(std::size_t cell) const
{
    return cell < rows_.Size() ? FilePart(model_.Name(rows_.EntryAt(cell))) : std::string();
}

void ThumbnailView::Wire(ExplorerMenu& menu)
{
    menu.details.SetOnClick([this] { Show(false); });
    menu.thumbnails.SetOnClick([this] { Show(true); });
}
