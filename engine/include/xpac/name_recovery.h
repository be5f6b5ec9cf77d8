#pragma once

// Recovering the names of unknown hashes from the names already known, and
// saying how sure each one is.
//
// Strategies turn the known list into candidates (number neighbours, extension
// swaps, sibling folders, token grids, learnt templates, learnt insertions,
// what recurs across folders, references read in the archives' data, and any
// patterns given). A 32-bit hash draws one false hit per 2^32 / unknowns
// candidates whatever the candidate, so each strategy's candidates are
// counted per plausibility tier: a tier that tried N candidates against U
// unknown hashes expects N * U / 2^32 false hits, and the share of its hits
// that are right follows without any ground truth. Names on one hash
// compete, "none of them" among them, and hashes are accepted from the most
// certain down while the expected share of false names stays within
// 1 - precision.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "xpac/content_type.h"
#include "xpac/name_guess.h"
#include "xpac/xpac_error.h"

namespace brv {

enum class RecoveryStrategy {
    Numbers,     // gaps and neighbours in a numbered family
    Extensions,  // a base name with another extension of its folder or its usual partner
    Siblings,    // base names lent between folders that differ in one path part
    Tokens,      // tokens seen at one position of a folder's names recombined
    Templates,   // a key seen in two path shapes teaches a rule for keys seen in one
    Insertions,  // "after token L (or before token R), insert or drop piece P"
    Recurring,   // number sets, names after a folder part and names shared, learnt across folders
    References,  // paths written in the archives' own data
    Pattern,     // the candidates of --pattern
};
constexpr std::size_t kRecoveryStrategies = 9;
// Plausibility tiers within a strategy, 0 the most plausible.
constexpr std::size_t kRecoveryTiers = 8;

// "numbers", "extensions", "siblings", "tokens", "templates", "insertions",
// "recurring", "references", "pattern".
const char* StrategyName(RecoveryStrategy strategy);

// The false hits that candidates tried against unknown hashes are expected to
// draw, with the margin that large runs need (measured: the plain estimate runs
// optimistic above tens of millions of candidates).
double ExpectedFalseHits(std::uint64_t candidates, std::size_t unknowns);

// Known names longer than this many bytes teach nothing: the work on a name
// grows with the square of its length, and no file system takes such a path.
constexpr std::size_t kMaxLearntNameLength = 512;

// Of each entry's data, this many bytes at most are scanned for references.
constexpr std::uint64_t kMaxReferenceScanBytes = 16 * 1024 * 1024;

using NameLookup = std::function<std::optional<std::string_view>(std::uint32_t hash)>;

// Told now and then how far a recovery is, in thousandths of the whole,
// rising to 1000 at its end; one call at a time, on any of its threads.
using RecoveryProgress = std::function<void(unsigned thousandths)>;

struct RecoveryOptions {
    // The share of accepted names that must be right, estimated.
    double precision = 0.999;
    // Worker threads; 0 means one per core.
    unsigned threads = 0;
    // Patterns whose candidates join those of the strategies.
    std::vector<const GuessPattern*> patterns;
    // Archives whose entries' data is read, each entry up to
    // kMaxReferenceScanBytes: for the names it refers to, and for what each
    // unknown entry's data is. A name whose extension contradicts its data
    // (a ".wav" name on PNG bytes) is never accepted.
    std::vector<std::string> archives;
    // The name the list gives a hash: a reference is also read relative to
    // the folder of the entry that makes it.
    NameLookup nameOf;
    RecoveryProgress progress;
    // Seen within a step of the work (a folder learnt, a batch of candidates,
    // a block of an entry's data), on every thread: RecoverNames then throws
    // Stopped (xpac/xpac_error.h); no thread starts another step, and
    // nothing is accepted.
    std::stop_token stop;
};

// The entry whose data holds a reference: its archive, as an index into
// RecoveryOptions::archives, and its hash.
struct Referrer {
    std::size_t archive = 0;
    std::uint32_t entry = 0;
    bool operator==(const Referrer&) const = default;
};

// The best name found for one hash.
struct RecoveredName {
    std::uint32_t hash = 0;
    std::string name;
    RecoveryStrategy strategy = RecoveryStrategy::Pattern;
    std::size_t tier = 0;
    // The estimated chance that this name is the hash's name, with every other
    // name found for the hash, and none of them, as the alternatives.
    double precision = 0;
    // Other names that hit the same hash.
    std::size_t rivals = 0;
    bool accepted = false;
    // What the entry's data is (null for a hash no archive holds), and
    // whether the name's extension contradicts it, which keeps it from
    // being accepted.
    const ContentType* type = nullptr;
    bool contradicted = false;
    // For References: an entry whose data holds the name.
    std::optional<Referrer> referrer;
};

struct StrategyTally {
    std::uint64_t candidates = 0;
    // Distinct names that hit an unknown hash.
    std::uint64_t hits = 0;
    double expectedFalse = 0;
    std::uint64_t accepted = 0;
};

struct RecoveryResult {
    // One per hash hit: accepted ones first, most certain first.
    std::vector<RecoveredName> names;
    std::array<StrategyTally, kRecoveryStrategies> tallies{};
    // Per strategy and tier, for those who tune the tiers.
    std::array<std::array<StrategyTally, kRecoveryTiers>, kRecoveryStrategies> tiers{};
    std::size_t accepted = 0;
    // Known names longer than kMaxLearntNameLength, left out of learning.
    std::size_t skippedNames = 0;
    // The expected number of false names among the accepted ones.
    double expectedFalseAccepted = 0;
};

// Candidates from knownNames (archive-side names, one per element; empty ones
// are skipped) tested against targets, the hashes nobody has named yet. The
// names must stay put for the call. Throws Stopped when options.stop asks;
// for the archives, "Cannot open file ..." and "Stream read error" as their
// tables are read (xpac/archive_reader.h); PatternError for a pattern of too
// many candidates (xpac/name_guess.h); and std::bad_alloc. Memory follows
// the distinct texts the strategies learn, not the candidates they make.
RecoveryResult RecoverNames(const std::vector<std::string_view>& knownNames, const TargetSet& targets,
                            const RecoveryOptions& options = {});

// The known names of a list, without its empty lines.
std::vector<std::string_view> NonEmptyLines(const NameList& names);

}  // namespace brv
