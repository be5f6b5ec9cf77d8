#pragma once

// The base of every object that owns a window. Windows of the classes the
// toolkit registers (forms, drawn controls) all run one window procedure: it
// takes the object from the creation parameter at WM_NCCREATE, keeps it in
// the window's GWLP_USERDATA and hands it every message from then on, those
// sent during the creation included. Standard controls run the system's
// procedure; their form routes their notifications to them by control id.

#include <windows.h>

#include <string>

namespace toolkit {

class TWindow {
public:
    virtual ~TWindow() = default;
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    HWND Handle() const { return handle_; }

    // The object of a window that runs the toolkit's procedure, or nullptr
    // for any other window.
    static TWindow* FromHandle(HWND window);

protected:
    TWindow() = default;

    // Registers a class that runs the toolkit's procedure, unless it exists.
    static void RegisterWindowClass(WNDCLASSEXA windowClass);
    // Makes the window with this object as its creation parameter; throws
    // the failure text given when the system refuses. A Unicode window (a
    // standard control only) keeps its text as UTF-16: the one place where
    // text that is no name, such as an entry's UTF-8 data, is shown.
    void CreateHandle(DWORD exStyle, const char* className, const char* text, DWORD style, POINT place, SIZE size,
                      HWND parent, HMENU menu, const std::string& failure, bool unicode = false);
    // Detaches the object, then destroys the window: a window outlives the
    // derived parts of its object by a moment, so its last messages go to the
    // default handling.
    void DestroyHandle();
    // Every message of the window, under the failure guard.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void Detach(HWND window);
};

}  // namespace toolkit
