#include "work_progress.h"

#include "explorer_texts.h"

namespace {

constexpr toolkit::FormDesign kDesign{"TpProgress", explorer_texts::kExtractingCaption, 320, 78, false,
                                      toolkit::Position::MainFormCenter};
constexpr LPARAM kWhole = 1000;
// A bar redrawn at each of a thousand figures that come within a second
// holds the window for about that second: it moves at most this often, and
// always to its end.
constexpr unsigned long long kMoveEveryMs = 20;

}  // namespace

WorkProgress::WorkProgress(HWND owner, const char* caption, bool cancellable)
    : TForm(kDesign, owner),
      bar(*this, {12, 12, 296, 18}),
      cancel(*this, {120, 42, 80, 25}, explorer_texts::kCancel),
      cancellable_(cancellable)
{
    SetCaption(caption);
    cancel.OnClick = [this] { AskToCancel(); };
    EnableWindow(cancel.Handle(), cancellable ? TRUE : FALSE);
    RunCreate();
}

void WorkProgress::ShowFigure(LPARAM figure)
{
    if (figure > kWhole) {
        bar.SetMoving();
        return;
    }
    const unsigned long long now = GetTickCount64();
    if (figure < kWhole && now - movedAt_ < kMoveEveryMs)
        return;
    movedAt_ = now;
    bar.SetPosition(static_cast<int>(figure));
}

void WorkProgress::AskToCancel()
{
    if (cancellable_ && OnCancel)
        OnCancel();
}

bool WorkProgress::ShortCut(const MSG& message)
{
    if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE)
        return false;
    AskToCancel();
    return true;
}

void WorkProgress::CloseQuery() { AskToCancel(); }
