#pragma once

// Guessing the names of archives' unknown hashes from names lists, as `xpac
// guess` and the explorer's Find Names do: the inputs read once, in one
// order, and the whole automatic recovery (`guess --auto`) over them, so that
// the command and the window propose and accept the same names.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "xpac/archive_reader.h"
#include "xpac/name_base.h"
#include "xpac/name_guess.h"
#include "xpac/name_recovery.h"

namespace brv {

struct GuessRequest {
    // The names lists, the first that has a hash naming it; the list beside
    // the program when empty.
    std::vector<std::string> namesLists;
    // {word}: each non-empty line of this file; no words when empty.
    std::string wordsPath;
    std::vector<std::string> patterns;
    // Hashes to find, and then the hashes of these archives that no list names.
    std::vector<std::uint32_t> hashes;
    std::vector<std::string> archives;
};

// What a guess starts from, read in this order: the lists, the known parts
// of their names, the words, the patterns, then the hashes to find. Throws
// what NameBase's load throws, for the lists and for the words file;
// PatternError for a pattern it cannot read; and for each archive "Cannot
// open file ...", "<archive>: Invalid XPAC archive!" (ErrorKind::NotAnArchive)
// for a file that is none, "<archive>: Stream read error" for a table cut
// short, and the text of a table too large to hold (xpac/archive_reader.h).
// An archive is read as a reader of this project reads it, under the
// readers' lock, and shared with other readers.
class GuessInputs {
public:
    explicit GuessInputs(const GuessRequest& request);
    GuessInputs(const GuessInputs&) = delete;
    GuessInputs& operator=(const GuessInputs&) = delete;
    ~GuessInputs();

    const NameBase& Base() const { return base_; }
    const KnownNameParts& Known() const { return *known_; }
    const std::vector<GuessPattern>& Patterns() const { return patterns_; }
    const TargetSet& Targets() const { return *targets_; }
    const std::vector<std::string>& Archives() const { return archives_; }

private:
    NameBase base_;
    std::unique_ptr<KnownNameParts> known_;
    std::vector<GuessPattern> patterns_;
    std::unique_ptr<TargetSet> targets_;
    std::vector<std::string> archives_;
};

struct ArchiveRecoveryOptions {
    // The share of accepted names that must be right, estimated.
    double precision = 0.999;
    // Worker threads; 0 means one per core.
    unsigned threads = 0;
    RecoveryProgress progress;
    // Asks the recovery to stop: it throws Stopped (xpac/xpac_error.h).
    std::stop_token stop;
};

// guess --auto over the inputs: every strategy on the lists' names, the
// references in the archives' data (an entry's name, where a list has it,
// placing what it refers to), and the patterns. Throws Stopped once a stop
// is asked, "Cannot open file ..." when an archive cannot be read again, and
// std::bad_alloc.
RecoveryResult RecoverArchiveNames(const GuessInputs& inputs, const ArchiveRecoveryOptions& options = {});
// The same from the request, its inputs read first; throws as GuessInputs
// does too, and Stopped for a stop asked while they were read.
RecoveryResult RecoverArchiveNames(const GuessRequest& request, const ArchiveRecoveryOptions& options = {});

// An archive's table as a guess reads it, under a reader's lock, shared with
// other readers. Throws as GuessInputs does for an archive.
ArchiveTable ReadGuessedTable(const std::string& archive);

// The names a recovery accepted, surest first, as --append-to takes them.
std::vector<std::string> AcceptedNames(const RecoveryResult& result);

}  // namespace brv
