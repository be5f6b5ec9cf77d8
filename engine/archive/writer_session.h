#pragma once

// How every writer of archives (pack, pack --like, update, Compact) begins
// and ends, in one place: the writers' lock on the archive it changes or
// replaces, then, under that lock and through a handle that can write, the
// settling of what runs that did not finish left (a rollback journal, the
// temporary files of a replace); at the end, the new file renamed over the
// archive while the lock still keeps other writers out where the system
// allows.

#include <string>

#include "platform/file.h"
#include "xpac/left_overs.h"

namespace brv {

class PendingArchive;

class WriterSession {
public:
    enum class Access {
        // The run writes this archive: changed where it stands, or replaced
        // by a new file (the file must be writable as for a change in place).
        Write,
        // The run only reads it, for a new archive elsewhere.
        Read,
    };

    // target is a full path with links followed. Where no file stands there
    // (a new archive), no lock is taken, but a journal or temporary files
    // left under its name are still settled. Throws what LockForWriting and
    // SettleLeftJournal throw, and "Cannot open file ..." for an archive the
    // run may not write.
    WriterSession(const std::string& target, const std::string& shownPath, Access access, double waitSeconds,
                  const LeftOverReport& onLeftOver);
    WriterSession(const WriterSession&) = delete;
    WriterSession& operator=(const WriterSession&) = delete;

    // False when no file stood at target.
    bool HoldsArchive() const { return file_.IsOpen(); }
    platform::File& File() { return file_; }

    // Gives the file up before a rename replaces it, where the system
    // renames nothing over an open file; elsewhere the lock is held on
    // until the new file stands under the name.
    void ReleaseBeforeReplace();
    // Commits pending over target (ReleaseBeforeReplace first).
    void Replace(PendingArchive& pending, bool replaceExisting);

private:
    platform::File file_;
};

}  // namespace brv
