#pragma once

// The explorer's long work: naming, opening, extracting, saving, compacting,
// and the mods' (making, checking, applying, reverting).
// One job at a time runs on a worker (toolkit::BackgroundJob), and which one
// runs is this one value. The window's thread starts it, sees its progress
// and takes its end; what the worker makes it hands over in a state of its
// own that the window reads only once the worker is joined. A job with a
// window of its own shows its progress there, with a Cancel button where
// stopping it is safe; the others tell theirs to the status bar.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "toolkit/background_job.h"
#include "toolkit/form.h"
#include "work_progress.h"

enum class Job : std::uint8_t {
    None, Names, Opening, Extracting, Saving, Compacting,
    MakingMod, CheckingMods, ApplyingMods, RevertingMods
};

// Figures besides the thousandths: the job waits for another writer of the
// archive to finish; the job works on, how far it is unknown.
inline constexpr LPARAM kWaitingForWriter = 1001;
inline constexpr LPARAM kShareUnknown = 1002;

struct JobEnd {
    Job job = Job::None;
    // What the work threw; null when it ended by itself or stopped.
    std::exception_ptr failure;
    // A stop was asked of it: Cancel, Esc.
    bool stopped = false;
};

class ExplorerWork {
public:
    using Task = toolkit::BackgroundJob::Work;
    using Ended = std::function<void(const JobEnd& end)>;

    // How a job shows: in a progress window with this caption, or in the
    // status bar for none. A job that can be cancelled stops where it safely
    // can when asked.
    struct Showing {
        const char* caption = nullptr;
        bool cancellable = true;
    };

    // message: the window's message for the work, which it hands to Take.
    ExplorerWork(toolkit::TForm& window, UINT message);
    ~ExplorerWork();
    ExplorerWork(const ExplorerWork&) = delete;
    ExplorerWork& operator=(const ExplorerWork&) = delete;

    Job Running() const { return running_; }
    bool Busy() const { return running_ != Job::None; }
    bool CanCancel() const { return Busy() && showing_.cancellable; }
    // Runs task, once what ran before is stopped; ended is told on the
    // window's thread when it has ended, unless Stop comes first.
    void Start(Job job, Showing showing, Task task, Ended ended);
    // Asks a job that can be cancelled to stop; its end is told as always.
    void Cancel();
    // Stops the job, waits for it and forgets it: its end is never told.
    void Stop();
    // The window's message of the work: a progress figure or the end.
    void Take(WPARAM job, LPARAM figure);
    // Runs the window's messages until the work has ended.
    void WaitForEnd();

    // Progress of a job without a window of its own.
    std::function<void(Job job, LPARAM figure)> OnProgress;

private:
    toolkit::TForm& window_;
    Job running_ = Job::None;
    Showing showing_;
    Ended ended_;
    std::unique_ptr<WorkProgress> progress_;
    // Last, so the work stops before anything it uses goes.
    toolkit::BackgroundJob job_;
};
