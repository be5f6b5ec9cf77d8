#include "archive/archive_lock.h"

#include <chrono>
#include <thread>

#include "archive/rollback_journal.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

platform::File OpenFor(const std::string& path, ArchiveWriteLock::Access access)
{
    return access == ArchiveWriteLock::Access::Update
               ? platform::File::OpenForUpdating(path)
               : platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
}

}  // namespace

ArchiveWriteLock::ArchiveWriteLock(const std::string& path, const std::string& shownPath, Access access,
                                   double waitSeconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waitSeconds));
    for (;;) {
        platform::File file = OpenFor(path, access);
        // A writer that replaced the file while this one waited locked the
        // old file, which no longer has the name: the new one is opened anew.
        if (file.TryLock(platform::File::LockKind::Exclusive) && file.IsFileAt(path)) {
            file_ = std::move(file);
            return;
        }
        if (Clock::now() >= deadline)
            throw XpacError(shownPath + ": another program is writing this archive");
        // Closed while waiting, so that the writer at work can rename over it on Windows.
        file.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ArchiveWriteLock::ReleaseBeforeReplace()
{
    if (!platform::kRenamesOverOpenFiles)
        file_.Close();
}

void LockForReading(platform::File& archive, const std::string& archivePath)
{
    archive.Lock(platform::File::LockKind::Shared);
    // A writer removes its journal before it lets the lock go: one seen now
    // belongs to a run that was killed or lost its power midway.
    if (platform::PathExists(JournalPath(archivePath)))
        throw XpacError(archivePath + ": a run that did not finish left this archive half-written; the next update of "
                                      "it rolls it back");
}

}  // namespace brv
