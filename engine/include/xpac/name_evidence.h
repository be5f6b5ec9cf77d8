#pragma once

// What is known of each name of a names list: whether the game's own data
// spells it, whether an archive holds its hash, whether a search guessed it,
// or whether it only came in with a list. A 32-bit hash matches about one
// candidate in 2^32 by chance, so a name that hits a hash is not yet the
// hash's name; the evidence tells how it got into the list.
//
// The evidence is kept beside the list, never inside it: the list stays one
// name a line for every program that reads it, and EvidencePath(list) holds
// one line per piece of evidence of one name:
//
//   xpac names evidence 1                                  (the first line)
//   HASH <tab> KIND <tab> TIME <tab> SOURCE <tab> DETAIL <tab> NAME
//
// HASH is the name's hash in eight hexadecimal digits; KIND one of
// EvidenceKindName; TIME "2025-01-31T12:00:00Z" (UTC) or "-"; SOURCE the
// archive or list it came from, with '%', control bytes and a lone "-"
// written as %XX, or "-" for none; DETAIL "-" or space-separated key=value
// (run, strategy, tier, precision, entry); NAME the rest of the line, its
// bytes as they stand. A list without the file beside it has every name
// Listed. Lines of names the list no longer holds are ignored, and left out
// when a command writes the file again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brv {

class NameBase;

// Weakest first: a stronger grade compares greater.
enum class NameGrade {
    Listed,     // came in with a list; nothing is known of it
    Guessed,    // a search made it for the hash, with an estimated precision
    Found,      // its hash is an entry of an archive that was checked
    Confirmed,  // the data of another entry spells it, or a person accepted it
};
constexpr std::size_t kNameGrades = 4;
// "listed", "guessed", "found", "confirmed".
const char* GradeName(NameGrade grade);

enum class EvidenceKind {
    Listed,      // came in with the list SOURCE when it was merged
    Guessed,     // by a run of a search: run, strategy, tier, precision; entry for a reference
    Found,       // its hash is an entry of the archive SOURCE, checked at TIME
    Referenced,  // read in the data of the entry `entry` of the archive SOURCE
    Accepted,    // a person accepted it (run: the search that proposed it)
};
constexpr std::size_t kEvidenceKinds = 5;
// "listed", "guessed", "found", "referenced", "accepted".
const char* EvidenceKindName(EvidenceKind kind);
NameGrade GradeOf(EvidenceKind kind);
// Whether the evidence tells where the name came from. Found does not: it
// checks a hash, and a search guesses names for the hashes an archive holds.
// A name with no such evidence came in with its list.
bool IsOrigin(EvidenceKind kind);

// Seconds since 1970-01-01 00:00:00 UTC.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();
std::int64_t EvidenceNow();
// "2025-01-31T12:00:00Z"; "-" for kNoTime.
std::string FormatEvidenceTime(std::int64_t time);

struct Evidence {
    EvidenceKind kind = EvidenceKind::Listed;
    std::int64_t time = kNoTime;
    // The archive (full path) or, for Listed, the list; empty for none.
    std::string source;
    // The run of the search (Guessed, Accepted), as NewRunId makes them.
    std::string run;
    // Guessed: the strategy ("numbers", "references", "pattern", ...) and its tier.
    std::string strategy;
    std::optional<unsigned> tier;
    // Guessed: the estimated precision in millionths (999870 for 99.987%).
    std::optional<std::uint32_t> precision;
    // Referenced, and Guessed by a reference: the entry whose data holds the name.
    std::optional<std::uint32_t> entry;

    bool operator==(const Evidence&) const = default;
};

// The detail as the evidence file writes it, "run=... strategy=... tier=...
// precision=0.999870 entry=0A1B2C3D", each key only where it is given;
// empty for none.
std::string FormatEvidenceDetail(const Evidence& evidence);

// A new run's id: its UTC time and four random hexadecimal digits,
// "20250131-120000-3f9a".
std::string NewRunId();

// The evidence file of a names list: the list's path followed by ".evidence".
std::string EvidencePath(const std::string& listPath);

// Throws "Cannot read the evidence "<full path>", line N: <what is wrong>"
// for a damaged or hostile evidence file beside the list, and the file
// errors of reading it; nothing for a list without one. Called before a long
// search whose names will be recorded there.
void CheckEvidenceTarget(const std::string& listPath);

// A name and the evidence to record for it.
struct NamedEvidence {
    std::string name;
    std::vector<Evidence> evidence;
};

struct AppendedNames;

// Appends the names as AppendNames does, then records the evidence of those
// it wrote (a name the list held already gets none: it keeps what it had).
// Throws as AppendNames and CheckEvidenceTarget do, and "Stream write
// error" when the evidence cannot be written (the names then stay in the
// list, with no evidence: Listed).
AppendedNames AppendNamesWithEvidence(const std::string& listPath, const std::vector<NamedEvidence>& names);

// The grades of the names a base was loaded with, from the evidence beside
// each of its lists, and the rivals of each hash: other names of the lines
// with the same hash, which the first line in file order outranks, indexed
// at the first question about them from the lines the base kept aside (its
// SharedHashLines). A name's grade is its strongest evidence, but a hash
// found in the archive a guess of the name was made for leaves it guessed.
// The base must outlive it and stay as loaded.
class NameGrades {
public:
    // listPaths: those the base was loaded from, in the same order. Throws
    // as CheckEvidenceTarget does.
    NameGrades(const NameBase& base, const std::vector<std::string>& listPaths);
    // The same, where a damaged evidence file is no failure: the names of
    // its list show as Listed, and warnings gets the error's text.
    static NameGrades Tolerant(const NameBase& base, const std::vector<std::string>& listPaths,
                               std::vector<std::string>& warnings);
    NameGrades(NameGrades&&) noexcept;
    NameGrades& operator=(NameGrades&&) noexcept;
    ~NameGrades();

    // Whether any list has evidence beside it.
    bool HasEvidence() const;
    // The grade of the name the base gives hash; Listed for a hash it lacks.
    NameGrade GradeOf(std::uint32_t hash) const;
    // The grade of one name (a line of the base, or any other text).
    NameGrade GradeOfName(std::string_view name) const;
    // The grade of line (from 0) of the base's lines; Listed for an empty line.
    NameGrade GradeOfLine(std::size_t line) const;
    // The other names of hash in the base's lines, in line order, each once
    // (ASCII case folded); none for a hash with one name.
    std::vector<std::string_view> RivalsOf(std::uint32_t hash) const;
    // True when a line before this one has the same hash and another name.
    bool IsRivalLine(std::size_t line) const;
    // Everything recorded of one name, in file order.
    std::vector<Evidence> EvidenceOf(std::string_view name) const;
    // The list (from 0, in the order listPaths gave them) whose line gives
    // hash its name, where its evidence is recorded; none for a hash the
    // base lacks.
    std::optional<std::size_t> ListOf(std::uint32_t hash) const;
    // The lines of the base (empty ones left out) per grade.
    std::array<std::size_t, kNameGrades> LinesPerGrade() const;

private:
    struct Data;
    explicit NameGrades(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

// Two names of one hash: the one that stands first, which the list gives
// the hash, and the other, which is kept.
struct RivalPair {
    std::uint32_t hash = 0;
    std::string first;
    NameGrade firstGrade = NameGrade::Listed;
    std::string rival;
    NameGrade rivalGrade = NameGrade::Listed;
    // The merge moved `first` before the name that stood first, its
    // evidence being stronger.
    bool moved = false;
};

struct MergeSummary {
    std::size_t added = 0;   // names the list did not hold
    std::size_t joined = 0;  // names it held whose evidence grew
    // Every pair of names of one hash that the merge touched.
    std::vector<RivalPair> rivals;
};

// Writes to outputPath the list at listPath with the names of the other
// lists it lacks (ASCII case folded) added at its end in their order, in the
// list's own line ends, every line it had kept byte for byte; and beside it
// the evidence of both. A name the lists share gets the evidence of each.
// Where the lists give two names for one hash, the stronger evidence stands
// first (moved before the other, if need be), a tie keeps the list's order,
// and the other is kept as a rival. Merging again changes nothing.
// outputPath may be listPath. Both files are written beside their target
// and renamed over it, the evidence first. Throws the errors of reading the
// lists, as CheckEvidenceTarget does, "Cannot rewrite "<full path>": it
// holds a zero byte, and names after it would be lost" for such a list, and
// the errors of writing.
MergeSummary MergeNameLists(const std::string& listPath, const std::vector<std::string>& otherPaths,
                            const std::string& outputPath);

struct DropSummary {
    // The names taken out of the list, in list order.
    std::vector<std::string> dropped;
    // Names of those runs that stay: another run, a list or a person gave them too.
    std::size_t kept = 0;
};

// Takes back the guesses of the runs: each name they guessed loses that
// evidence, and leaves the list (every line of it) when nothing else tells
// where it came from (IsOrigin). "last" stands for the latest run of the
// list. Writes the list, then its evidence, each renamed over the old one.
// Throws as MergeNameLists does, and "No run "<run>" in the evidence of
// "<the evidence file's full path>"" for a run it does not know.
DropSummary DropGuesses(const std::string& listPath, const std::vector<std::string>& runs);

// Takes back every guess of these names (the list's names, ASCII case
// folded), whatever run made it, as DropGuesses does for a run: a name then
// leaves the list unless something else tells where it came from. Names the
// list does not hold, or holds with no guess, are left be. Throws as
// MergeNameLists does.
DropSummary DropGuessedNames(const std::string& listPath, const std::vector<std::string>& names);

// Records that a person accepted each of these names of the list (ASCII case
// folded), which makes it Confirmed; a name already accepted, or one the list
// does not hold, gets nothing. Returns the names recorded. Throws the errors
// of reading the list, as CheckEvidenceTarget does, and "Stream write error"
// (the evidence then as it was).
std::size_t ConfirmNames(const std::string& listPath, const std::vector<std::string>& names);

struct GuessRun {
    std::string id;
    std::int64_t time = kNoTime;  // its earliest evidence
    std::size_t names = 0;
    std::vector<std::string> strategies;  // sorted
};

// The runs whose guesses the list's evidence holds, oldest first.
std::vector<GuessRun> GuessRuns(const std::string& listPath);

}  // namespace brv
