#include "archive/archive_lock.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "archive/rollback_journal.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// A bounded wait in short pauses, which a stop ends at once.
class Wait {
public:
    Wait(double seconds, std::stop_token stop) : stop_(std::move(stop))
    {
        // A wait longer than the clock holds is a wait without end in practice.
        const double bounded = seconds > 0 ? std::min(seconds, 1e9) : 0;
        deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
    }

    bool Over() const { return Clock::now() >= deadline_; }

    void Pause() const
    {
        if (stop_.stop_requested())
            throw Stopped{};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stop_.stop_requested())
            throw Stopped{};
    }

private:
    using Clock = std::chrono::steady_clock;
    std::stop_token stop_;
    Clock::time_point deadline_;
};

template <typename Open>
platform::File OpenWaiting(const Wait& wait, const Open& open)
{
    for (;;) {
        try {
            return open();
        } catch (const XpacError& failure) {
            if (failure.Kind() != ErrorKind::HeldOpen || wait.Over())
                throw;
        }
        wait.Pause();
    }
}

// True when the lock that keeps a writer out is only readers' shared locks.
bool OnlyReadersHold(const std::string& path)
{
    try {
        platform::File probe = platform::File::OpenForReading(path, platform::Sharing::OthersMayReadAndWrite);
        return probe.TryLock(platform::File::LockKind::Shared);
    } catch (const XpacError&) {
        return false;
    }
}

}  // namespace

platform::File LockForWriting(const std::string& path, const std::string& shownPath, bool writable,
                              double waitSeconds)
{
    const Wait wait(waitSeconds, {});
    const auto open = [&] {
        return writable ? platform::File::OpenForUpdating(path)
                        : platform::File::OpenForReading(path, platform::Sharing::OthersMayReadAndWrite);
    };
    int readersSeen = 0;
    for (;;) {
        platform::File file = OpenWaiting(wait, open);
        if (file.TryLock(platform::File::LockKind::Exclusive)) {
            if (file.IsFileAt(path))
                return file;
            // A writer replaced the file while this one waited: the old file
            // no longer has the name, the new one is opened anew.
            continue;
        }
        // Closed while waiting, so that the writer at work can rename over it on Windows.
        file.Close();
        if (wait.Over()) {
            if (!OnlyReadersHold(path))
                throw XpacError(ErrorKind::AnotherWriter, shownPath + ": another program is writing this archive");
            // A shared lock got in: readers hold the archive, or the writer
            // that held it has just let go, so the lock is tried again first.
            if (++readersSeen < 3)
                continue;
            throw XpacError(ErrorKind::AnotherReader, shownPath + ": another program is reading this archive");
        }
        wait.Pause();
    }
}

platform::File OpenForReading(const std::string& path, platform::Sharing sharing, double waitSeconds,
                              std::stop_token stop)
{
    const Wait wait(waitSeconds, std::move(stop));
    return OpenWaiting(wait, [&] { return platform::File::OpenForReading(path, sharing); });
}

void LockForReading(platform::File& archive, const std::string& shownPath, double waitSeconds, std::stop_token stop)
{
    const Wait wait(waitSeconds, std::move(stop));
    while (!archive.TryLock(platform::File::LockKind::Shared)) {
        if (wait.Over())
            throw XpacError(ErrorKind::AnotherWriter, shownPath + ": another program is writing this archive");
        wait.Pause();
    }
    if (IsMarkedHalfWritten(archive) || JournalStandsFor(shownPath, archive))
        throw XpacError(shownPath + ": a run that did not finish left this archive half-written; the next update of "
                                    "it rolls it back");
}

}  // namespace brv
