/*
 * Makes the child windows a form shows and turns the notifications the form hands on into events.
 * Create registers a control with its form to get an id and then makes the window under that id,
 * which the system puts in the control's notifications. Controls that draw themselves share one
 * window class and one WM_PAINT path, which fills the background before the derived Paint runs.
 * The list view holds its rows here and answers the control's requests for cell text, so the
 * control's item count has to follow the rows through ShowRows.
 */
#include "controls.h"

#include <commctrl.h>

#include <algorithm>

#include "application.h"

namespace toolkit {

namespace {

constexpr const char* kGraphicClass = "TGraphicControl";

std::string WindowText(HWND window)
{
    // One byte more than the length, for the closing zero. The length may come out larger than the
    // text, so the string is then cut to the count really copied.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace

// ---- TControl

void TControl::Create(TForm& form, const char* windowClass, DWORD style, DWORD exStyle, const Bounds& bounds,
                      bool formFont, bool unicode)
{
    // Both are set before the window is made: should a derived constructor throw from here on,
    // this base's destructor still runs and takes the control off the form.
    form_ = &form;
    id_ = form.AddControl(*this);
    CreateHandle(exStyle, windowClass, "", style | WS_CHILD | WS_VISIBLE, {Scale(bounds.left), Scale(bounds.top)},
                 {Scale(bounds.width), Scale(bounds.height)}, form.Handle(),
                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), std::string("Cannot create control ") + windowClass,
                 unicode);
    if (formFont)
        SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
}

TControl::~TControl()
{
    // The form lets go of the control first, so nothing is passed to it while its window is being
    // destroyed. form_ is null if Create was never reached.
    if (form_ != nullptr)
        form_->RemoveControl(id_);
    DestroyHandle();
}

std::string TControl::Text() const { return WindowText(handle_); }

void TControl::SetText(const std::string& text) { SetWindowTextA(handle_, text.c_str()); }

void TControl::SetFocus() const { ::SetFocus(handle_); }

RECT TControl::ScreenBounds() const
{
    RECT bounds;
    GetWindowRect(handle_, &bounds);
    // GetWindowRect answers in screen coordinates. A RECT is laid out as two points, so mapping
    // both corners gives the rectangle in the parent's client area, the same coordinates Place
    // takes.
    MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

// A rectangle turned inside out gets size 0: left 50 and right 40 would otherwise give a width of
// -10.
void TControl::Place(const RECT& bounds)
{
    // Drawn anew where it lands: bits copied from where it stood are the
    // form's background for a control drawn over it, such as a check box
    // after the window was maximized.
    SetWindowPos(handle_, nullptr, bounds.left, bounds.top, std::max(0L, bounds.right - bounds.left),
                 std::max(0L, bounds.bottom - bounds.top), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    InvalidateRect(handle_, nullptr, TRUE);
}

// SW_SHOWNA shows the control without activating it.
void TControl::SetVisible(bool visible) { ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE); }

// ---- TEdit

TEdit::TEdit(TForm& form, const Bounds& bounds, bool readOnly)
{
    Create(form, "EDIT", ES_AUTOHSCROLL | WS_TABSTOP | (readOnly ? ES_READONLY : 0), WS_EX_CLIENTEDGE, bounds);
}

bool TEdit::OnCommand(int code)
{
    // A single-line edit box also sends EN_CHANGE when its text is set by the program, so SetText
    // runs OnChange just as typing does.
    if (code != EN_CHANGE)
        return false;
    if (OnChange)
        OnChange();
    return true;
}

// ---- TButton

TButton::TButton(TForm& form, const Bounds& bounds, const std::string& caption)
{
    Create(form, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, bounds);
    SetText(caption);
}

// The button acts as if pressed and released and notifies its parent, so OnClick is reached
// through OnCommand, before this call returns.
void TButton::Click() { SendMessageA(handle_, BM_CLICK, 0, 0); }

bool TButton::OnCommand(int code)
{
    if (code != BN_CLICKED)
        return false;
    if (OnClick)
        OnClick();
    return true;
}

// ---- TGraphicControl

void TGraphicControl::CreateGraphic(TForm& form, const Bounds& bounds)
{
    WNDCLASSEXA windowClass{};
    // A change of width or height redraws the whole control, not just the strip laid bare. The
    // class has no background brush, because WM_PAINT does the filling.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.hInstance = Application.Instance();
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kGraphicClass;
    RegisterWindowClass(windowClass);
    Create(form, kGraphicClass, 0, 0, bounds);
}

LRESULT TGraphicControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // Reporting the background as erased leaves the fill to WM_PAINT, right before the
        // drawing, which keeps flicker down.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as drawn; without it WM_PAINT would keep coming.
        const HDC dc = BeginPaint(handle_, &paint);
        RECT client;
        GetClientRect(handle_, &client);
        // The form's own background shows through.
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        Paint(dc, client);
        EndPaint(handle_, &paint);
        return 0;
    }
    default:
        break;
    }
    return TControl::HandleMessage(message, wParam, lParam);
}

// ---- TLabel

TLabel::TLabel(TForm& form, const Bounds& bounds, const std::string& text, const char* fontFace, int fontHeight,
               BYTE charset)
    : fontFace_(fontFace), fontHeight_(fontHeight), charset_(charset), color_(GetSysColor(COLOR_WINDOWTEXT))
{
    // The order matters: ApplyFont sends the font to the window, which must exist, and SetCaption
    // measures the text with that font.
    CreateGraphic(form, bounds);
    ApplyFont();
    SetCaption(text);
}

void TLabel::ApplyFont()
{
    font_ = CreateDesignFont(fontFace_.c_str(), fontHeight_, underline_, charset_);
    SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
}

void TLabel::SetCaption(const std::string& text)
{
    caption_ = text;
    SetText(text);
    // The label takes the size of its text.
    const HDC dc = GetDC(handle_);
    // The old font goes back into the DC before it is released, since a font still selected in a
    // DC can't be deleted properly.
    const HGDIOBJ old = SelectObject(dc, font_.get());
    SIZE size{};
    GetTextExtentPoint32A(dc, caption_.c_str(), static_cast<int>(caption_.size()), &size);
    // The height comes from the font and not from the text, so an empty caption gives a label 0
    // wide but still one line high.
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    SetWindowPos(handle_, nullptr, 0, 0, size.cx, metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(handle_, nullptr, TRUE);
}

void TLabel::SetUnderline(bool underline)
{
    // Setting the same state again neither makes a new font nor redraws.
    if (underline == underline_)
        return;
    underline_ = underline;
    ApplyFont();
    InvalidateRect(handle_, nullptr, TRUE);
}

void TLabel::SetColor(COLORREF color)
{
    color_ = color;
    InvalidateRect(handle_, nullptr, TRUE);
}

void TLabel::Paint(HDC dc, const RECT& client)
{
    const HGDIOBJ old = SelectObject(dc, font_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color_);
    RECT area = client;
    // DT_NOPREFIX draws an ampersand as itself, in keeping with SetCaption, whose measuring counts
    // it as an ordinary character.
    DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &area, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

LRESULT TLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETCURSOR:
        // The low word is the hit-test code. Returning TRUE ends the handling here; the default
        // handling would put the class's arrow back.
        if (handCursor_ && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorA(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        // One tracking request yields one WM_MOUSELEAVE, so each new entry asks again. The flag
        // makes OnMouseEnter run once per entry instead of at every move.
        if (!mouseInside_) {
            mouseInside_ = true;
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, handle_, 0};
            TrackMouseEvent(&track);
            if (OnMouseEnter)
                OnMouseEnter();
        }
        return 0;
    case WM_MOUSELEAVE:
        mouseInside_ = false;
        if (OnMouseLeave)
            OnMouseLeave();
        return 0;
    case WM_LBUTTONDOWN:
        pressed_ = true;
        return 0;
    case WM_LBUTTONUP:
        // A release with no press before it on this label, such as a drag that began elsewhere, is
        // no click. The flag is cleared before OnClick, so a handler that runs its own message
        // loop doesn't find it still set.
        if (pressed_) {
            pressed_ = false;
            if (OnClick)
                OnClick();
        }
        return 0;
    default:
        break;
    }
    return TGraphicControl::HandleMessage(message, wParam, lParam);
}

// ---- TImage

TImage::TImage(TForm& form, const Bounds& bounds) { CreateGraphic(form, bounds); }

void TImage::SetIcon(HICON icon)
{
    // Only the handle is kept and it is never destroyed here, so the icon must outlive its use by
    // this control.
    icon_ = icon;
    ICONINFO info{};
    if (icon_ == nullptr || !GetIconInfo(icon_, &info))
        return;
    BITMAP bitmap{};
    // GetIconInfo hands out copies of the bitmaps, which are deleted below once measured.
    GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    // An icon without a colour bitmap stacks its two masks in one bitmap of double height: a 32 by
    // 64 mask means an icon 32 high.
    const int height = info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2;
    if (info.hbmColor != nullptr)
        DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr)
        DeleteObject(info.hbmMask);
    // The picture takes the size of its icon.
    SetWindowPos(handle_, nullptr, 0, 0, bitmap.bmWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(handle_, nullptr, TRUE);
}

void TImage::Paint(HDC dc, const RECT& /*client*/)
{
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, the one SetIcon
    // gave the window.
    if (icon_ != nullptr)
        DrawIconEx(dc, 0, 0, icon_, 0, 0, 0, nullptr, DI_NORMAL);
}

// ---- TBevel

TBevel::TBevel(TForm& form, const Bounds& bounds) { CreateGraphic(form, bounds); }

void TBevel::Paint(HDC dc, const RECT& client)
{
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_ETCHED, BF_TOP);
}

// ---- TListView

void AddListColumns(HWND listView, std::initializer_list<ListColumn> columns)
{
    int index = 0;
    for (const ListColumn& column : columns) {
        LVCOLUMNA item{};
        item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        item.fmt = LVCFMT_LEFT;
        item.cx = Scale(column.width);
        // The structure also serves for reading columns back, hence its non-const pointer;
        // inserting only reads the text.
        item.pszText = const_cast<char*>(column.header.c_str());
        SendMessageA(listView, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
    }
}

TListView::TListView(TForm& form, const Bounds& bounds, std::initializer_list<ListColumn> columns)
{
    // Owner data: the control keeps no rows of its own and asks for the
    // cells it shows. No sorting header, the selection hidden without focus.
    Create(form, WC_LISTVIEWA, LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_EDITLABELS | LVS_NOSORTHEADER | WS_TABSTOP,
           WS_EX_CLIENTEDGE, bounds);
    // The first value is the mask of styles to change, the second their new state: grid lines and
    // full-row selection go on, while label tips and info tips, named only in the mask, go off.
    SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_INFOTIP,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    AddListColumns(handle_, columns);
}

void TListView::AddRow(std::initializer_list<std::string_view> cells, bool deferred)
{
    // Cells "a", "" and "b" are packed as a, 0, 0, b, 0: five bytes. A cell that itself holds a
    // zero byte would shift the columns after it.
    std::string row;
    for (const std::string_view cell : cells) {
        row += cell;
        row += '\0';
    }
    // The row is stored before the control hears of it, as the control may ask for its cells
    // straight away.
    rows_.push_back(std::move(row));
    if (!deferred)
        ShowRows();
}

void TListView::ShowRows()
{
    if (static_cast<std::size_t>(SendMessageA(handle_, LVM_GETITEMCOUNT, 0, 0)) == rows_.size())
        return;
    // Only a new row in view is drawn; the list never scrolls to it.
    SendMessageA(handle_, LVM_SETITEMCOUNT, rows_.size(), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
}

void TListView::Clear()
{
    // Should the control ask for a row before its count is set to 0, the range check in OnNotify
    // leaves the request without text.
    rows_.clear();
    rows_.shrink_to_fit();
    SendMessageA(handle_, LVM_SETITEMCOUNT, 0, 0);
}

std::string TListView::Cell(std::size_t row, std::size_t column) const
{
    // A row out of range throws; a column past the row's last cell gives an empty string.
    const std::string& cells = rows_.at(row);
    std::size_t start = 0;
    // Steps over one zero byte per column. In the row a, 0, 0, b, 0, column 2 moves start from 0
    // to 2 to 3 and reads "b"; column 3 ends at 5, the row's size, and is empty.
    for (std::size_t i = 0; i < column; ++i) {
        start = cells.find('\0', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    if (start >= cells.size())
        return {};
    return std::string(cells.c_str() + start);
}

bool TListView::OnNotify(const NMHDR& header, LRESULT& result)
{
    switch (header.code) {
    case LVN_GETDISPINFOA: {
        // The header is the first member of the larger structure, so its address leads to the
        // whole. The answer is written into it, hence the const_cast.
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(const_cast<NMHDR*>(&header))->item;
        if ((item.mask & LVIF_TEXT) != 0 && item.cchTextMax > 0 && item.iItem >= 0 &&
            static_cast<std::size_t>(item.iItem) < rows_.size()) {
            const std::string cell = Cell(static_cast<std::size_t>(item.iItem), static_cast<std::size_t>(item.iSubItem));
            // Copies at most cchTextMax bytes including the closing zero, so longer text is cut:
            // room for 260 shows 259 characters.
            lstrcpynA(item.pszText, cell.c_str(), item.cchTextMax);
        }
        result = 0;
        return true;
    }
    case LVN_BEGINLABELEDITA:
        // FALSE lets the editing begin; TRUE would forbid it.
        result = FALSE;
        return true;
    case LVN_ENDLABELEDITA: {
        // The edited name changes only what the list shows.
        const LVITEMA& item = reinterpret_cast<const NMLVDISPINFOA*>(&header)->item;
        // The text is null when the user cancelled the editing.
        if (item.pszText != nullptr && item.iItem >= 0 && static_cast<std::size_t>(item.iItem) < rows_.size()) {
            std::string& cells = rows_[static_cast<std::size_t>(item.iItem)];
            // Replaces what stands before the first zero byte: a, 0, b, 0 edited to "xy" becomes
            // x, y, 0, b, 0. In a row without cells find gives npos, and adding 1 wraps to 0, so
            // the substring is simply empty.
            cells = std::string(item.pszText) + '\0' + cells.substr(cells.find('\0') + 1);
            ListView_RedrawItems(handle_, item.iItem, item.iItem);
        }
        result = TRUE;
        return true;
    }
    default:
        return false;
    }
}

// ---- TStatusBar

TStatusBar::TStatusBar(TForm& form, int designHeight, std::initializer_list<int> rightEdges)
    : texts_(rightEdges.size() + 1)
{
    // The bar keeps the system's status-bar font and has no size grip.
    Create(form, STATUSCLASSNAMEA, CCS_BOTTOM, 0, Bounds{0, 0, 0, designHeight}, false);
    // The bar adds its two borders to this minimum, so they are taken off first: a scaled height
    // of 20 with borders of 1 asks for 18. The new minimum takes effect with the WM_SIZE sent at
    // the end.
    SendMessageA(handle_, SB_SETMINHEIGHT, static_cast<WPARAM>(Scale(designHeight) - 2 * GetSystemMetrics(SM_CYBORDER)), 0);
    std::vector<int> edges;
    for (const int edge : rightEdges)
        edges.push_back(Scale(edge));
    edges.push_back(-1);  // the last panel reaches the right end
    SendMessageA(handle_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    OnParentResize();
}

// On WM_SIZE the bar works out its place and width from its parent by itself, so the zero size
// passed here is not used.
void TStatusBar::OnParentResize() { SendMessageA(handle_, WM_SIZE, 0, 0); }

void TStatusBar::SetPanelText(int panel, const std::string& text)
{
    // Kept without the tab, so PanelText returns just what was set. A panel out of range, negative
    // ones included, throws here before the bar is touched.
    texts_.at(static_cast<std::size_t>(panel)) = text;
    // A leading tab centres a panel's text.
    const std::string shown = "\t" + text;
    SendMessageA(handle_, SB_SETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(shown.c_str()));
}

}  // namespace toolkit
