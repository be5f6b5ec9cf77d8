#pragma once

// Wrappers for the controls the program's windows use. Each is made on its
// form at a place and size given at 96 dpi and lives as long as the form.

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "form.h"
#include "window.h"

namespace toolkit {

struct Bounds {
    int left, top, width, height;  // at 96 dpi
};

using Event = std::function<void()>;

class TControl : public TWindow {
public:
    // The control's window goes with it, and the form stops passing it messages.
    ~TControl() override;

    int Id() const { return id_; }
    std::string Text() const;
    void SetText(const std::string& text);
    void SetFocus() const;
    // Place and size on the screen, in client pixels of the form.
    RECT ScreenBounds() const;
    // Moves the control, in client pixels of the form (not design pixels).
    void Place(const RECT& bounds);
    void SetVisible(bool visible);
    bool Visible() const { return IsWindowVisible(handle_) != FALSE; }

    // Messages the form passes on to the control that sent them.
    virtual bool OnCommand(int /*code*/) { return false; }
    virtual bool OnNotify(const NMHDR& /*header*/, LRESULT& /*result*/) { return false; }
    virtual void OnParentResize() {}

protected:
    TControl() = default;
    // Makes the child window and gives it the form's font.
    void Create(TForm& form, const char* windowClass, DWORD style, DWORD exStyle, const Bounds& bounds,
                bool formFont = true, bool unicode = false);

    int id_ = 0;
    TForm* form_ = nullptr;
};

// Single-line edit box.
class TEdit : public TControl {
public:
    TEdit(TForm& form, const Bounds& bounds, bool readOnly);
    Event OnChange;
    bool OnCommand(int code) override;
};

class TButton : public TControl {
public:
    TButton(TForm& form, const Bounds& bounds, const std::string& caption);
    void Click();
    Event OnClick;
    bool OnCommand(int code) override;
};

// Controls that paint themselves: labels, pictures, bevels.
class TGraphicControl : public TControl {
protected:
    void CreateGraphic(TForm& form, const Bounds& bounds);
    virtual void Paint(HDC dc, const RECT& client) = 0;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Text with a transparent background that sizes itself to its text.
class TLabel : public TGraphicControl {
public:
    TLabel(TForm& form, const Bounds& bounds, const std::string& text, const char* fontFace, int fontHeight,
           BYTE charset);
    void SetCaption(const std::string& text);
    const std::string& Caption() const { return caption_; }
    void SetUnderline(bool underline);
    bool Underline() const { return underline_; }
    HFONT Font() const { return font_.get(); }
    void SetColor(COLORREF color);
    COLORREF Color() const { return color_; }
    void SetHandCursor(bool hand) { handCursor_ = hand; }

    Event OnClick;
    Event OnMouseEnter;
    Event OnMouseLeave;

private:
    void Paint(HDC dc, const RECT& client) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ApplyFont();

    std::string caption_;
    std::string fontFace_;
    int fontHeight_;
    BYTE charset_;
    bool underline_ = false;
    COLORREF color_;
    bool handCursor_ = false;
    bool mouseInside_ = false;
    bool pressed_ = false;
    FontHandle font_;
};

// A picture that takes the size of its icon.
class TImage : public TGraphicControl {
public:
    TImage(TForm& form, const Bounds& bounds);
    void SetIcon(HICON icon);
    HICON Icon() const { return icon_; }

private:
    void Paint(HDC dc, const RECT& client) override;
    HICON icon_ = nullptr;
};

// An etched line along the top edge of its rectangle.
class TBevel : public TGraphicControl {
public:
    TBevel(TForm& form, const Bounds& bounds);

private:
    void Paint(HDC dc, const RECT& client) override;
};

struct ListColumn {
    std::string header;
    int width;  // at 96 dpi
};

// Gives a report-style list view its columns, left-aligned, widths scaled to the screen.
void AddListColumns(HWND listView, std::initializer_list<ListColumn> columns);

// Report-style list view. The rows live here and the control asks for the
// cells it draws, so appending stays cheap at hundreds of thousands of rows.
class TListView : public TControl {
public:
    TListView(TForm& form, const Bounds& bounds, std::initializer_list<ListColumn> columns);
    // Rows are kept at once; the control learns of them at once, or at the
    // next ShowRows when deferred (each telling costs a scroll bar redraw).
    void AddRow(std::initializer_list<std::string_view> cells, bool deferred = false);
    void ShowRows();
    void Clear();
    std::size_t RowCount() const { return rows_.size(); }
    std::string Cell(std::size_t row, std::size_t column) const;

    bool OnNotify(const NMHDR& header, LRESULT& result) override;

private:
    // Cells of one row, each followed by a zero byte: one allocation per row.
    std::vector<std::string> rows_;
};

// Status bar along the bottom edge with panels whose text is centred.
class TStatusBar : public TControl {
public:
    // rightEdges at 96 dpi; the last panel reaches the right end of the bar.
    TStatusBar(TForm& form, int designHeight, std::initializer_list<int> rightEdges);
    void SetPanelText(int panel, const std::string& text);
    void OnParentResize() override;
    const std::string& PanelText(int panel) const { return texts_.at(static_cast<std::size_t>(panel)); }

private:
    std::vector<std::string> texts_;
};

}  // namespace toolkit
