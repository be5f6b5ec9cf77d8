/*
 * Draws a scrolling grid of captioned pictures and turns mouse, wheel and key input into a chosen
 * cell. Columns and rows are worked out from the client area at each use, so the state kept is the
 * cell count, the top row and the chosen cell. Scrolling goes through ScrollToRow, which clamps
 * the row, updates the bar and tells the owner; the owner can then ask InView which pictures to
 * prepare. A worker thread calls Wake, and the posted message runs OnWake on the window's thread.
 */
#include "thumbnail_grid.h"

#include <algorithm>

#include "application.h"
#include "line_scroll.h"

namespace toolkit {

namespace {

constexpr const char* kGridClass = "TThumbnailGrid";
// Posted by Wake; a message of the grid's own window, so no form routes it.
constexpr UINT kWakeMessage = WM_APP + 0x7A;
// Before scaling: the constructor and PaintCell both pass it through Scale.
constexpr int kMargin = 6;

// Deletes a memory device context and puts back what was selected into it.
class BufferDc {
public:
    // The bitmap is made to match the target dc, not dc_: a new memory context holds a monochrome
    // bitmap, and one made to match it would be monochrome too.
    BufferDc(HDC dc, int width, int height)
        : dc_(CreateCompatibleDC(dc)), bitmap_(CreateCompatibleBitmap(dc, width, height)),
          old_(SelectObject(dc_, bitmap_))
    {
    }
    // The order matters: a bitmap cannot be deleted while it is selected into a device context.
    ~BufferDc()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    BufferDc(const BufferDc&) = delete;
    BufferDc& operator=(const BufferDc&) = delete;
    HDC Get() const { return dc_; }

private:
    // Members are initialised in this order, and old_ needs both of the others.
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

}  // namespace

// Before scaling a cell is 96 + 12 + 8 = 116 wide and 96 + 12 + 18 = 126 high, the 18 being room
// for the caption. Columns and RowsInView divide by these sizes, so they must not be zero.
TThumbnailGrid::TThumbnailGrid(TForm& form, const Bounds& bounds)
    : pictureSize_(Scale(96)), cellWidth_(Scale(96 + 2 * kMargin + 8)), cellHeight_(Scale(96 + 2 * kMargin + 18))
{
    WNDCLASSEXA windowClass{};
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK and a double click would
    // activate nothing.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.hInstance = Application.Instance();
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kGridClass;
    RegisterWindowClass(windowClass);
    Create(form, kGridClass, WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, bounds);
}

// Whole columns only, but at least 1, since other methods divide by the result: 400 pixels with
// cells of 116 give 3.
int TThumbnailGrid::Columns() const
{
    RECT client;
    GetClientRect(handle_, &client);
    return std::max(1, static_cast<int>(client.right - client.left) / cellWidth_);
}

int TThumbnailGrid::RowsInView() const
{
    RECT client;
    GetClientRect(handle_, &client);
    return std::max(1, static_cast<int>(client.bottom - client.top) / cellHeight_);
}

// Rounded up so that a part-filled last row counts: 10 cells in 3 columns give (10 + 2) / 3 = 4
// rows, and no cells give 0.
std::size_t TThumbnailGrid::RowCount() const
{
    const auto columns = static_cast<std::size_t>(Columns());
    return (count_ + columns - 1) / columns;
}

// With 20 cells, 3 columns, 2 whole rows and top row 1 this is 3 to 12: the two rows and the one
// below them. Both ends are held to the count, so an empty grid gives an empty range.
std::pair<std::size_t, std::size_t> TThumbnailGrid::InView() const
{
    const auto columns = static_cast<std::size_t>(Columns());
    // A row cut by the bottom edge is in view too.
    const std::size_t first = std::min(count_, top_ * columns);
    return {first, std::min(count_, first + (static_cast<std::size_t>(RowsInView()) + 1) * columns)};
}

// The count itself stands for "none chosen". The new state is complete before OnViewChange runs,
// so its handler can call InView.
void TThumbnailGrid::SetCount(std::size_t count)
{
    count_ = count;
    top_ = 0;
    chosen_ = count;
    UpdateScrollBar();
    Refresh();
    if (OnViewChange)
        OnViewChange();
}

// Scrolls as little as needed: with 3 rows in view from row 0, a cell in row 4 makes row 4 + 1 - 3
// = 2 the top one. A cell out of range is ignored.
void TThumbnailGrid::Choose(std::size_t cell)
{
    if (cell >= count_)
        return;
    chosen_ = cell;
    const std::size_t row = cell / static_cast<std::size_t>(Columns());
    const auto rows = static_cast<std::size_t>(RowsInView());
    if (row < top_)
        ScrollToRow(row);
    else if (row >= top_ + rows)
        ScrollToRow(row + 1 - rows);
    // Needed even without a scroll: the old and the new cell both change colour.
    Refresh();
}

// Held so that the last row ends at the bottom: 10 rows with 4 in view stop at row 6. Callers may
// thus pass a row past the end. When the top stays the same, nothing is redrawn or told.
void TThumbnailGrid::ScrollToRow(std::size_t row)
{
    const std::size_t rows = RowCount();
    const auto inView = static_cast<std::size_t>(RowsInView());
    const std::size_t last = rows > inView ? rows - inView : 0;
    const std::size_t top = std::min(row, last);
    if (top == top_)
        return;
    top_ = top;
    UpdateScrollBar();
    Refresh();
    if (OnViewChange)
        OnViewChange();
}

void TThumbnailGrid::Refresh() { InvalidateRect(handle_, nullptr, FALSE); }

RECT TThumbnailGrid::CellBounds(std::size_t cell) const
{
    const auto columns = static_cast<std::size_t>(Columns());
    const int column = static_cast<int>(cell % columns);
    // Signed, because a cell above the view has a negative row, which unsigned numbers would wrap.
    const int row = static_cast<int>(static_cast<long long>(cell / columns) - static_cast<long long>(top_));
    return {column * cellWidth_, row * cellHeight_, (column + 1) * cellWidth_, (row + 1) * cellHeight_};
}

void TThumbnailGrid::RefreshCell(std::size_t cell)
{
    const auto [first, last] = InView();
    if (cell < first || cell >= last)
        return;
    const RECT bounds = CellBounds(cell);
    InvalidateRect(handle_, &bounds, FALSE);
}

void TThumbnailGrid::Wake() const { PostMessageA(handle_, kWakeMessage, 0, 0); }

void TThumbnailGrid::UpdateScrollBar() { SetLineScrollBar(handle_, RowCount(), RowsInView(), top_); }

void TThumbnailGrid::OnScroll(int request)
{
    if (const auto row = ScrolledLine(handle_, request, top_, static_cast<std::size_t>(RowsInView()), RowCount()))
        ScrollToRow(static_cast<std::size_t>(*row));
}

std::size_t TThumbnailGrid::CellAt(POINT place) const
{
    const int column = place.x / cellWidth_;
    // Tested apart from the column, because division rounds toward zero and x = -5 would pass for
    // column 0. The blank strip right of the last whole column belongs to no cell.
    if (place.x < 0 || place.y < 0 || column >= Columns())
        return count_;
    const std::size_t cell = (top_ + static_cast<std::size_t>(place.y / cellHeight_)) * static_cast<std::size_t>(Columns()) +
                             static_cast<std::size_t>(column);
    return std::min(cell, count_);
}

// The way in for mouse and keys, and the one that tells OnChoose. A click beside the cells arrives
// as the count and leaves the choice as it was.
void TThumbnailGrid::UserChooses(std::size_t cell)
{
    if (cell >= count_ || cell == chosen_)
        return;
    Choose(cell);
    if (OnChoose)
        OnChoose();
}

void TThumbnailGrid::PaintCell(HDC dc, std::size_t cell, const RECT& bounds)
{
    const bool chosen = cell == chosen_;
    if (chosen) {
        FillRect(dc, &bounds, GetSysColorBrush(GetFocus() == handle_ ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(GetFocus() == handle_ ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    }
    const int margin = Scale(kMargin);
    RECT area{bounds.left + (bounds.right - bounds.left - pictureSize_) / 2, bounds.top + margin, 0, 0};
    area.right = area.left + pictureSize_;
    area.bottom = area.top + pictureSize_;
    SIZE size{};
    // The bitmap stays the property of whoever supplied it: it is only selected, copied and
    // released here. A picture of 64 by 48 in a square of 96 is drawn 16 from the left and 24 from
    // the top.
    const HBITMAP picture = Picture ? Picture(cell, size) : nullptr;
    if (picture != nullptr) {
        const HDC source = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(source, picture);
        BitBlt(dc, area.left + (pictureSize_ - size.cx) / 2, area.top + (pictureSize_ - size.cy) / 2, size.cx, size.cy,
               source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    } else {
        FrameRect(dc, &area, GetSysColorBrush(COLOR_BTNSHADOW));
        const std::string text = Placeholder ? Placeholder(cell) : std::string();
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    RECT caption{bounds.left + 2, area.bottom + 2, bounds.right - 2, bounds.bottom - 2};
    const std::string text = Caption ? Caption(cell) : std::string();
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &caption,
              DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void TThumbnailGrid::Paint(HDC dc, const RECT& area)
{
    FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ oldFont = SelectObject(dc, form_->Font());
    SetBkMode(dc, TRANSPARENT);
    const auto [first, last] = InView();
    for (std::size_t cell = first; cell < last; ++cell) {
        const RECT bounds = CellBounds(cell);
        RECT common;
        // Only the cells the area touches: a picture that arrives redraws its own cell.
        if (IntersectRect(&common, &bounds, &area))
            PaintCell(dc, cell, bounds);
    }
    SelectObject(dc, oldFont);
}

LRESULT TThumbnailGrid::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(handle_, &paint);
        RECT client;
        GetClientRect(handle_, &client);
        // Drawn aside, then shown at once: no flicker as pictures arrive.
        {
            // As large as the client area, so that the cells keep their coordinates, and at least
            // one pixel when the window has no area. The inner block frees it before EndPaint.
            const BufferDc buffer(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
            const RECT& area = paint.rcPaint;
            Paint(buffer.Get(), area);
            // Only the invalid part is copied, as the rest of the buffer was never drawn.
            BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, buffer.Get(), area.left,
                   area.top, SRCCOPY);
        }
        EndPaint(handle_, &paint);
        return 0;
    }
    // Reported as erased, since Paint fills the background itself.
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        // A new width changes the columns and so the row count, while ScrollToRow returns early if
        // the top row holds. The bar, the redraw and the notice are therefore done here too.
        UpdateScrollBar();
        ScrollToRow(top_);
        Refresh();
        if (OnViewChange)
            OnViewChange();
        return 0;
    case WM_VSCROLL:
        OnScroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        // A delta of 240 is two notches and so two line requests.
        for (int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA; notches != 0; notches += notches > 0 ? -1 : 1)
            OnScroll(notches > 0 ? SB_LINEUP : SB_LINEDOWN);
        return 0;
    case WM_LBUTTONDOWN:
        ::SetFocus(handle_);
        UserChooses(CellAt({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}));
        return 0;
    case WM_LBUTTONDBLCLK:
        if (CellAt({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}) < count_ && OnActivate)
            OnActivate();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The colour of the chosen cell depends on the focus.
        Refresh();
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        const auto columns = static_cast<std::size_t>(Columns());
        const std::size_t page = columns * static_cast<std::size_t>(RowsInView());
        // With none chosen the keys count from cell 0, so Right goes to cell 1.
        const std::size_t at = chosen_ < count_ ? chosen_ : 0;
        switch (wParam) {
        case VK_LEFT:
            UserChooses(at > 0 ? at - 1 : 0);
            return 0;
        case VK_RIGHT:
            UserChooses(std::min(at + 1, count_ - 1));
            return 0;
        case VK_UP:
            UserChooses(at >= columns ? at - columns : at);
            return 0;
        case VK_DOWN:
            // Stays when no cell lies straight below: with 10 cells in 3 columns, Down from 7
            // would be 10, so 7 stays, though cell 9 is in the next row.
            UserChooses(at + columns < count_ ? at + columns : at);
            return 0;
        case VK_PRIOR:
            UserChooses(at > page ? at - page : 0);
            return 0;
        case VK_NEXT:
            UserChooses(count_ == 0 ? 0 : std::min(at + page, count_ - 1));
            return 0;
        case VK_HOME:
            UserChooses(0);
            return 0;
        case VK_END:
            UserChooses(count_ == 0 ? 0 : count_ - 1);
            return 0;
        case VK_RETURN:
            if (chosen_ < count_ && OnActivate)
                OnActivate();
            return 0;
        default:
            break;
        }
        break;
    }
    default:
        if (message == kWakeMessage) {
            if (OnWake)
                OnWake();
            return 0;
        }
        break;
    }
    return TControl::HandleMessage(message, wParam, lParam);
}

}  // namespace toolkit
