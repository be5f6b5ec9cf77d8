/*
 * Computes the rectangles of the window's parts from two remembered pane widths, and carries those
 * widths, the window's place and the column widths to and from the settings. A splitter drag only
 * changes a width; the next Arrange limits it and turns it into rectangles, so Arrange must follow
 * each drag. Restore places the window without showing it, and FirstShow then picks the show
 * command.
 */
#include "window_layout.h"

#include <algorithm>
#include <string>

#include "toolkit/form.h"

namespace {

constexpr int kColumns = 8;  // the entry list's, Name to Grade

// Numbered from 1: column 0 is kept as "Column1". ColumnWidths and Save must share these keys, or
// stored widths are lost.
std::string ColumnKey(int column) { return "Column" + std::to_string(column + 1); }

}  // namespace

WindowLayout::WindowLayout(ExplorerSettings& settings)
    : settings_(settings),
      treeWidth_(settings.Number("TreeWidth", toolkit::Scale(200))),
      previewWidth_(settings.Number("PreviewWidth", toolkit::Scale(300)))
{
}

WindowLayout::Parts WindowLayout::Arrange(const RECT& client, int statusTop)
{
    const int gap = toolkit::Scale(8);
    const int row = toolkit::Scale(21);
    const int top = gap + row + gap;
    const int bottom = std::max<int>(top + row, statusTop - gap);
    const int width = client.right - client.left;
    const int least = toolkit::Scale(120);
    // The inner max keeps the upper limit from falling below the lower, which std::clamp requires.
    // At scale 1 a width of 1000 allows a tree of 120 to 728. The limited value is kept, so a pane
    // narrowed by a small window does not widen again by itself.
    treeWidth_ = std::clamp(treeWidth_, least, std::max(least, width - 2 * least - 4 * gap));
    // Limited after the tree, whose final width it uses: with a tree of 200 in 1000, the preview
    // may take up to 648.
    previewWidth_ = std::clamp(previewWidth_, least, std::max(least, width - treeWidth_ - least - 4 * gap));
    const int listLeft = gap + treeWidth_ + gap;
    // In a window too narrow for all three panes the list keeps its least width and the preview
    // gives way: at width 300 it starts at 256, not 172.
    const int previewLeft = std::max(listLeft + least, width - gap - previewWidth_);
    const int listTop = top + row + toolkit::Scale(6);
    Parts parts{};
    parts.tree = {gap, top, gap + treeWidth_, bottom};
    parts.treeSplitter = {gap + treeWidth_, top, listLeft, bottom};
    parts.search = {listLeft, top, previewLeft - gap - toolkit::Scale(118), top + row};
    parts.wholeArchive = {previewLeft - gap - toolkit::Scale(110), top, previewLeft - gap, top + row};
    const int filterTop = listTop;
    const int listRight = previewLeft - gap;
    // At scale 1 a list from 216 to 684 gives (468 - 12) / 4 = 114 for each filter. The last one
    // ends at listRight, taking up what the division drops.
    const int filterWidth = std::max(1, (listRight - listLeft - 3 * toolkit::Scale(4)) / 4);
    RECT* const filters[] = {&parts.typeFilter, &parts.stateFilter, &parts.minSize, &parts.maxSize};
    for (int i = 0; i < 4; ++i) {
        const int left = listLeft + i * (filterWidth + toolkit::Scale(4));
        *filters[i] = {left, filterTop, i == 3 ? listRight : left + filterWidth, filterTop + row};
    }
    // The min keeps the top from passing the bottom in a very low window; the list is then empty,
    // not inverted.
    parts.list = {listLeft, std::min(bottom, filterTop + row + toolkit::Scale(6)), listRight, bottom};
    parts.previewSplitter = {previewLeft - gap, top, previewLeft, bottom};
    parts.play = {previewLeft, top, previewLeft + toolkit::Scale(70), top + toolkit::Scale(23)};
    parts.preview = {previewLeft, listTop, width - gap, bottom};
    return parts;
}

// The reverse of Arrange, which puts this splitter at gap + treeWidth_: left 208 gives 200 at
// scale 1.
void WindowLayout::TreeSplitterAt(int left) { treeWidth_ = left - toolkit::Scale(8); }

// Two gaps lie between the splitter's left edge and the client's right besides the preview itself:
// 1000 - 684 - 16 gives 300.
void WindowLayout::PreviewSplitterAt(int left, int clientWidth) { previewWidth_ = clientWidth - left - toolkit::Scale(16); }

bool WindowLayout::Restore(HWND window) const
{
    // With nothing stored both are 0 and fail the test below, so a first start returns false.
    const int width = settings_.Number("WindowWidth", 0);
    const int height = settings_.Number("WindowHeight", 0);
    if (width < toolkit::Scale(320) || height < toolkit::Scale(240))
        return false;
    RECT place{settings_.Number("WindowLeft", 0), settings_.Number("WindowTop", 0), 0, 0};
    place.right = place.left + width;
    place.bottom = place.top + height;
    if (MonitorFromRect(&place, MONITOR_DEFAULTTONULL) == nullptr)
        return false;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // Fills in the fields not set here, so that they go back unchanged. SW_HIDE then sets the
    // place without showing the window.
    GetWindowPlacement(window, &placement);
    placement.rcNormalPosition = place;
    placement.showCmd = SW_HIDE;
    SetWindowPlacement(window, &placement);
    return true;
}

int WindowLayout::FirstShow(int given) const
{
    // Only an ordinary request is turned into maximized; one to start minimized, say, is left as
    // given.
    const bool plain = given == SW_SHOWNORMAL || given == SW_SHOWDEFAULT || given == SW_SHOW;
    return plain && settings_.Number("Maximized", 0) != 0 ? SW_SHOWMAXIMIZED : given;
}

std::vector<int> WindowLayout::ColumnWidths() const
{
    std::vector<int> widths;
    // Always gives kColumns widths, with 0 for a column that has none stored.
    for (int column = 0; column < kColumns; ++column)
        widths.push_back(settings_.Number(ColumnKey(column).c_str(), 0));
    return widths;
}

void WindowLayout::Save(HWND window, const std::vector<int>& columnWidths)
{
    settings_.SetNumber("TreeWidth", treeWidth_);
    settings_.SetNumber("PreviewWidth", previewWidth_);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (GetWindowPlacement(window, &placement)) {
        // The normal position is the restored one even while the window is maximized, so the size
        // to return to is not lost.
        const RECT& normal = placement.rcNormalPosition;
        settings_.SetNumber("WindowLeft", normal.left);
        settings_.SetNumber("WindowTop", normal.top);
        settings_.SetNumber("WindowWidth", normal.right - normal.left);
        settings_.SetNumber("WindowHeight", normal.bottom - normal.top);
        settings_.SetNumber("Maximized", IsZoomed(window) ? 1 : 0);
    }
    // Stops at the shorter of the two counts; columns without a given width keep their stored
    // value.
    for (int column = 0; column < kColumns && column < static_cast<int>(columnWidths.size()); ++column)
        settings_.SetNumber(ColumnKey(column).c_str(), columnWidths[static_cast<std::size_t>(column)]);
}
