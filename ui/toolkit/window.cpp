#include "window.h"

#include <stdexcept>
#include <string>

#include "application.h"

namespace toolkit {

TWindow* TWindow::FromHandle(HWND window)
{
    // Only a window that runs our procedure holds an object in its user data;
    // any other window's may hold anything.
    if (window == nullptr ||
        reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) != &TWindow::WindowProc)
        return nullptr;
    return reinterpret_cast<TWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void TWindow::RegisterWindowClass(WNDCLASSEXA windowClass)
{
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExA(windowClass.hInstance, windowClass.lpszClassName, &existing))
        return;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TWindow::WindowProc;
    RegisterClassExA(&windowClass);
}

void TWindow::CreateHandle(DWORD exStyle, const char* className, const char* text, DWORD style, POINT place, SIZE size,
                           HWND parent, HMENU menu, const std::string& failure, bool unicode)
{
    // Our own classes learn their handle at WM_NCCREATE already; standard
    // controls learn it here.
    if (unicode) {
        // The class names of standard controls are ASCII.
        const std::wstring wideClass(className, className + std::char_traits<char>::length(className));
        handle_ = CreateWindowExW(exStyle, wideClass.c_str(), L"", style, place.x, place.y, size.cx, size.cy, parent,
                                  menu, Application.Instance(), this);
    } else {
        handle_ = CreateWindowExA(exStyle, className, text, style, place.x, place.y, size.cx, size.cy, parent, menu,
                                  Application.Instance(), this);
    }
    if (handle_ == nullptr)
        throw std::runtime_error(failure);
}

void TWindow::Detach(HWND window) { SetWindowLongPtrA(window, GWLP_USERDATA, 0); }

void TWindow::DestroyHandle()
{
    const HWND window = handle_;
    handle_ = nullptr;
    if (window == nullptr || !IsWindow(window))
        return;
    if (FromHandle(window) == this)
        Detach(window);
    DestroyWindow(window);
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // A window of our classes made without an object stays a plain window.
        if (auto* const self = static_cast<TWindow*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams)) {
            self->handle_ = window;
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    }
    TWindow* const self = FromHandle(window);
    if (self == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window goes first, by the system's doing: the object stays.
        Detach(window);
        self->handle_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    Guarded([&] { result = self->HandleMessage(message, wParam, lParam); });
    return result;
}

}  // namespace toolkit
