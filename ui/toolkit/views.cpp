/*
 * Wraps the standard tree, list, edit, progress and check box controls, and draws a hex view, a
 * zoomable image view and a splitter itself. Wrapped controls report through OnNotify and
 * OnCommand, which translate notifications into the owner's callbacks; the others take window
 * messages in HandleMessage. The list and the hex view hold no contents: they ask a callback for
 * the rows or bytes about to be shown. Positions pass through ScrollTo or MoveBy, which keep them
 * within the contents, so a change of size or zoom calls these again.
 */
#include "views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "application.h"
#include "line_scroll.h"

namespace toolkit {

namespace {

constexpr const char* kHexViewClass = "THexView";
// The code a list posts to itself through its form once the selection has
// settled: selecting a million rows tells of each one.
constexpr int kSelectionSettled = 0x7001;

// A list's drawing held while many rows change, then drawn once: some systems
// change the rows one by one, and a row drawn at each change makes a million
// rows take minutes. A hidden list draws nothing anyway and is left alone:
// drawing turned back on would mark it visible.
class HeldDrawing {
public:
    // Whether drawing was held is settled once here and kept in list_, so the destructor turns
    // back on only what this object turned off.
    explicit HeldDrawing(HWND list) : list_(IsWindowVisible(list) ? list : nullptr)
    {
        if (list_ != nullptr)
            SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
    }
    ~HeldDrawing()
    {
        if (list_ == nullptr)
            return;
        // Turning drawing on does not by itself repaint what changed meanwhile, hence the
        // invalidation after it.
        SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list_, nullptr, FALSE);
    }
    HeldDrawing(const HeldDrawing&) = delete;
    HeldDrawing& operator=(const HeldDrawing&) = delete;

private:
    HWND list_;
};

}  // namespace

// ---- TTreeView

TTreeView::TTreeView(TForm& form, const Bounds& bounds)
{
    // TVS_SHOWSELALWAYS keeps the selected item marked while the focus is elsewhere; CustomDraw
    // then chooses its colours.
    Create(form, WC_TREEVIEWA, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP,
           WS_EX_CLIENTEDGE, bounds);
}

void TTreeView::Clear() { SendMessageA(handle_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); }

// A null parent adds at the top level, and items keep the order they are added in. data comes back
// through Data, OnExpanding, OnBeginDrag and OnSelect. With hasChildren the item shows a button
// while it is still empty, so its children can be added when OnExpanding runs.
HTREEITEM TTreeView::Add(HTREEITEM parent, const std::string& text, LPARAM data, bool hasChildren)
{
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent == nullptr ? TVI_ROOT : parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text.c_str());
    insert.item.lParam = data;
    // Told only when so: an item told it has none would keep no button
    // when children are added later.
    if (hasChildren) {
        insert.item.mask |= TVIF_CHILDREN;
        insert.item.cChildren = 1;
    }
    return reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void TTreeView::Expand(HTREEITEM item) { SendMessageA(handle_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)); }

// A change of selection makes the control send TVN_SELCHANGED, so OnSelect runs before this
// returns, just as for a click.
void TTreeView::Select(HTREEITEM item)
{
    SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SendMessageA(handle_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
}

HTREEITEM TTreeView::Selected() const
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

HTREEITEM TTreeView::Parent(HTREEITEM item) const
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
}

// The query starts zeroed, so an item the control does not know gives 0.
LPARAM TTreeView::Data(HTREEITEM item) const
{
    TVITEMA query{};
    query.mask = TVIF_PARAM | TVIF_HANDLE;
    query.hItem = item;
    SendMessageA(handle_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query));
    return query.lParam;
}

// Runs in two steps: the answer to the first stage asks for a notice per item, and without it the
// item stage would never come. With the focus on the tree the usual colours stay.
LRESULT TTreeView::CustomDraw(NMTVCUSTOMDRAW& draw) const
{
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT || GetFocus() == handle_)
        return CDRF_DODEFAULT;
    const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    const LRESULT state = SendMessageA(handle_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_SELECTED);
    if ((state & TVIS_SELECTED) != 0) {
        // The button face the control takes by itself is all but white.
        draw.clrText = GetSysColor(COLOR_BTNTEXT);
        draw.clrTextBk = GetSysColor(COLOR_BTNSHADOW);
    }
    // The default drawing goes on, with the colours just written into the structure.
    return CDRF_DODEFAULT;
}

bool TTreeView::OnNotify(const NMHDR& header, LRESULT& result)
{
    if (header.code == NM_CUSTOMDRAW) {
        // CustomDraw writes its colours back into the control's own structure, so the const has to
        // go.
        result = CustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
        return true;
    }
    if (header.code == TVN_ITEMEXPANDINGA) {
        const auto& change = reinterpret_cast<const NMTREEVIEWA&>(header);
        // Collapsing sends the same notice and is left out by the action test. The callback runs
        // before the item opens, so children it adds appear at once.
        if ((change.action & TVE_EXPAND) != 0 && OnExpanding)
            OnExpanding(change.itemNew.hItem, change.itemNew.lParam);
        // FALSE lets the expansion go ahead; TRUE would forbid it.
        result = FALSE;
        return true;
    }
    if (header.code == TVN_BEGINDRAGA) {
        const auto& drag = reinterpret_cast<const NMTREEVIEWA&>(header);
        if (OnBeginDrag)
            OnBeginDrag(drag.itemNew.hItem, drag.itemNew.lParam);
        result = 0;
        return true;
    }
    if (header.code != TVN_SELCHANGEDA)
        return false;
    if (OnSelect)
        OnSelect(reinterpret_cast<const NMTREEVIEWA&>(header).itemNew.lParam);
    result = 0;
    return true;
}

// ---- TVirtualList

TVirtualList::TVirtualList(TForm& form, const Bounds& bounds, std::initializer_list<ListColumn> columns)
{
    // With LVS_OWNERDATA the control stores no rows: it knows their number and asks for each
    // cell's text through LVN_GETDISPINFO as it draws.
    Create(form, WC_LISTVIEWA, LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP, WS_EX_CLIENTEDGE, bounds);
    SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP,
                 LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    AddListColumns(handle_, columns);
}

// FocusedRow gives the count when no row has the focus, so "less than the count" means that one
// has. The old selection is cleared while the old rows still stand; then the count, the record of
// selected rows and the control are set to the new number, and the list goes back to its first
// row.
void TVirtualList::SetCount(std::size_t count)
{
    // The rows that were selected are other entries now, or none.
    const bool hadSelection = SelectedCount() > 0 || FocusedRow() < count_;
    if (hadSelection)
        SetEveryRow(0, LVIS_SELECTED | LVIS_FOCUSED);
    count_ = count;
    selected_.assign(count, false);
    selectedCount_ = 0;
    // The flag keeps the control from redrawing by itself; the one invalidation below covers the
    // whole list.
    SendMessageA(handle_, LVM_SETITEMCOUNT, count, LVSICF_NOINVALIDATEALL);
    SendMessageA(handle_, LVM_ENSUREVISIBLE, 0, FALSE);
    InvalidateRect(handle_, nullptr, TRUE);
    if (OnCountChange)
        OnCountChange();
    // With nothing selected before, nothing changed: no notice, which would
    // redraw what shows the selection once more for each new set of rows.
    if (hadSelection && OnSelectionChange)
        OnSelectionChange();
}

void TVirtualList::Refresh() { InvalidateRect(handle_, nullptr, FALSE); }

int TVirtualList::ColumnWidth(int column) const
{
    return static_cast<int>(SendMessageA(handle_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

void TVirtualList::SetColumnWidth(int column, int width)
{
    SendMessageA(handle_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
}

// The device context is made at the first call and kept with the list's font selected, since
// fitting one path measures several texts.
int TVirtualList::TextWidth(const std::string& text)
{
    if (!measure_) {
        measure_.reset(CreateCompatibleDC(nullptr));
        SelectObject(measure_.get(), reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)));
    }
    SIZE size{};
    GetTextExtentPoint32A(measure_.get(), text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
}

// Shortens the text in the path column from the front, so the file name at its end stays readable:
// "..." and the longest tail that fits. Text in other columns is left as it is.
std::string TVirtualList::Fitted(std::string cell, int column)
{
    if (column != pathColumn_ || cell.empty())
        return cell;
    // The margins the control keeps on either side of a cell's text.
    const int room = ColumnWidth(column) - 12;
    if (TextWidth(cell) <= room)
        return cell;
    // Cut only where a character starts: a double-byte character stays whole.
    std::vector<std::size_t> starts;
    for (const char* at = cell.c_str(); *at != '\0'; at = CharNextA(at))
        starts.push_back(static_cast<std::size_t>(at - cell.c_str()));
    // A binary search for the fewest characters to drop. It starts at 1 because the whole text is
    // known not to fit. With 8 characters, where dropping 3 is just enough, it tries 4 (fits), 2
    // (too wide) and 3 (fits), and stops. If no tail fits, the last character is kept after the
    // dots.
    std::size_t kept = starts.size() - 1;
    std::size_t cut = 1;
    while (cut < kept) {
        const std::size_t middle = (cut + kept) / 2;
        if (TextWidth("..." + cell.substr(starts[middle])) <= room)
            kept = middle;
        else
            cut = middle + 1;
    }
    return "..." + cell.substr(starts[kept]);
}

// Gives the rows in ascending order. selected_ is a copy of the control's selection built from its
// notices, and it is used as long as its count agrees with the control's; that saves a message per
// row. When the counts differ, the control is asked and the copy made anew.
std::vector<std::size_t> TVirtualList::SelectedRows() const
{
    std::vector<std::size_t> rows;
    if (selectedCount_ == SelectedCount()) {
        rows.reserve(selectedCount_);
        // Stops at the last selected row instead of running through all rows.
        for (std::size_t row = 0; row < selected_.size() && rows.size() < selectedCount_; ++row)
            if (selected_[row])
                rows.push_back(row);
        return rows;
    }
    // Told otherwise than the control has it: asked row by row, and kept so from now on.
    for (LRESULT row = -1; (row = SendMessageA(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED)) >= 0;)
        rows.push_back(static_cast<std::size_t>(row));
    selected_.assign(count_, false);
    for (const std::size_t row : rows)
        if (row < selected_.size())
            selected_[row] = true;
    selectedCount_ = rows.size();
    return rows;
}

// Both ends are included. The count moves only for rows whose state really changes, so a repeated
// notice does no harm: selecting rows 2 to 5 when 3 is already selected adds 3, not 4.
void TVirtualList::MarkSelected(std::size_t first, std::size_t last, bool selected)
{
    for (std::size_t row = first; row <= last && row < selected_.size(); ++row)
        if (selected_[row] != selected) {
            selected_[row] = selected;
            selectedCount_ = selected ? selectedCount_ + 1 : selectedCount_ - 1;
        }
}

// A row of -1 stands for every row, whose old state is not always told.
// Otherwise only a change of the selected state counts: a change of the
// focus alone tells nothing of it.
void TVirtualList::TakeStateChange(int first, int last, UINT oldState, UINT newState)
{
    // With no rows, size() - 1 below would wrap.
    if (selected_.empty())
        return;
    // LVIS_FOCUSED is 1 and LVIS_SELECTED 2. Going from 1 to 3 differs in bit 2 and counts as
    // selected; going from 0 to 1 differs only in the focus and is passed over.
    const bool selected = (newState & LVIS_SELECTED) != 0;
    if (first < 0)
        MarkSelected(0, selected_.size() - 1, selected);
    else if (((oldState ^ newState) & LVIS_SELECTED) != 0)
        MarkSelected(static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, last)), selected);
}

// Asked of the control each time; SelectedRows measures its own copy against this number.
std::size_t TVirtualList::SelectedCount() const
{
    return static_cast<std::size_t>(SendMessageA(handle_, LVM_GETSELECTEDCOUNT, 0, 0));
}

// Starting from -1 searches from the first row. The count is returned when no row has the focus,
// so compare the result with the count before using it as a row.
std::size_t TVirtualList::FocusedRow() const
{
    const LRESULT row = SendMessageA(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    return row < 0 ? count_ : static_cast<std::size_t>(row);
}

// Index -1 addresses all rows in one message. mask names the state bits to change and state gives
// their new values: SelectAll passes the selected bit in both and leaves the focus alone, while a
// state of 0 clears the bits in the mask.
void TVirtualList::SetEveryRow(UINT state, UINT mask)
{
    LVITEMA every{};
    every.stateMask = mask;
    every.state = state;
    const HeldDrawing held(handle_);
    SendMessageA(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&every));
}

// The other rows are cleared first, because setting the state of one row leaves the rest as they
// were.
void TVirtualList::SelectOnly(std::size_t row)
{
    SetEveryRow(0, LVIS_SELECTED | LVIS_FOCUSED);
    LVITEMA chosen{};
    chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(handle_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&chosen));
    SendMessageA(handle_, LVM_ENSUREVISIBLE, row, FALSE);
}

void TVirtualList::SelectAll() { SetEveryRow(LVIS_SELECTED, LVIS_SELECTED); }

// Adds to the present selection without clearing it. The first row given also takes the focus; for
// the others the focus bit is left out of the mask, so they do not disturb it. An empty list
// changes nothing.
void TVirtualList::SelectRows(const std::vector<std::size_t>& rows)
{
    const HeldDrawing held(handle_);
    for (const std::size_t row : rows) {
        LVITEMA chosen{};
        chosen.stateMask = LVIS_SELECTED | (row == rows.front() ? LVIS_FOCUSED : 0);
        chosen.state = chosen.stateMask;
        SendMessageA(handle_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&chosen));
    }
}

// Moves the focus and scrolls to the row without touching the selection; a row out of range is
// ignored.
void TVirtualList::FocusRow(std::size_t row)
{
    if (row >= count_)
        return;
    LVITEMA focus{};
    focus.stateMask = LVIS_FOCUSED;
    focus.state = LVIS_FOCUSED;
    SendMessageA(handle_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&focus));
    SendMessageA(handle_, LVM_ENSUREVISIBLE, row, FALSE);
}

// Marks one column and clears the arrow of the others, so a column number outside the header just
// removes the mark.
void TVirtualList::SetSortMark(int column, bool ascending)
{
    const HWND header = reinterpret_cast<HWND>(SendMessageA(handle_, LVM_GETHEADER, 0, 0));
    const int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        HDITEMA item{};
        item.mask = HDI_FORMAT;
        // The format is read first because writing it replaces the whole value; otherwise the
        // column's alignment would be lost.
        SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column)
            item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

bool TVirtualList::OnCommand(int code)
{
    if (code != kSelectionSettled)
        return false;
    // Cleared before the callback, so that a selection changed by the handler itself posts a new
    // notice.
    settling_ = false;
    if (OnSelectionChange)
        OnSelectionChange();
    return true;
}

bool TVirtualList::OnNotify(const NMHDR& header, LRESULT& result)
{
    result = 0;
    switch (header.code) {
    case LVN_GETDISPINFOA: {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(const_cast<NMHDR*>(&header))->item;
        // The control supplies the buffer and its size. Rows beyond the count get no text, and the
        // copy below cuts long text to fit, with room for the closing zero.
        if ((item.mask & LVIF_TEXT) != 0 && item.cchTextMax > 0 && item.iItem >= 0 &&
            static_cast<std::size_t>(item.iItem) < count_ && CellText) {
            const std::string cell = Fitted(CellText(static_cast<std::size_t>(item.iItem), item.iSubItem), item.iSubItem);
            lstrcpynA(item.pszText, cell.c_str(), item.cchTextMax);
        }
        return true;
    }
    case LVN_COLUMNCLICK:
        if (OnColumnClick)
            OnColumnClick(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        return true;
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED:
        // The control tells of a change either for a range of rows at once or for a single item,
        // with -1 for all of them. Both go into the record of selected rows; single notices that
        // do not concern the state are skipped.
        if (header.code == LVN_ODSTATECHANGED) {
            const auto& change = reinterpret_cast<const NMLVODSTATECHANGE&>(header);
            TakeStateChange(change.iFrom, change.iTo, change.uOldState, change.uNewState);
        } else if (const auto& change = reinterpret_cast<const NMLISTVIEW&>(header); (change.uChanged & LVIF_STATE) != 0) {
            TakeStateChange(change.iItem, change.iItem, change.uOldState, change.uNewState);
        }
        // Only the first change of a burst posts the notice: a thousand rows selected one by one
        // lead to one OnSelectionChange, once the posted message reaches OnCommand. If posting
        // fails, settling_ stays false and the next change tries again.
        if (!settling_ && (header.code == LVN_ODSTATECHANGED ||
                           (reinterpret_cast<const NMLISTVIEW&>(header).uChanged & LVIF_STATE) != 0))
            settling_ = PostMessageA(form_->Handle(), WM_COMMAND, MAKEWPARAM(id_, kSelectionSettled),
                                     reinterpret_cast<LPARAM>(handle_)) != FALSE;
        return true;
    case NM_DBLCLK:
    case NM_RETURN:
        if (OnActivate)
            OnActivate();
        return true;
    case LVN_BEGINDRAG:
        if (OnBeginDrag)
            OnBeginDrag();
        return true;
    default:
        return false;
    }
}

// ---- TTextView

TTextView::TTextView(TForm& form, const Bounds& bounds)
{
    // The selection stays shown while the focus is elsewhere: what Find
    // found is marked while the search box keeps the focus.
    Create(form, "EDIT",
           ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
           WS_EX_CLIENTEDGE, bounds, true, true);
    // Past the 32 KiB an edit box takes by default.
    SendMessageW(handle_, EM_SETLIMITTEXT, 0, 0);
}

namespace {

// Lone line feeds end lines too, and zero characters show as blanks.
template <typename Text>
Text WithLineEnds(const Text& text)
{
    // Works on single-byte and UTF-16 text alike. "a\nb\r\nc" becomes "a\r\nb\r\nc": a line feed
    // that already has its carriage return gets no second one.
    Text shown;
    // Room for one added character in 16; text with more line breaks merely grows the string
    // again.
    shown.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = text[i];
        if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
            shown += '\r';
        // A zero character would end the text early, as the window takes it as a zero-terminated
        // string.
        shown += c == 0 ? ' ' : c;
    }
    return shown;
}

}  // namespace

void TTextView::SetContent(const std::string& text)
{
    const std::string shown = WithLineEnds(text);
    // The window keeps UTF-16: the code page's text converted as the A
    // functions would convert it.
    std::wstring wide(shown.size(), L'\0');
    // A character of the code page takes one or more bytes, so the byte count is room enough, and
    // the string is then cut to the units written: one single-byte and one double-byte character
    // are 3 bytes but 2 units. Empty text converts to 0 units and clears the view.
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, shown.data(), static_cast<int>(shown.size()), wide.data(), static_cast<int>(wide.size()))));
    SetWindowTextW(handle_, wide.c_str());
}

void TTextView::SetUnicodeContent(const std::u16string& text)
{
    const std::u16string shown = WithLineEnds(text);
    // Copied unit by unit, wchar_t being 16 bits on Windows, so surrogate pairs come through
    // unchanged.
    SetWindowTextW(handle_, std::wstring(shown.begin(), shown.end()).c_str());
}

// ---- THexView

THexView::THexView(TForm& form, const Bounds& bounds)
{
    WNDCLASSEXA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.hInstance = Application.Instance();
    windowClass.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kHexViewClass;
    RegisterWindowClass(windowClass);
    Create(form, kHexViewClass, WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, bounds, false);
    // The font's size is measured once here. With a fixed-width font the average width is the
    // width of each character, and PaintMark relies on this to find its columns.
    const HDC dc = GetDC(handle_);
    const HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    // At least 1, since the client area is divided by both.
    lineHeight_ = std::max<int>(1, metrics.tmHeight);
    charWidth_ = std::max<int>(1, metrics.tmAveCharWidth);
}

void THexView::FitLineToWidth()
{
    RECT client;
    GetClientRect(handle_, &client);
    // "00000000  " + three characters and one character per byte + one blank.
    const unsigned fits = (client.right - client.left) / charWidth_ >= 10 + 16 * 4 + 1 ? 16 : 8;
    if (fits == perLine_)
        return;
    // The byte at the top stays in view.
    top_ = top_ * perLine_ / fits;
    // Set after the top line, whose conversion needs the old number.
    perLine_ = fits;
}

// Nothing is read here: the reader is kept and called from Paint, so whatever it refers to must
// last until other data is set. The mark and the scroll position of the old data are dropped.
void THexView::SetData(std::uint64_t size, Reader reader)
{
    size_ = size;
    reader_ = std::move(reader);
    top_ = 0;
    markOffset_ = markLength_ = 0;
    UpdateScrollBar();
    InvalidateRect(handle_, nullptr, TRUE);
}

int THexView::LinesInView() const
{
    RECT client;
    GetClientRect(handle_, &client);
    return std::max<int>(1, (client.bottom - client.top) / lineHeight_);
}

void THexView::ScrollTo(std::uint64_t line)
{
    const std::uint64_t lines = LineCount();
    const auto inView = static_cast<std::uint64_t>(LinesInView());
    const std::uint64_t last = lines > inView ? lines - inView : 0;
    top_ = std::min(line, last);
    UpdateScrollBar();
    InvalidateRect(handle_, nullptr, TRUE);
}

void THexView::Mark(std::uint64_t offset, std::uint64_t length)
{
    markOffset_ = offset;
    markLength_ = length;
    const std::uint64_t line = offset / perLine_;
    const auto inView = static_cast<std::uint64_t>(LinesInView());
    if (line < top_ || line >= top_ + inView)
        ScrollTo(line > inView / 2 ? line - inView / 2 : 0);
    // Needed when nothing scrolled, as the marked bytes have changed all the same.
    InvalidateRect(handle_, nullptr, TRUE);
}

void THexView::UpdateScrollBar() { SetLineScrollBar(handle_, LineCount(), LinesInView(), top_); }

// The scroll bar, the wheel and the keys all end here. The line asked for may lie past the end,
// and ScrollTo holds it back.
void THexView::OnScroll(int request)
{
    if (const auto line = ScrolledLine(handle_, request, top_, static_cast<std::uint64_t>(LinesInView()), LineCount()))
        ScrollTo(*line);
}

void THexView::Paint(HDC dc, const RECT& client)
{
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // One more than the whole lines, for the line cut by the bottom edge.
    const int lines = LinesInView() + 1;
    const int perLine = static_cast<int>(perLine_);
    std::vector<char> bytes(static_cast<std::size_t>(lines) * perLine_);
    const std::uint64_t start = top_ * perLine_;
    std::size_t got = 0;
    // Asks for no more than is left: of 100 bytes, a view starting at 96 requests 4. The reader
    // may return fewer, and only the bytes it returned are drawn.
    if (reader_ && start < size_)
        got = reader_(start, bytes.data(), static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size_ - start)));
    for (int line = 0; line * perLine < static_cast<int>(got); ++line) {
        char text[96];
        // Eight digits and two blanks make the 10 characters that PaintMark counts before the
        // first byte. With 16 bytes the text takes 10 + 48 = 58 characters of the buffer.
        int at = std::snprintf(text, sizeof(text), "%08llX  ", static_cast<unsigned long long>(start + line * perLine));
        std::string chars;
        for (int i = 0; i < perLine; ++i) {
            const std::size_t index = static_cast<std::size_t>(line * perLine + i);
            if (index < got) {
                const auto byte = static_cast<unsigned char>(bytes[index]);
                at += std::snprintf(text + at, sizeof(text) - at, "%02X ", byte);
                // Only printable ASCII is shown as it is, so each byte takes exactly one column.
                chars += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
            } else {
                // Blanks in place of missing bytes keep the characters of a short last line in
                // their column.
                at += std::snprintf(text + at, sizeof(text) - at, "   ");
            }
        }
        const std::string shown = std::string(text, static_cast<std::size_t>(at)) + " " + chars;
        TextOutA(dc, 2, line * lineHeight_, shown.c_str(), static_cast<int>(shown.size()));
        // With 20 bytes read at 16 a line, the second line has 20 - 16 = 4.
        const std::size_t lineBytes = std::min<std::size_t>(perLine_, got - static_cast<std::size_t>(line * perLine));
        PaintMark(dc, start + static_cast<std::uint64_t>(line) * perLine_, lineBytes, line, shown.c_str());
    }
    SelectObject(dc, old);
}

// Draws the marked bytes of one line again over the text already there. A mark across lines is
// painted in parts: offset 30 with length 4 covers bytes 14 and 15 of the line at 16, and bytes 0
// and 1 of the line at 32.
void THexView::PaintMark(HDC dc, std::uint64_t lineStart, std::size_t lineBytes, int line, const char* lineText)
{
    // Only bytes the line shows: a reader may give fewer than the size said.
    const std::uint64_t lineEnd = lineStart + lineBytes;
    const std::uint64_t markEnd = markOffset_ + markLength_;
    if (markLength_ == 0 || markEnd <= lineStart || markOffset_ >= lineEnd)
        return;
    // The highlight colour behind the text appears only with an opaque background.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    // The byte's two digits and its character, each where the line put them.
    for (std::uint64_t offset = std::max(markOffset_, lineStart); offset < std::min(markEnd, lineEnd); ++offset) {
        const int i = static_cast<int>(offset - lineStart);
        // The layout Paint wrote, in characters: for byte 2 of 16 the digits are at 10 + 6 = 16
        // and the character at 10 + 48 + 1 + 2 = 61.
        const int hexColumn = 10 + 3 * i;
        const int charColumn = 10 + 3 * static_cast<int>(perLine_) + 1 + i;
        TextOutA(dc, 2 + hexColumn * charWidth_, line * lineHeight_, lineText + hexColumn, 2);
        TextOutA(dc, 2 + charColumn * charWidth_, line * lineHeight_, lineText + charColumn, 1);
    }
    // Put back for the next line, which Paint draws with the same device context.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
}

LRESULT THexView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(handle_, &paint);
        RECT client;
        GetClientRect(handle_, &client);
        Paint(dc, client);
        EndPaint(handle_, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        // First the bytes per line, then the scroll: the line numbers ScrollTo works with depend
        // on them.
        FitLineToWidth();
        ScrollTo(top_);
        return 0;
    case WM_VSCROLL:
        OnScroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        // Three lines a notch; the division comes first, so less than a whole notch moves nothing.
        for (int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3; notches != 0; notches += notches > 0 ? -1 : 1)
            OnScroll(notches > 0 ? SB_LINEUP : SB_LINEDOWN);
        return 0;
    case WM_LBUTTONDOWN:
        ::SetFocus(handle_);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        // The keys are turned into scroll bar requests, so they follow the same rules as the bar.
        const struct {
            WPARAM key;
            int request;
        } keys[] = {{VK_UP, SB_LINEUP}, {VK_DOWN, SB_LINEDOWN}, {VK_PRIOR, SB_PAGEUP},
                    {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},      {VK_END, SB_BOTTOM}};
        for (const auto& key : keys)
            if (key.key == wParam) {
                OnScroll(key.request);
                return 0;
            }
        break;
    }
    default:
        break;
    }
    return TControl::HandleMessage(message, wParam, lParam);
}

// ---- TImageView

namespace {

// The zooms stepped through, either side of 100%.
constexpr double kZoomSteps[] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1,
                                 1.5,      2,        3,        4,        6,        8,        12,       16, 32};
// How far an arrow key moves the picture, in screen pixels.
constexpr int kArrowStep = 32;

}  // namespace

TImageView::TImageView(TForm& form, const Bounds& bounds)
{
    CreateGraphic(form, bounds);
    // Reached by Tab, for its zoom keys.
    SetWindowLongPtrA(handle_, GWL_STYLE, GetWindowLongPtrA(handle_, GWL_STYLE) | WS_TABSTOP);
}

// Expects width * height pixels of 4 bytes, the top row first, with no gaps between rows, in the
// blue, green, red order of a 32-bit bitmap. They are copied, so the caller may free them
// afterwards. keepZoom keeps the zoom for a picture that replaces another, but the scroll goes
// back to the corner either way.
void TImageView::SetPixels(int width, int height, const std::uint8_t* pixels, bool keepZoom)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height is how a bitmap says that its first row is the top one.
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bitmap owns the memory that bits points to. If it cannot be made, nothing is copied and
    // Paint draws nothing.
    bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bitmap_ != nullptr)
        std::copy(pixels, pixels + std::size_t(width) * height * 4, static_cast<std::uint8_t*>(bits));
    width_ = width;
    height_ = height;
    if (!keepZoom)
        fit_ = true;
    scrollX_ = scrollY_ = 0;
    InvalidateRect(handle_, nullptr, TRUE);
}

void TImageView::Clear()
{
    bitmap_.reset();
    InvalidateRect(handle_, nullptr, TRUE);
}

SIZE TImageView::Area() const
{
    RECT client;
    GetClientRect(handle_, &client);
    return {client.right - client.left, client.bottom - client.top};
}

// The zoom in effect: the one set, or while fitting the smaller of the two ratios. A picture of
// 2000 by 1000 in a view of 800 by 600 gives min(0.4, 0.6) = 0.4.
double TImageView::ShownScale() const
{
    if (!fit_ || width_ <= 0 || height_ <= 0)
        return scale_;
    const SIZE area = Area();
    // A view with no room yet (never placed) fits nothing: as at 100%.
    if (area.cx <= 0 || area.cy <= 0)
        return 1;
    // Never enlarged to fit: a small sprite shows at its own size.
    return std::min(1.0, std::min(double(area.cx) / width_, double(area.cy) / height_));
}

// Keeps the point at the middle of the view in place. In a view 400 wide, scrolled by 100 at 100%,
// the middle is picture pixel 300; at 200% it lies at 600, so the scroll becomes 600 - 200 = 400.
void TImageView::ZoomTo(double scale)
{
    const SIZE area = Area();
    // Read before fit_ is cleared, since while fitting the old zoom comes from the view's size and
    // not from scale_.
    const double old = ShownScale();
    // The picture's point at the middle of the view, in picture pixels.
    const double middleX = (std::max(0.0, scrollX_) + area.cx / 2.0) / old;
    const double middleY = (std::max(0.0, scrollY_) + area.cy / 2.0) / old;
    fit_ = false;
    scale_ = scale;
    scrollX_ = middleX * scale - area.cx / 2.0;
    scrollY_ = middleY * scale - area.cy / 2.0;
    // A move by nothing brings the new scroll within the picture's edges and redraws.
    MoveBy(0, 0);
    if (OnZoom)
        OnZoom();
}

void TImageView::Fit()
{
    fit_ = true;
    scrollX_ = scrollY_ = 0;
    InvalidateRect(handle_, nullptr, TRUE);
    if (OnZoom)
        OnZoom();
}

void TImageView::ActualSize() { ZoomTo(1); }

// Goes to the next step above the zoom shown, which while fitting may lie between steps: 0.4 goes
// to 0.5. The small factor keeps a rounding difference from finding the present step again. At the
// largest step nothing happens.
void TImageView::ZoomIn()
{
    const double now = ShownScale();
    for (const double step : kZoomSteps)
        if (step > now * 1.001) {
            ZoomTo(step);
            return;
        }
}

// The same from the other end: 0.4 goes to 1/3, and below the smallest step there is nothing to go
// to.
void TImageView::ZoomOut()
{
    const double now = ShownScale();
    for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step)
        if (*step < now * 0.999) {
            ZoomTo(*step);
            return;
        }
}

// A positive dx shows more of the right side. With a picture 1000 wide at 200% in a view of 400,
// the scroll runs from 0 to 1600. On an axis where the picture fits it is held at 0, which leaves
// the centring to Paint.
void TImageView::MoveBy(int dx, int dy)
{
    const SIZE area = Area();
    const double scale = ShownScale();
    // Only a picture larger than the view moves, and never past its edges.
    const double maxX = std::max(0.0, width_ * scale - area.cx);
    const double maxY = std::max(0.0, height_ * scale - area.cy);
    scrollX_ = std::clamp(scrollX_ + dx, 0.0, maxX);
    scrollY_ = std::clamp(scrollY_ + dy, 0.0, maxY);
    InvalidateRect(handle_, nullptr, TRUE);
}

void TImageView::Paint(HDC dc, const RECT& client)
{
    if (bitmap_ == nullptr || width_ <= 0 || height_ <= 0)
        return;
    const int areaWidth = client.right - client.left;
    const int areaHeight = client.bottom - client.top;
    const double scale = ShownScale();
    // A thin picture zoomed far out still takes one pixel.
    const double shownWidth = std::max(1.0, width_ * scale);
    const double shownHeight = std::max(1.0, height_ * scale);
    // Centred where it is smaller than the view, else moved by the scroll.
    const double left = shownWidth <= areaWidth ? (areaWidth - shownWidth) / 2 : -scrollX_;
    const double top = shownHeight <= areaHeight ? (areaHeight - shownHeight) / 2 : -scrollY_;
    // Only the part in view is stretched: a picture zoomed far would
    // otherwise be scaled whole at every paint.
    const double fromX = std::max(0.0, -left / scale);
    const double fromY = std::max(0.0, -top / scale);
    const double toX = std::min<double>(width_, (areaWidth - left) / scale);
    const double toY = std::min<double>(height_, (areaHeight - top) / scale);
    // Rounded outward, down here and up for the far edge, so pixels cut by the view's edge are
    // drawn too. Example: 1000 pixels wide at 200%, scrolled by 100 in a view of 400 gives left
    // -100, source pixels 50 to 250, drawn from 0 and 400 wide.
    const int sourceX = static_cast<int>(fromX);
    const int sourceY = static_cast<int>(fromY);
    const int sourceWidth = std::max(1, static_cast<int>(std::ceil(toX)) - sourceX);
    const int sourceHeight = std::max(1, static_cast<int>(std::ceil(toY)) - sourceY);
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source, bitmap_.get());
    // Enlarged, each pixel stays a sharp square, as a texture is inspected.
    SetStretchBltMode(dc, scale < 1 ? HALFTONE : COLORONCOLOR);
    // The HALFTONE mode requires the brush origin to be set after it is chosen.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, static_cast<int>(std::lround(left + sourceX * scale)), static_cast<int>(std::lround(top + sourceY * scale)),
               std::max(1, static_cast<int>(std::lround(sourceWidth * scale))),
               std::max(1, static_cast<int>(std::lround(sourceHeight * scale))), source, sourceX, sourceY, sourceWidth,
               sourceHeight, SRCCOPY);
    // The bitmap must be out of the device context before it can be deleted or selected elsewhere.
    SelectObject(source, old);
    DeleteDC(source);
}

// True means the key was used; for other keys HandleMessage goes on to the base class.
bool TImageView::KeyDown(WPARAM key)
{
    switch (key) {
    case VK_ADD:
    case VK_OEM_PLUS:
        ZoomIn();
        return true;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        ZoomOut();
        return true;
    case '0':
    case VK_NUMPAD0:
        Fit();
        return true;
    case '1':
    case VK_NUMPAD1:
        ActualSize();
        return true;
    case VK_LEFT:
        MoveBy(-kArrowStep, 0);
        return true;
    case VK_RIGHT:
        MoveBy(kArrowStep, 0);
        return true;
    case VK_UP:
        MoveBy(0, -kArrowStep);
        return true;
    case VK_DOWN:
        MoveBy(0, kArrowStep);
        return true;
    default:
        return false;
    }
}

LRESULT TImageView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (KeyDown(wParam))
            return 0;
        break;
    case WM_MOUSEWHEEL:
        // One zoom step per message, by its direction alone.
        if (bitmap_ != nullptr) {
            if (GET_WHEEL_DELTA_WPARAM(wParam) > 0)
                ZoomIn();
            else
                ZoomOut();
        }
        return 0;
    case WM_LBUTTONDOWN:
        ::SetFocus(handle_);
        // The place the picture is held at, in client coordinates; -1 in both means that no drag
        // is on.
        grip_ = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // With the capture, moves keep arriving when the pointer leaves the view.
        SetCapture(handle_);
        return 0;
    case WM_MOUSEMOVE:
        if (grip_.x >= 0 || grip_.y >= 0) {
            const POINT place{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // The picture follows the pointer: 10 pixels to the left raise the scroll by 10. The
            // grip then moves along, so each message adds only its own distance.
            MoveBy(grip_.x - place.x, grip_.y - place.y);
            grip_ = place;
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (grip_.x >= 0 || grip_.y >= 0) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this method;
            // that message then finds no drag to end.
            grip_ = {-1, -1};
            if (message == WM_LBUTTONUP)
                ReleaseCapture();
        }
        return 0;
    case WM_SIZE:
        // A new size changes how far the picture may scroll, and while fitting its zoom too.
        MoveBy(0, 0);
        break;
    default:
        break;
    }
    return TGraphicControl::HandleMessage(message, wParam, lParam);
}

// ---- TSplitter

TSplitter::TSplitter(TForm& form, const Bounds& bounds) { CreateGraphic(form, bounds); }

void TSplitter::Paint(HDC /*dc*/, const RECT& /*client*/) {}

LRESULT TSplitter::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETCURSOR:
        // Set here and answered with TRUE, which stops others from putting their own cursor in its
        // place.
        SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
        return TRUE;
    case WM_LBUTTONDOWN:
        // How far from the splitter's left edge it was taken; 0 or more also means that a drag is
        // on.
        grip_ = static_cast<short>(LOWORD(lParam));
        SetCapture(handle_);
        return 0;
    case WM_MOUSEMOVE:
        if (grip_ >= 0 && OnDrag) {
            // Taken to the parent's coordinates, because the splitter may move during the drag and
            // its own coordinates with it. Held at 3 with the pointer at 203 in the parent, OnDrag
            // gets 200, the new left edge.
            POINT place{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            MapWindowPoints(handle_, GetParent(handle_), &place, 1);
            OnDrag(place.x - grip_);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (grip_ >= 0) {
            // Cleared first, so that the WM_CAPTURECHANGED caused by ReleaseCapture does not call
            // OnDragEnd a second time. Losing the capture to another window ends the drag in the
            // same way.
            grip_ = -1;
            if (message == WM_LBUTTONUP)
                ReleaseCapture();
            if (OnDragEnd)
                OnDragEnd();
        }
        return 0;
    default:
        break;
    }
    return TGraphicControl::HandleMessage(message, wParam, lParam);
}

// ---- TProgressBar

TProgressBar::TProgressBar(TForm& form, const Bounds& bounds)
{
    Create(form, PROGRESS_CLASSA, 0, 0, bounds);
    // Positions are in thousandths: 250 fills a quarter of the bar.
    SendMessageA(handle_, PBM_SETRANGE32, 0, 1000);
}

// Ends the moving display that SetMoving started, if it is on, since a bar with the marquee style
// does not show a position.
void TProgressBar::SetPosition(int perMille)
{
    const LONG_PTR style = GetWindowLongPtrA(handle_, GWL_STYLE);
    if ((style & PBS_MARQUEE) != 0) {
        SendMessageA(handle_, PBM_SETMARQUEE, FALSE, 0);
        SetWindowLongPtrA(handle_, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
    }
    SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(perMille), 0);
}

void TProgressBar::SetMoving()
{
    // The style goes on first, as the control acts on PBM_SETMARQUEE only with it.
    SetWindowLongPtrA(handle_, GWL_STYLE, GetWindowLongPtrA(handle_, GWL_STYLE) | PBS_MARQUEE);
    SendMessageA(handle_, PBM_SETMARQUEE, TRUE, 0);
}

// ---- TCheckBox

TCheckBox::TCheckBox(TForm& form, const Bounds& bounds, const std::string& caption)
{
    // The box changes its own check mark before it reports the click, so OnClick can read the new
    // state with Checked.
    Create(form, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, bounds);
    SetText(caption);
}

bool TCheckBox::Checked() const { return SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked)
{
    // Setting the mark by message sends no BN_CLICKED, so OnClick runs only for the user's clicks.
    SendMessageA(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::OnCommand(int code)
{
    if (code != BN_CLICKED)
        return false;
    if (OnClick)
        OnClick();
    return true;
}

}  // namespace toolkit
