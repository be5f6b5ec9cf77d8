#pragma once

// The base of every window of the program. Sizes and places are given at 96
// dots per inch and scaled with the system's font scaling; the border is single
// and fixed; the font is Tahoma 8 points.

#include <windows.h>

#include <map>
#include <memory>
#include <string>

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
    virtual void FormCreate() {}
    // The close button or the system menu's close.
    virtual void CloseQuery();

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
