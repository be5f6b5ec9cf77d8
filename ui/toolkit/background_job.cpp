/*
 * Runs one work at a time on a worker thread and posts numbered messages to a window. The work
 * reports through JobProgress; on the end message the window calls Finish, which joins the thread
 * and rethrows a stored failure.
 */
#include "background_job.h"

#include <utility>

#include "xpac/xpac_error.h"

namespace toolkit {

void JobProgress::ThrowIfStopped() const
{
    if (StopRequested())
        throw JobStopped{};
}

void JobProgress::Report(LPARAM figure)
{
    if (figure == last_)
        return;
    last_ = figure;
    PostMessageA(window_, message_, job_, figure);
}

void BackgroundJob::Start(Work work)
{
    // Joins the former worker first, so it cannot write failure_ while that is being cleared.
    Cancel();
    failure_ = nullptr;
    const WPARAM job = ++job_;
    worker_ = std::jthread([this, job, work = std::move(work)](std::stop_token stop) {
        JobProgress progress(window_, message_, job, std::move(stop));
        try {
            work(progress);
        } catch (const JobStopped&) {
            // Asked for: no failure.
        } catch (const brv::Stopped&) {
        } catch (...) {
            failure_ = std::current_exception();
        }
        // Posted after a stop or failure too, so the window still gets its cue to call Finish.
        PostMessageA(window_, message_, job, kJobEnded);
    });
}

void BackgroundJob::Cancel()
{
    if (!worker_.joinable())
        return;
    worker_.request_stop();
    worker_.join();
    worker_ = std::jthread();
}

void BackgroundJob::Finish()
{
    if (worker_.joinable())
        worker_.join();
    worker_ = std::jthread();
    // Emptied before the throw, so a second Finish does not throw the same failure again.
    if (const std::exception_ptr failure = std::exchange(failure_, nullptr))
        std::rethrow_exception(failure);
}

}  // namespace toolkit
