#pragma once

// recovery/: finding names for the hashes no list names. It builds on names/
// and archive/ (which it reads entries' data through) and nothing above them.
//
//   name_recovery.cpp          RecoverNames (xpac/name_recovery.h): the strategies'
//                              candidates gathered, then scored
//   guess_archives.cpp         the whole `guess` of archives and their lists, for
//                              xpac and the explorer's Find Names (xpac/guess_archives.h)
//   known_corpus.cpp           the known names by folder, as every strategy reads them
//   fingerprint_index.cpp      texts learnt by the million held as fingerprints:
//                              an index, a counting filter, a counter of pairs
//   rule_table.h               rules "what has A has B too", learnt from counted pairs
//   scoring.cpp                expected false hits, precision, the names accepted
//   progress.cpp               how far a recovery is, and its stop
//   strategy_<name>.cpp        one file per strategy, named as `guess --auto` prints
//                              it: numbers, extensions, siblings, tokens, templates,
//                              insertions, recurring, references
//   name_grading.cpp           a names list graded against archives, and the
//                              evidence a guess records (xpac/name_grading.h)
//   name_guess.cpp             the patterns (xpac/name_guess.h): `guess --pattern`,
//                              and the strategy "pattern" of --auto
//   entry_contents.cpp         an archive's records with what their data is
//
// A strategy learns from every known name, so on a list of millions what it
// holds per name is what counts: texts are fingerprints and numbers in flat
// arrays, and a first pass over the names finds, in a filter, the texts seen
// too seldom to teach anything, which the second then never holds.
//
// This header is what the strategies share: the emitter that counts each
// strategy's candidates per tier and keeps the ones that hit, the progress,
// and the interface a strategy implements.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "recovery/known_corpus.h"
#include "xpac/content_type.h"
#include "xpac/name_guess.h"
#include "xpac/name_recovery.h"
#include "xpac/xpac_error.h"

namespace brv::recovery {

struct RawHit {
    std::uint32_t hash;
    std::uint8_t strategy;
    std::uint8_t tier;
    std::string name;
    // References: the entry whose data holds it.
    std::optional<Referrer> referrer = std::nullopt;
};

// One per thread: counts every candidate offered and keeps the names of those
// that hit. The name is built only for a hit.
class Emitter {
public:
    explicit Emitter(const TargetSet& targets) : targets_(targets) {}

    template <class BuildName>
    void Offer(RecoveryStrategy strategy, std::size_t tier, std::uint32_t hash, const BuildName& build)
    {
        const auto s = static_cast<std::size_t>(strategy);
        ++counts_[s][tier];
        if (IsTarget(hash)) [[unlikely]]
            hits_.push_back({hash, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(tier), build()});
    }
    // Candidates counted elsewhere, as for a pattern searched on its own.
    void AddCount(RecoveryStrategy strategy, std::size_t tier, std::uint64_t count)
    {
        counts_[static_cast<std::size_t>(strategy)][tier] += count;
    }
    void AddHit(RawHit hit) { hits_.push_back(std::move(hit)); }
    // Offer without the count, for a strategy that counts its candidates
    // itself (as the distinct hashes it tried).
    template <class BuildName>
    void Try(RecoveryStrategy strategy, std::size_t tier, std::uint32_t hash, const BuildName& build,
             std::optional<Referrer> referrer = std::nullopt)
    {
        if (!IsTarget(hash)) [[likely]]
            return;
        std::string name = build();
        // A text written a thousand times is kept once; read in its own
        // entry's data it is kept apart, since only another entry's data
        // vouches for a name already known.
        const bool own = referrer && referrer->entry == hash;
        if (triedHits_.insert(static_cast<char>(tier | (own ? 0x80 : 0)) + FoldCase(name)).second)
            hits_.push_back({hash, static_cast<std::uint8_t>(strategy), static_cast<std::uint8_t>(tier), std::move(name),
                             referrer});
    }
    bool IsTarget(std::uint32_t hash) const { return targets_.MayContain(hash) && targets_.Contains(hash); }

    using Counts = std::array<std::array<std::uint64_t, kRecoveryTiers>, kRecoveryStrategies>;
    const Counts& CandidateCounts() const { return counts_; }
    std::vector<RawHit>& Hits() { return hits_; }

private:
    const TargetSet& targets_;
    Counts counts_{};
    std::vector<RawHit> hits_;
    std::unordered_set<std::string> triedHits_;
};

// How far a recovery is, shared by its threads. The work runs in stages, each
// a share of the whole in steps of about equal cost; the caller is told the
// thousandths done whenever they grew, under a lock so that its figures rise.
class Progress {
public:
    explicit Progress(const RecoveryOptions& options) : report_(options.progress), stop_(options.stop) {}

    // On the calling thread, between stages: the next one is share
    // thousandths of the whole, in steps steps.
    void Begin(unsigned share, std::uint64_t steps);
    // Counts steps of the stage done. Throws Stopped when a stop was asked.
    void Step(std::uint64_t steps = 1);
    // Throws Stopped when a stop was asked: cheap, for long loops.
    void Check() const
    {
        if (stop_.stop_requested()) [[unlikely]]
            throw Stopped{};
    }
    void Finish();
    const std::stop_token& StopToken() const { return stop_; }

private:
    void Tell(unsigned thousandths);

    const RecoveryProgress& report_;
    const std::stop_token stop_;
    unsigned first_ = 0;  // where the stage begins
    unsigned share_ = 0;
    std::uint64_t steps_ = 0;
    std::atomic<std::uint64_t> done_{0};
    std::mutex mutex_;
    unsigned told_ = 0;  // under mutex_
};

// A strategy: learns from the whole corpus once, then offers its candidates in
// units that threads take one at a time.
class CandidateSource {
public:
    virtual ~CandidateSource() = default;
    // Checks progress now and then, so that a stop is seen.
    virtual void Learn(const Progress& /*progress*/) {}
    virtual std::size_t Units() const = 0;
    virtual void Emit(std::size_t unit, Emitter& emitter) const = 0;
};

// A strategy that offers its candidates a folder at a time, in the corpus's units.
class FolderSource : public CandidateSource {
public:
    explicit FolderSource(const KnownCorpus& corpus) : corpus_(corpus) {}
    std::size_t Units() const override { return corpus_.FolderUnits(); }
    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        corpus_.ForFoldersOfUnit(unit, [&](std::size_t f) { EmitFolder(corpus_.Folders()[f], emitter); });
    }

protected:
    virtual void EmitFolder(const KnownFolder& folder, Emitter& emitter) const = 0;

    const KnownCorpus& corpus_;
};

// The strategies that learn from the list, each in strategy_<name>.cpp.
std::unique_ptr<CandidateSource> NumberNeighbours(const KnownCorpus& corpus);
std::unique_ptr<CandidateSource> ExtensionSwaps(const KnownCorpus& corpus);
std::unique_ptr<CandidateSource> SiblingFolders(const KnownCorpus& corpus);
std::unique_ptr<CandidateSource> TokenGrids(const KnownCorpus& corpus);
std::unique_ptr<CandidateSource> LearntTemplates(const KnownCorpus& corpus);
std::unique_ptr<CandidateSource> LearntInsertions(const KnownCorpus& corpus);
std::unique_ptr<CandidateSource> RecurringShapes(const KnownCorpus& corpus);

// The type of an unknown entry's data, as the references scan read it.
struct TargetType {
    std::uint32_t hash;
    const ContentType* type;
};

struct ReferenceScan {
    std::vector<std::string> archives;
    NameLookup nameOf;
};

// The strategy that reads the archives' data (strategy_references.cpp):
// scans every entry of the archives for references, on emitters.size()
// threads, offering them to those emitters; adds the type of each target's
// data. Begins a stage of progress with its share.
void ScanReferences(const ReferenceScan& scan, const std::vector<std::string_view>& knownNames,
                    std::vector<Emitter>& emitters, std::vector<TargetType>& types, Progress& progress,
                    unsigned share);
// True for the tiers of References that read a name as the data writes it
// (as it stands, or beside the folder of the entry that writes it, in a run
// or inside one); the others join it to a top folder or swap its extension.
bool ReadsAsWritten(std::size_t tier);

}  // namespace brv::recovery
