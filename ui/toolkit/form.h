#pragma once

// The base of every window of the program. Sizes and places are given at 96
// dots per inch and scaled with the system's font scaling; the border is single
// and fixed; the font is Tahoma 8 points.

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "window.h"

namespace toolkit {

class TControl;
class TMainMenu;

// Owned GDI font.
struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// How a form places itself the first time it is shown.
enum class Position { DesktopCenter, MainFormCenter };

struct FormDesign {
    const char* className;     // window class, "T" + "p" + name
    const char* caption;       // the caption stored with the form
    int clientWidth;           // at 96 dpi
    int clientHeight;
    bool minimizeBox;
    Position position;
    // A sizeable form has the thick border and the maximize box, and lays
    // its controls out again in FormResize.
    bool sizeable = false;
};

// The system's scale from the 96-dpi design to the screen.
int ScreenDpi();
int Scale(int designPixels);
// A font of the given character height at 96 dpi, scaled.
FontHandle CreateDesignFont(const char* face, int designHeight, bool underline = false,
                            BYTE charset = DEFAULT_CHARSET);

inline constexpr int kModalNone = 0;
inline constexpr int kModalCancel = IDCANCEL;

class TForm : public TWindow {
public:
    TForm(const FormDesign& design, HWND owner);
    ~TForm() override;

    HFONT Font() const { return font_.get(); }
    std::string Caption() const;
    void SetCaption(const std::string& caption);

    void Show(int showCommand = SW_SHOWNORMAL);
    void Hide();
    // Shows the form with every other window of the program disabled and
    // returns once it is closed.
    int ShowModal();
    // Ends a modal showing with this result (Close gives kModalCancel).
    void EndModal(int result);
    void Close();

    // Keyboard handling every form shares: Tab moves the focus, Enter presses
    // the focused button. True when the message was used up.
    static bool PreTranslate(const MSG& message);

    // Called by controls and the menu as they are made.
    int AddControl(TControl& control);
    void RemoveControl(int id) { controls_.erase(id); }
    void SetMenu(TMainMenu& menu);

protected:
    // Runs the form's creation handler under the failure guard; derived forms
    // call it at the end of their constructor, once every control exists.
    void RunCreate();
    // The form has its place already: the first showing keeps it.
    void KeepPlace() { placed_ = true; }
    virtual void FormCreate() {}
    // The client area took a new size; the controls have been told.
    virtual void FormResize() {}
    // A key pressed anywhere on the form before any control sees it; true
    // when the form used it up.
    virtual bool ShortCut(const MSG& /*message*/) { return false; }
    // Files dropped on a form that accepts them.
    virtual void FilesDropped(const std::vector<std::string>& /*paths*/) {}
    // The same, with the place they were dropped at in the client area.
    virtual void FilesDroppedAt(const std::vector<std::string>& paths, POINT /*place*/) { FilesDropped(paths); }
    // The context-menu key or a right click on a control of the form; the
    // place is on the screen, -1,-1 for the key.
    virtual void ContextPopup(HWND /*control*/, POINT /*place*/) {}
    void AcceptFiles();
    // The close button or the system menu's close.
    virtual void CloseQuery();
    // A menu of the menu bar is about to open: the moment to grey what
    // cannot run now.
    virtual void MenuOpening() {}

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool HandleCommand(WPARAM wParam, LPARAM lParam);
    void PlaceFirstTime();
    HWND FirstTabStop() const;
    void PassFocusOn();

    FontHandle font_;
    FormDesign design_;
    std::map<int, TControl*> controls_;
    TMainMenu* menu_ = nullptr;
    int nextControlId_ = 1000;
    HWND focused_ = nullptr;
    bool placed_ = false;
    bool modal_ = false;
    int modalResult_ = kModalNone;
};

}  // namespace toolkit
