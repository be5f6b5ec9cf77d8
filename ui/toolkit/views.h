#pragma once

// The controls of a browsing window: a folder tree, a list that asks for the
// cells it shows (so a million rows cost the control nothing), a read-only
// text view and a hex view that reads only the lines it draws.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"

namespace toolkit {

class TTreeView : public TControl {
public:
    TTreeView(TForm& form, const Bounds& bounds);
    void Clear();
    // data identifies the item to the program; parent nullptr for a top item.
    // An item with hasChildren shows its button before any child is added:
    // OnExpanding adds them when it is first opened.
    HTREEITEM Add(HTREEITEM parent, const std::string& text, LPARAM data, bool hasChildren = false);
    void Expand(HTREEITEM item);
    void Select(HTREEITEM item);
    HTREEITEM Selected() const;
    HTREEITEM Parent(HTREEITEM item) const;
    LPARAM Data(HTREEITEM item) const;

    std::function<void(LPARAM data)> OnSelect;
    // An item about to show its children.
    std::function<void(HTREEITEM item, LPARAM data)> OnExpanding;
    // The mouse takes an item away with its left button.
    std::function<void(HTREEITEM item, LPARAM data)> OnBeginDrag;
    bool OnNotify(const NMHDR& header, LRESULT& result) override;

private:
    // The chosen item keeps a visible mark while another control has the focus.
    LRESULT CustomDraw(NMTVCUSTOMDRAW& draw) const;
};

// Report-style list whose cells come from CellText when drawn.
class TVirtualList : public TControl {
public:
    TVirtualList(TForm& form, const Bounds& bounds, std::initializer_list<ListColumn> columns);
    // Drops the selection (told by OnSelectionChange when there was one)
    // and scrolls to the top.
    void SetCount(std::size_t count);
    // Cells of this column too wide to show show their end, "..." before it:
    // the file part of a long path stays in view.
    void SetPathColumn(int column) { pathColumn_ = column; }
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    std::size_t Count() const { return count_; }
    // Repaints the rows in view, for cells that changed.
    void Refresh();
    std::vector<std::size_t> SelectedRows() const;
    std::size_t SelectedCount() const;
    // The focused row, or Count() when none.
    std::size_t FocusedRow() const;
    // Selects this row alone, focuses it and brings it into view.
    void SelectOnly(std::size_t row);
    void SelectAll();
    // Selects these rows besides those selected, and focuses the first.
    void SelectRows(const std::vector<std::size_t>& rows);
    // Gives the row the focus, the selection as it is, and brings it into view.
    void FocusRow(std::size_t row);
    // The arrow in a column's header that shows the order.
    void SetSortMark(int column, bool ascending);

    std::function<std::string(std::size_t row, int column)> CellText;
    std::function<void(int column)> OnColumnClick;
    Event OnSelectionChange;
    // Enter or a double click on a row.
    Event OnActivate;
    // The mouse takes the selected rows away with its left button.
    Event OnBeginDrag;
    // SetCount gave the list its rows anew.
    Event OnCountChange;
    bool OnNotify(const NMHDR& header, LRESULT& result) override;
    bool OnCommand(int code) override;

private:
    struct DcDeleter {
        void operator()(HDC dc) const { DeleteDC(dc); }
    };
    // The cell's text as it fits its column.
    std::string Fitted(std::string cell, int column);
    int TextWidth(const std::string& text);

    void SetEveryRow(UINT state, UINT mask);
    // Rows first to last (both included) told selected or not.
    void MarkSelected(std::size_t first, std::size_t last, bool selected);
    void TakeStateChange(int first, int last, UINT oldState, UINT newState);

    std::size_t count_ = 0;
    // The selection as the control told it, row by row: asked for the next
    // selected row again and again, some systems look over every row each
    // time, and Extract Selected of a million rows would never end. Trusted
    // while its count is the control's, else asked again row by row.
    mutable std::vector<bool> selected_;
    mutable std::size_t selectedCount_ = 0;
    bool settling_ = false;  // a settled notice is on its way
    int pathColumn_ = -1;
    // Measures cells in the list's font, made once: a device context per cell
    // drawn would cost more than the cell.
    std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter> measure_;
};

// Multi-line read-only text with both scroll bars.
class TTextView : public TControl {
public:
    TTextView(TForm& form, const Bounds& bounds);
    // Shown as given, text in the system's code page; lone line feeds end
    // lines too, and zero bytes show as blanks.
    void SetContent(const std::string& text);
    // The same for text decoded from Unicode.
    void SetUnicodeContent(const std::u16string& text);
};

// Offset, hex and characters, sixteen bytes a line (eight where the view is
// too narrow for sixteen), in the system's fixed font. Only the lines in view
// are read, so any size is shown at once.
class THexView : public TControl {
public:
    using Reader = std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t size)>;
    THexView(TForm& form, const Bounds& bounds);
    void SetData(std::uint64_t size, Reader reader);
    std::uint64_t TopLine() const { return top_; }
    void ScrollTo(std::uint64_t line);
    // Marks length bytes from offset (what a search found, where Go To went)
    // and brings them into view; SetData drops the mark.
    void Mark(std::uint64_t offset, std::uint64_t length);
    std::uint64_t MarkOffset() const { return markOffset_; }
    std::uint64_t MarkLength() const { return markLength_; }
    std::uint64_t Size() const { return size_; }
    unsigned BytesPerLine() const { return perLine_; }

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& client);
    int LinesInView() const;
    std::uint64_t LineCount() const { return (size_ + perLine_ - 1) / perLine_; }
    void FitLineToWidth();
    void UpdateScrollBar();
    void OnScroll(int request);
    void PaintMark(HDC dc, std::uint64_t lineStart, std::size_t lineBytes, int line, const char* lineText);

    std::uint64_t size_ = 0;
    std::uint64_t top_ = 0;
    std::uint64_t markOffset_ = 0;
    std::uint64_t markLength_ = 0;
    Reader reader_;
    int lineHeight_ = 13;
    int charWidth_ = 8;
    unsigned perLine_ = 16;
};

// A picture scaled down to fit, its proportions kept, centred; or at a zoom
// of its own (100% and steps either side), dragged or moved by the arrow
// keys where it is larger than the view. The wheel and + and - zoom, 0 fits
// and 1 shows it at 100%.
class TImageView : public TGraphicControl {
public:
    TImageView(TForm& form, const Bounds& bounds);
    // Top row first, four bytes a pixel (blue, green, red, alpha). Shown to
    // fit, unless the zoom chosen is kept.
    void SetPixels(int width, int height, const std::uint8_t* pixels, bool keepZoom = false);
    void Clear();
    bool HasPicture() const { return bitmap_ != nullptr; }

    void Fit();
    void ActualSize();
    void ZoomIn();
    void ZoomOut();
    bool Fitted() const { return fit_; }
    // The scale the picture is shown at: 1 for 100%.
    double ShownScale() const;
    // The zoom changed, by a key, the wheel or a call.
    Event OnZoom;

private:
    struct BitmapDeleter {
        void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
    };
    void Paint(HDC dc, const RECT& client) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool KeyDown(WPARAM key);
    // Zooms to scale, the point at the middle of the view staying there.
    void ZoomTo(double scale);
    void MoveBy(int dx, int dy);
    SIZE Area() const;

    std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter> bitmap_;
    int width_ = 0;
    int height_ = 0;
    bool fit_ = true;
    double scale_ = 1;
    // The view's top left corner in the zoomed picture, where it is larger
    // than the view.
    double scrollX_ = 0;
    double scrollY_ = 0;
    POINT grip_{-1, -1};  // where the mouse took the picture, while dragged
};

// A bar between two panes that the mouse drags sideways.
class TSplitter : public TGraphicControl {
public:
    TSplitter(TForm& form, const Bounds& bounds);
    // Where the bar's left edge would go, in client pixels of the form.
    std::function<void(int left)> OnDrag;
    Event OnDragEnd;

private:
    void Paint(HDC dc, const RECT& client) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int grip_ = -1;  // where in the bar it was taken, while dragged
};

class TProgressBar : public TControl {
public:
    TProgressBar(TForm& form, const Bounds& bounds);
    // A share of the whole, from 0 to 1000.
    void SetPosition(int perMille);
    // A bar that moves to tell of work whose share is not known; a
    // position given ends it.
    void SetMoving();
};

class TCheckBox : public TControl {
public:
    TCheckBox(TForm& form, const Bounds& bounds, const std::string& caption);
    bool Checked() const;
    void SetChecked(bool checked);
    Event OnClick;
    bool OnCommand(int code) override;
};

}  // namespace toolkit
