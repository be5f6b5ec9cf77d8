/*
 * Builds a top-level window from a FormDesign and routes its messages to the controls, the menu
 * and the handlers derived forms override. A form made while there is no main form becomes it;
 * outside a modal showing, closing it ends the program, while closing another form hides it.
 * Controls are found by the ids AddControl hands out. ShowModal runs its own message loop until
 * EndModal, Close or the program's end sets a result. The focused control is remembered on
 * deactivation and given the focus again through WM_SETFOCUS.
 */
#include "form.h"

#include <algorithm>

#include <shellapi.h>

#include "application.h"
#include "controls.h"
#include "disabled_windows.h"
#include "menu.h"

namespace toolkit {

namespace {

TForm* mainForm = nullptr;

DWORD FormStyle(const FormDesign& design)
{
    if (design.sizeable)
        return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | (design.minimizeBox ? WS_MINIMIZEBOX : 0);
}

}  // namespace

int ScreenDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Rounds to the nearest pixel: at 120 dpi, 100 design pixels become 125.
int Scale(int designPixels) { return MulDiv(designPixels, ScreenDpi(), 96); }

FontHandle CreateDesignFont(const char* face, int designHeight, bool underline, BYTE charset)
{
    // A negative height asks for the character height, without internal leading.
    return FontHandle(CreateFontA(-Scale(designHeight), 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, charset,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, face));
}

TForm::TForm(const FormDesign& design, HWND owner) : font_(CreateDesignFont("Tahoma", 11)), design_(design)
{
    WNDCLASSEXA windowClass{};
    windowClass.hInstance = Application.Instance();
    windowClass.hIcon = Application.Icon();
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour stands in for a brush here as its index plus one, so that index 0 differs
    // from no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = design.className;
    RegisterWindowClass(windowClass);
    RECT outer{0, 0, Scale(design.clientWidth), Scale(design.clientHeight)};
    // The style has to be the one given to CreateHandle below, or the client area would miss its
    // designed size.
    AdjustWindowRectEx(&outer, FormStyle(design), FALSE, 0);
    CreateHandle(0, design.className, design.caption, FormStyle(design), {CW_USEDEFAULT, CW_USEDEFAULT},
                 {outer.right - outer.left, outer.bottom - outer.top}, owner, nullptr, "Cannot create window");
    if (mainForm == nullptr)
        mainForm = this;
}

TForm::~TForm()
{
    if (mainForm == this)
        mainForm = nullptr;
    // The window goes here, while the font and the control map still exist; the base's destructor
    // runs after they are gone.
    DestroyHandle();
}

std::string TForm::Caption() const
{
    // The extra character is room for the terminating null; the resize below cuts the text to what
    // was copied.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(handle_)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(handle_, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TForm::SetCaption(const std::string& caption) { SetWindowTextA(handle_, caption.c_str()); }

int TForm::AddControl(TControl& control)
{
    // Ids count up from 1000 and are not given out again after RemoveControl.
    const int id = nextControlId_++;
    controls_[id] = &control;
    return id;
}

void TForm::SetMenu(TMainMenu& menu)
{
    menu_ = &menu;
    ::SetMenu(handle_, menu.Handle());
    // Keep the designed client area: the menu bar adds to the outer height,
    // by one line or more if it wraps.
    RECT outer{0, 0, Scale(design_.clientWidth), Scale(design_.clientHeight)};
    AdjustWindowRectEx(&outer, FormStyle(design_), TRUE, 0);
    SetWindowPos(handle_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // AdjustWindowRectEx allows for a menu of one line only, so the real client height is
    // measured. If 300 pixels were wanted and 280 are left, missing is 20 and the window grows by
    // that.
    RECT client;
    GetClientRect(handle_, &client);
    const int missing = Scale(design_.clientHeight) - (client.bottom - client.top);
    if (missing != 0)
        SetWindowPos(handle_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + missing,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::AcceptFiles() { DragAcceptFiles(handle_, TRUE); }

namespace {

std::vector<std::string> DroppedFiles(HDROP drop)
{
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of files instead of a path.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length reported leaves out the terminating null, which the second call still writes.
        std::string path(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
        path.resize(DragQueryFileA(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(std::move(path));
    }
    DragFinish(drop);
    return paths;
}

}  // namespace

void TForm::RunCreate()
{
    Guarded([this] { FormCreate(); });
}

void TForm::PlaceFirstTime()
{
    // Later showings keep the place the user gave the window, and KeepPlace skips the centering
    // altogether.
    if (placed_)
        return;
    placed_ = true;
    RECT outer;
    GetWindowRect(handle_, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    int left = 0;
    int top = 0;
    if (design_.position == Position::MainFormCenter && mainForm != nullptr && mainForm != this) {
        RECT main;
        GetWindowRect(mainForm->Handle(), &main);
        // With a main form from 100 to 900 and a width of 400, left is 100 + (800 - 400) / 2 =
        // 300.
        left = main.left + (main.right - main.left - width) / 2;
        top = main.top + (main.bottom - main.top - height) / 2;
    } else {
        // The virtual screen spans all monitors; places count from the
        // primary monitor's top-left corner.
        left = (GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2;
        top = (GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2;
    }
    // A window larger than what it is centred on can come out at a negative place; 0 keeps its
    // caption within reach.
    SetWindowPos(handle_, nullptr, std::max(left, 0), std::max(top, 0), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show(int showCommand)
{
    PlaceFirstTime();
    ShowWindow(handle_, showCommand);
}

void TForm::Hide() { ShowWindow(handle_, SW_HIDE); }

void TForm::PassFocusOn()
{
    // The remembered control may have been destroyed or disabled since, and then the first usable
    // tab stop takes its place.
    if (focused_ == nullptr || !IsChild(handle_, focused_) || !IsWindowEnabled(focused_))
        focused_ = FirstTabStop();
    if (focused_ != nullptr)
        ::SetFocus(focused_);
}

int TForm::ShowModal()
{
    // Read before this form is shown, which changes the active window.
    const HWND previous = GetActiveWindow();
    {
        const DisabledWindows disabled(handle_);
        PlaceFirstTime();
        ShowWindow(handle_, SW_SHOWNORMAL);
        SetForegroundWindow(handle_);
        Application.CountNestedLoop();
        modal_ = true;
        modalResult_ = kModalNone;
        while (modalResult_ == kModalNone) {
            Application.HandleMessage();
            // The program's end has to break this loop too, or the caller would never get control
            // back.
            if (Application.Terminated())
                modalResult_ = kModalCancel;
        }
        modal_ = false;
    }
    // The others are enabled again before this one hides, so the activation
    // goes back to the window that had it and not to some other program.
    if (previous != nullptr && IsWindow(previous))
        SetActiveWindow(previous);
    Hide();
    return modalResult_;
}

void TForm::EndModal(int result)
{
    // Outside a modal showing there is no loop to end, so the result is dropped.
    if (modal_)
        modalResult_ = result;
}

void TForm::Close()
{
    // A modal form is not hidden here: the result ends the loop in ShowModal, which enables the
    // other windows first and then hides it.
    if (modal_)
        modalResult_ = kModalCancel;
    else if (mainForm == this)
        Application.Terminate();
    else
        Hide();
}

void TForm::CloseQuery() { Close(); }

HWND TForm::FirstTabStop() const
{
    // Children stand in the order they were made, which is the tab order.
    for (HWND child = GetWindow(handle_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0)
            return child;
    }
    return nullptr;
}

bool TForm::PreTranslate(const MSG& message)
{
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)
        return false;
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    // The key may belong to a window whose root is no TForm; it is then left to the usual
    // handling.
    auto* const form = dynamic_cast<TForm*>(FromHandle(root));
    if (form == nullptr)
        return false;
    bool used = false;
    Guarded([&] { used = form->ShortCut(message); });
    // Keys pressed with Alt are offered to ShortCut only; Tab and Enter below count as plain key
    // presses.
    if (used || message.message != WM_KEYDOWN)
        return used;
    // The high bit tells that a key is down. Ctrl+Tab is passed over, so the control gets it.
    if (message.wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000) == 0) {
        const bool backwards = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (const HWND next = GetNextDlgTabItem(root, GetFocus(), backwards))
            ::SetFocus(next);
        return true;
    }
    if (message.wParam == VK_RETURN) {
        // The focused button is pressed by Enter, as by Space; no button of
        // the program is a window's default button.
        char windowClass[16] = {};
        GetClassNameA(message.hwnd, windowClass, sizeof(windowClass));
        if (lstrcmpiA(windowClass, "Button") == 0) {
            SendMessageA(message.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

bool TForm::HandleCommand(WPARAM wParam, LPARAM lParam)
{
    // Menu commands carry neither a control handle nor a notification code. Anything else is
    // looked up by control id, and false sends the message on to the default handling.
    if (lParam == 0 && HIWORD(wParam) == 0)
        return menu_ != nullptr && menu_->Dispatch(LOWORD(wParam));
    const auto control = controls_.find(LOWORD(wParam));
    return control != controls_.end() && control->second->OnCommand(HIWORD(wParam));
}

LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HandleCommand(wParam, lParam))
            return 0;
        break;
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        const auto control = controls_.find(static_cast<int>(header.idFrom));
        LRESULT result = 0;
        if (control != controls_.end() && control->second->OnNotify(header, result))
            return result;
        break;
    }
    case WM_SIZE:
        for (const auto& [id, control] : controls_)
            control->OnParentResize();
        // A minimized window takes the focus but cannot pass it to a control
        // (started minimized, say); restored, it passes it on now.
        if (wParam != SIZE_MINIMIZED && GetFocus() == handle_)
            PassFocusOn();
        FormResize();
        return 0;
    case WM_DROPFILES: {
        POINT place{};
        // The place is read first, because DroppedFiles frees the drop handle.
        DragQueryPoint(reinterpret_cast<HDROP>(wParam), &place);
        FilesDroppedAt(DroppedFiles(reinterpret_cast<HDROP>(wParam)), place);
        return 0;
    }
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) != handle_) {
            // The casts keep the sign: 0xFFFF becomes -1, as the key sends it, and places left of
            // or above the primary monitor stay negative.
            ContextPopup(reinterpret_cast<HWND>(wParam), POINT{static_cast<short>(LOWORD(lParam)),
                                                               static_cast<short>(HIWORD(lParam))});
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // Remember which control had the focus; the window's own activation
        // then gives the focus to the window, and WM_SETFOCUS passes it on.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(handle_, focus))
                focused_ = focus;
        }
        break;
    case WM_SETFOCUS:
        PassFocusOn();
        return 0;
    case WM_CLOSE:
        CloseQuery();
        return 0;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
        // The system's own loops, inside the default handling.
        Application.CountNestedLoop();
        break;
    case WM_INITMENUPOPUP:
        // The high word is TRUE for the window's system menu, which MenuOpening is not told of.
        if (HIWORD(lParam) == FALSE)
            MenuOpening();
        break;
    default:
        break;
    }
    return DefWindowProcA(handle_, message, wParam, lParam);
}

}  // namespace toolkit
