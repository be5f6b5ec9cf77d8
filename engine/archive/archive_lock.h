#pragma once

// One writer of an archive at a time, and readers of this project only while
// no writer is at work: a writer holds an exclusive lock on the archive for
// its whole run, a reader a shared one while it reads. Only the holder of the
// exclusive lock rolls back or removes what a run that did not finish left,
// so a live run's files are never touched.

#include <string>

#include "platform/file.h"

namespace brv {

class ArchiveWriteLock {
public:
    enum class Access {
        Update,  // the archive is changed where it stands
        Replace  // a new file is renamed over it; this handle only reads
    };

    // Opens the file at path (links already followed) and takes the
    // exclusive lock, trying again for up to waitSeconds while another
    // writer holds it. Throws "<shownPath>: another program is writing this
    // archive" once that time has passed, and the opening's own failures.
    ArchiveWriteLock(const std::string& path, const std::string& shownPath, Access access, double waitSeconds);

    platform::File& File() { return file_; }

    // Gives the file up before a rename replaces it, where the system
    // renames nothing over an open file; elsewhere the lock is held on
    // until the new file stands under the name.
    void ReleaseBeforeReplace();

private:
    platform::File file_;
};

// Takes the shared lock on archive (a reader's handle of the archive at
// archivePath), waiting while a writer holds the exclusive one. Throws
// "<archivePath>: a run that did not finish left this archive half-written;
// the next update of it rolls it back" when a writer's rollback journal
// stands beside it.
void LockForReading(platform::File& archive, const std::string& archivePath);

}  // namespace brv
