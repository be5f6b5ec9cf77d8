#include "archive/writer_session.h"

#include "archive/archive_lock.h"
#include "archive/pending_archive.h"
#include "archive/rollback_journal.h"

namespace brv {

namespace {

// The handle a settling writes through: the session's own when it may
// write, else one opened for it that must be the very file locked.
void Settle(platform::File& locked, bool mayWrite, const std::string& target, const std::string& shownPath,
            const LeftOverReport& onLeftOver)
{
    if (mayWrite || (!IsMarkedHalfWritten(locked) && !platform::PathExists(JournalPath(target)))) {
        SettleLeftJournal(target, shownPath, &locked, onLeftOver);
        return;
    }
    platform::File writable = platform::File::OpenForUpdating(target);
    if (writable.Identity() != locked.Identity())
        throw XpacError(ErrorKind::AnotherWriter, shownPath + ": another program is writing this archive");
    SettleLeftJournal(target, shownPath, &writable, onLeftOver);
}

}  // namespace

WriterSession::WriterSession(const std::string& target, const std::string& shownPath, Access access,
                             double waitSeconds, const LeftOverReport& onLeftOver)
{
    if (platform::PathExists(target)) {
        // A source that is only read still takes the writers' lock: no other
        // writer may change it while it is read.
        file_ = LockForWriting(target, shownPath, access == Access::Write, waitSeconds);
        Settle(file_, access == Access::Write, target, shownPath, onLeftOver);
    } else {
        SettleLeftJournal(target, shownPath, nullptr, onLeftOver);
    }
    for (const LeftOverFile& file : RemoveLeftOverFiles(target))
        if (onLeftOver)
            onLeftOver(file);
}

void WriterSession::ReleaseBeforeReplace()
{
    if (!platform::kRenamesOverOpenFiles)
        file_.Close();
}

void WriterSession::Replace(PendingArchive& pending, bool replaceExisting)
{
    ReleaseBeforeReplace();
    pending.Commit(replaceExisting);
}

}  // namespace brv
