/*
 * Runs the timer for the looks and compares file stamps to choose the next step.
 */
#include "archive_watch.h"

#include "xpac/system_files.h"

ArchiveWatch::ArchiveWatch(HWND window, UINT_PTR timerId, UINT intervalMs) : window_(window), timerId_(timerId)
{
    SetTimer(window_, timerId_, intervalMs, nullptr);
}

ArchiveWatch::~ArchiveWatch() { KillTimer(window_, timerId_); }

ArchiveWatch::Step ArchiveWatch::Look(const explorer::ArchiveModel& model, bool changesPending) const
{
    if (!model.ChangedOnDisk())
        return Step::Nothing;
    // A stamp is kept, not a flag: a further write makes the two differ, and the change is
    // reported again.
    if (kept_ && brv::StampOfFile(model.Path()) == kept_)
        return Step::Nothing;
    return changesPending ? Step::Ask : Step::ReadAgain;
}

void ArchiveWatch::Kept(const explorer::ArchiveModel& model) { kept_ = brv::StampOfFile(model.Path()); }
