#pragma once

// The small window that shows how far a long job of the explorer is, with a
// Cancel button where stopping it is safe (Esc and the close button too).

#include <functional>

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"

class WorkProgress : public toolkit::TForm {
public:
    WorkProgress(HWND owner, const char* caption, bool cancellable);

    toolkit::TProgressBar bar;
    toolkit::TButton cancel;
    std::function<void()> OnCancel;

    // Thousandths of the whole; a figure above shows a bar that only moves.
    void ShowFigure(LPARAM figure);

protected:
    bool ShortCut(const MSG& message) override;
    void CloseQuery() override;

private:
    void AskToCancel();

    bool cancellable_;
    // When the bar last moved (GetTickCount64).
    unsigned long long movedAt_ = 0;
};
