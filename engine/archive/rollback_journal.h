#pragma once

// Crash safety of an archive changed where it stands, as SQLite keeps its
// databases: the bytes a run will overwrite are saved beside the archive
// first, with what identifies the archive before and after the change, and
// flushed to the disk; then the archive is marked half-written, changed, its
// mark taken off and flushed, and the journal's removal ends the run.
//
// A journal is used only on the archive state it was written for: the same
// file (whatever name it is reached by), a length between the old and the
// new one, and every saved byte either the old or the new one. Putting the
// old bytes and length back then gives the old archive again, whatever part
// of the change had reached the disk. A journal that fits nothing is set
// aside under a name of its own and the archive is not touched. Readers
// refuse an archive whose journal stands beside it, and one that bears the
// mark: through any name of the file, even where the journal lies beside
// another name (a hard link).

#include <cstdint>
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

// True when a journal beside archivePath was written for this very file (by
// its identity): a run through this name has not ended. Cheap: the
// journal's first bytes only.
bool JournalStandsFor(const std::string& archivePath, platform::File& archive);

// True when the archive starts with the mark of a change in place that has
// not ended: a run was killed, or is at work under the writers' lock.
bool IsMarkedHalfWritten(platform::File& archive);

class RollbackJournal {
public:
    // Saves the bytes of archive that newStart will overwrite (the rest of
    // the change goes past the old end), with newStart itself, the archive's
    // identity and its old and new length; flushes the journal and its
    // folder, then marks the archive half-written. Throws
    // "Cannot create file "<journal>". <reason>", "Stream read error",
    // "Stream write error".
    RollbackJournal(const std::string& archivePath, platform::File& archive, const std::string& newStart,
                    std::uint64_t newLength);
    RollbackJournal(const RollbackJournal&) = delete;
    RollbackJournal& operator=(const RollbackJournal&) = delete;
    // A run that fails after it began to write puts the old archive back at
    // once; should even that fail, the journal stays for the next run.
    ~RollbackJournal();

    // newStart as it goes over the archive: the mark in place of its
    // signature until Commit takes it off.
    const std::string& MarkedStart() const { return markedStart_; }

    // Writes the signature over the mark, flushes the changed archive, then
    // removes the journal and flushes the folder: from then on the change
    // stands. Throws "Stream write error".
    void Commit();

private:
    const std::string path_;
    platform::File& archive_;
    std::string saved_;
    std::string markedStart_;
    std::string signature_;  // newStart's own, which Commit puts over the mark
    std::uint64_t oldLength_;
    bool committed_ = false;
};

// What a writer, holding the archive's lock, does first with what a run that
// did not finish left: a journal that fits the archive rolls it back (or is
// only removed where the archive shows its run wrote nothing yet, or had
// ended), one that fits nothing is set aside, each told to report. archive is
// the file at archivePath opened for updating, or nullptr when no archive
// stands there (a new one will). Throws "<shownPath>: a run that did not
// finish left this archive half-written and no rollback journal beside it
// fits it; an update through the name that run used rolls it back" for a
// marked archive that no journal here fits, "Stream write error" when the
// archive cannot be put back (the journal then stays), and "Cannot remove
// "<journal>". <reason>" when the journal can be neither removed nor set
// aside.
void SettleLeftJournal(const std::string& archivePath, const std::string& shownPath, platform::File* archive,
                       const LeftOverReport& report);

}  // namespace brv
