#pragma once

// Crash safety of an archive changed where it stands, as SQLite keeps its
// databases: the bytes a run will overwrite are saved beside the archive
// first, with the archive's length, and flushed to the disk; only then is
// the archive written and flushed, and the journal's removal is the moment
// the change is made. A journal found beside an archive belongs to a run that
// did not finish: putting its bytes back and the old length gives the old
// archive again, whatever part of the change had reached the disk.

#include <cstdint>
#include <functional>
#include <string>

#include "xpac/left_overs.h"

namespace brv {

namespace platform {
class File;
}

// "." + the archive's file name + ".journal", beside the archive: hidden on
// Linux and ending in no archive's extension, as the temporary files of
// PendingArchive. archivePath is taken as a full path once links are followed.
std::string JournalPath(const std::string& archivePath);

class RollbackJournal {
public:
    // Saves the first savedLength bytes of archive (those the run will
    // overwrite; the rest of the change goes past the old end) and its
    // length, and flushes the journal and its folder. Throws "Cannot create
    // file "<journal>". <reason>", "Stream read error", "Stream write error".
    RollbackJournal(const std::string& archivePath, platform::File& archive, std::uint64_t savedLength);
    RollbackJournal(const RollbackJournal&) = delete;
    RollbackJournal& operator=(const RollbackJournal&) = delete;
    // A run that fails after it began to write puts the old archive back at
    // once; should even that fail, the journal stays for the next run.
    ~RollbackJournal();

    // Flushes the changed archive, then removes the journal and flushes the
    // folder: from then on the change stands. Throws "Stream write error".
    void Commit();

private:
    const std::string path_;
    platform::File& archive_;
    std::string saved_;
    std::uint64_t oldLength_;
    bool committed_ = false;
};

// Rolls archive (opened for updating, its exclusive lock held) back with the
// journal a run that did not finish left beside it, removes that journal and
// tells report of it. A journal cut short was never complete on the disk, so
// its run wrote nothing into the archive: it is only removed. Nothing when
// there is no journal. Throws "Stream write error" when the archive cannot
// be put back (the journal then stays).
void RollBackLeftJournal(const std::string& archivePath, platform::File& archive, const LeftOverReport& report);

}  // namespace brv
