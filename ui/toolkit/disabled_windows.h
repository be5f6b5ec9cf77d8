#pragma once

// Modality as the program's windows share it: while a modal window or box is
// open, every other visible window of the program is disabled.

#include <windows.h>

#include <vector>

namespace toolkit {

// Disables the program's visible, enabled windows but one, and enables them
// again on every way out.
class DisabledWindows {
public:
    explicit DisabledWindows(HWND except);
    ~DisabledWindows();
    DisabledWindows(const DisabledWindows&) = delete;
    DisabledWindows& operator=(const DisabledWindows&) = delete;

private:
    static BOOL CALLBACK Collect(HWND window, LPARAM self);

    HWND except_;
    std::vector<HWND> windows_;
};

}  // namespace toolkit
