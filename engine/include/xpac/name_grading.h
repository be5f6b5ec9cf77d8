#pragma once

// The evidence that archives give a names list: which names' hashes they
// hold, and which names their entries' data spells out (the references scan
// of the name recovery, read as it stands or beside the referring entry's
// folder). And the evidence a search records of the names it adds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "xpac/name_evidence.h"
#include "xpac/name_recovery.h"

namespace brv {

struct GradeOptions {
    // Worker threads of the references scan; 0 means one per core.
    unsigned threads = 0;
    RecoveryProgress progress;
    // Seen within the scan: GradeNameList then throws RecoveryStopped and writes nothing.
    std::stop_token stop;
};

struct GradeSummary {
    // The list's lines (empty ones left out) per grade, once graded.
    std::array<std::size_t, kNameGrades> lines{};
    // Names whose grade rose or fell.
    std::size_t raised = 0;
    std::size_t lowered = 0;
    // Every pair of names of one hash in the list: the first line's name and each other.
    std::vector<RivalPair> rivals;
};

// Checks every name of the list against the archives, and writes what it
// learnt into the list's evidence (renamed over it; the list stays as it
// is). A name whose hash is an entry of one of them is Found there, now; one
// whose hash it lacks loses what an earlier check of that archive found. A
// name that another entry's data spells, as it stands or beside that entry's
// folder, is Referenced by that entry; one no longer read there loses the
// references of that archive. Archives are told by their full paths; the
// evidence of archives not checked stays. Throws the errors of reading the
// list, its evidence and the archives ("<archive>: Invalid XPAC archive!"
// for a file that is none), "Cannot rewrite ..." as MergeNameLists does for
// a list holding a zero byte (the evidence of the names after it would be
// lost), and RecoveryStopped.
GradeSummary GradeNameList(const std::string& listPath, const std::vector<std::string>& archives,
                           const GradeOptions& options = {});

// A name read in the data of an entry other than its own.
struct ReadName {
    std::uint32_t hash = 0;
    std::string name;
    Referrer referrer;
};

// The names among knownNames that the archives' data spells, as it stands or
// beside the folder of the entry that holds it (nameOf gives that folder).
// Names of other hashes than those of knownNames are not looked for.
std::vector<ReadName> ReadNamesInData(const std::vector<std::string_view>& knownNames,
                                      const std::vector<std::string>& archives, const NameLookup& nameOf,
                                      const GradeOptions& options = {});

// One run of a search whose names go into a list: its id, its time, and the
// archives whose hashes it sought (full paths), to tell where each name's
// hash lies.
class GuessRunInfo {
public:
    // Reads the archives' tables when there are several, to tell which one
    // holds each hash. Throws as reading an archive does.
    explicit GuessRunInfo(const std::vector<std::string>& archives);

    const std::string& Id() const { return id_; }
    // The evidence of a name the recovery found: guessed by its strategy
    // and tier with its precision in this run; for a reference, the entry
    // whose data holds it and that entry's archive.
    Evidence Guessed(const RecoveredName& name) const;
    // The evidence of a name a pattern hit, the pattern's share of right
    // hits (1 - expected false hits / hits) its precision.
    Evidence PatternGuessed(std::uint32_t hash, double precision) const;
    // A person accepted the name this run proposed.
    Evidence Accepted(std::uint32_t hash) const;

private:
    // The first archive that holds hash; empty when none given does.
    std::string ArchiveOf(std::uint32_t hash) const;

    std::string id_;
    std::int64_t time_;
    std::vector<std::string> archives_;
    // Hash and archive, sorted; only with several archives.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> holders_;
};

// The names of these rows of result.names with their evidence, as a list
// records them when they are added: each guessed in the run (its strategy,
// precision and, for a reference, the entry whose data holds it), and
// accepted too where a person picked it rather than the search's verdict.
std::vector<NamedEvidence> NamesWithEvidence(const RecoveryResult& result, const std::vector<std::size_t>& rows,
                                             const GuessRunInfo& run, bool pickedByPerson);
// The names the recovery accepted, as AcceptedNames (xpac/guess_archives.h)
// gives them, with their evidence: what --append-to and Find Names' Accept
// All Accepted add.
std::vector<NamedEvidence> AcceptedNamesWithEvidence(const RecoveryResult& result, const GuessRunInfo& run);

// The share of a pattern run's names that are right, estimated from the
// false hits its candidates are expected to draw: what the names it adds
// are recorded with.
double PatternPrecision(double expectedFalse, std::size_t names);

}  // namespace brv
