/*
 * Runs one job at a time on a worker and brings its progress and end back to the window's thread.
 * Start sets up the state and the worker, the window hands each message to Take, and Take joins
 * the worker before it tells the end.
 */
#include "explorer_work.h"

#include <utility>

#include "toolkit/application.h"

ExplorerWork::ExplorerWork(toolkit::TForm& window, UINT message) : window_(window), job_(window.Handle(), message) {}

ExplorerWork::~ExplorerWork() { Stop(); }

void ExplorerWork::Start(Job job, Showing showing, Task task, Ended ended)
{
    Stop();
    running_ = job;
    showing_ = showing;
    ended_ = std::move(ended);
    if (showing.caption != nullptr) {
        progress_ = std::make_unique<WorkProgress>(window_.Handle(), showing.caption, showing.cancellable);
        progress_->OnCancel = [this] { Cancel(); };
        progress_->Show();
        progress_->cancel.SetFocus();
    }
    job_.Start(std::move(task));
}

void ExplorerWork::Cancel()
{
    if (CanCancel())
        job_.RequestStop();
}

void ExplorerWork::Stop()
{
    job_.Cancel();
    running_ = Job::None;
    ended_ = {};
    progress_.reset();
}

void ExplorerWork::Take(WPARAM job, LPARAM figure)
{
    // A message from a job since stopped may still be queued; it must not touch the new one.
    if (!job_.IsCurrent(job))
        return;
    if (figure != toolkit::kJobEnded) {
        if (progress_)
            progress_->ShowFigure(figure);
        else if (OnProgress)
            OnProgress(running_, figure);
        return;
    }
    // Filled before running_ is cleared below.
    JobEnd end{running_, nullptr, job_.StopRequested()};
    try {
        job_.Finish();
    } catch (...) {
        end.failure = std::current_exception();
    }
    running_ = Job::None;
    // Gone before the end is told: a summary box comes up over the window.
    progress_.reset();
    // Emptied before the call, since the callback may itself Start the next job and set ended_
    // anew.
    if (const Ended ended = std::exchange(ended_, {}))
        ended(end);
}

void ExplorerWork::WaitForEnd()
{
    while (Busy()) {
        toolkit::Application.ProcessMessages();
        // The wait is cut at 5 ms, so Busy is asked again even without a message.
        if (Busy())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}
