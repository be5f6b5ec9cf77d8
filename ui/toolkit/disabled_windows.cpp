/*
 * Gathers the calling thread's visible, enabled top-level windows, disables them while the object
 * lives and enables just those again at its end, so a window that was disabled before is left
 * alone.
 */
#include "disabled_windows.h"

namespace toolkit {

DisabledWindows::DisabledWindows(HWND except) : except_(except)
{
    EnumThreadWindows(GetCurrentThreadId(), &DisabledWindows::Collect, reinterpret_cast<LPARAM>(this));
    for (const HWND window : windows_)
        EnableWindow(window, FALSE);
}

DisabledWindows::~DisabledWindows()
{
    for (const HWND window : windows_)
        EnableWindow(window, TRUE);
}

BOOL CALLBACK DisabledWindows::Collect(HWND window, LPARAM self)
{
    auto* const list = reinterpret_cast<DisabledWindows*>(self);
    if (window != list->except_ && IsWindowVisible(window) && IsWindowEnabled(window))
        list->windows_.push_back(window);
    return TRUE;
}

}  // namespace toolkit
