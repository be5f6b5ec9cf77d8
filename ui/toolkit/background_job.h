#pragma once

// Long work on a thread of its own, so the window that started it repaints,
// scrolls and answers throughout. The worker never calls a window: it posts
// its progress and its end to the window as messages, and the window takes
// the outcome on its own thread. A failure of the work (a bad_alloc, an
// XpacError) is thrown there, as if the window's thread had thrown it.

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <stop_token>
#include <thread>

namespace toolkit {

// lParam of the message that tells the work has ended; any other lParam is a
// progress figure.
inline constexpr LPARAM kJobEnded = -1;

// Thrown by work that stops once asked; the engine's brv::Stopped counts too.
struct JobStopped {};

// What the worker has of the job.
class JobProgress {
public:
    JobProgress(HWND window, UINT message, WPARAM job, std::stop_token stop)
        : window_(window), message_(message), job_(job), stop_(std::move(stop))
    {
    }
    bool StopRequested() const { return stop_.stop_requested(); }
    // For work that looks for a stop on threads of its own.
    const std::stop_token& StopToken() const { return stop_; }
    // Throws JobStopped, which ends the work quietly, when a stop was asked.
    void ThrowIfStopped() const;
    // Posts figure (0 or more) when it differs from the last one posted: a
    // figure per step would flood the window's queue.
    void Report(LPARAM figure);

private:
    HWND window_;
    UINT message_;
    WPARAM job_;
    std::stop_token stop_;
    LPARAM last_ = -1;
};

class BackgroundJob {
public:
    using Work = std::function<void(JobProgress& progress)>;

    // Posts message to window: wParam is the job's number, lParam a progress
    // figure or kJobEnded. The window must outlive every job started here.
    BackgroundJob(HWND window, UINT message) : window_(window), message_(message) {}
    ~BackgroundJob() { Cancel(); }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs work on a new thread, once the job before is cancelled.
    void Start(Work work);
    // Asks the running work to stop, without waiting for it.
    void RequestStop() { worker_.request_stop(); }
    // Asks it to stop and waits for it; its messages still queued are then
    // no longer this job's.
    void Cancel();
    // A work started and its end not yet taken by Finish.
    bool Running() const { return worker_.joinable(); }
    // True once a stop was asked of the work running.
    bool StopRequested() const { return Running() && worker_.get_stop_token().stop_requested(); }
    // True when a message of this job's is from the work running now, not
    // from one cancelled since.
    bool IsCurrent(WPARAM job) const { return Running() && job == job_; }
    // On the end message: waits for the thread to end (it has nothing left
    // to do), then throws what the work threw.
    void Finish();

private:
    HWND window_;
    UINT message_;
    WPARAM job_ = 0;
    // Written by the worker before it posts its end; read by the window's
    // thread only once the thread is joined.
    std::exception_ptr failure_;
    std::jthread worker_;
};

}  // namespace toolkit
