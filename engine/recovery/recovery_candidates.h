#pragma once

// What the name recovery strategies share: the known names grouped by folder,
// texts held as their hash and 131^length so that a candidate's hash is
// joined from its parts without building it, and the emitter that counts the
// candidates of each strategy and tier and keeps the ones that hit.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "xpac/content_type.h"
#include "xpac/name_guess.h"
#include "xpac/name_recovery.h"

namespace brv::recovery {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Runs of digits longer than this are hashes and dates, not counters.
constexpr std::size_t kMaxDigits = 9;

// Calls visit(start, end) for each run of digits in text that is short
// enough to count, in order.
template <class Visit>
void ForEachNumber(std::string_view text, const Visit& visit)
{
    for (std::size_t start = 0; start < text.size();) {
        if (!IsDigit(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        if (end - start <= kMaxDigits)
            visit(start, end);
        start = end;
    }
}

// A text as the name hash sees it: h(a + b) = h(a) + 131^len(a) * h(b).
struct Piece {
    std::uint32_t hash = 0;
    std::uint32_t power = 1;
};

Piece PieceOf(std::string_view text);

inline Piece Join(Piece a, Piece b) { return {a.hash + a.power * b.hash, a.power * b.power}; }

// Texts learnt by the million are told apart by a 64-bit fingerprint,
// case-blind: a million of them collide with odds of about 1 in 10^7, and no
// text is copied or compared per name.
std::uint64_t Fingerprint(std::string_view text);

// Stands for the part of a path that a learnt shape varies; no name holds it.
constexpr char kSlot = '\x01';

struct Span {
    std::size_t start;
    std::size_t length;
};

// The parts of a folder text, each without its separator.
std::vector<Span> FolderParts(std::string_view folder);

// The shape with the key written where kSlot stands.
std::string FillSlots(std::string_view shape, std::string_view key);

struct KnownFolder {
    std::string_view text;  // with its trailing separator; "" for the top
    Piece piece;
    std::vector<std::string_view> bases;
    // The hashes of the base names, sorted: case-blind as the name hash is.
    std::vector<std::uint32_t> baseHashes;

    bool HasBase(std::uint32_t baseHash) const;
};

// The known names grouped by folder (case-blind), folders in order of first use.
class KnownCorpus {
public:
    explicit KnownCorpus(const std::vector<std::string_view>& names);

    const std::vector<KnownFolder>& Folders() const { return folders_; }
    // True when a known name lies in the folder with this hash (separator included).
    bool IsKnownFolder(std::uint32_t folderHash) const;

private:
    std::vector<KnownFolder> folders_;
    std::vector<std::uint32_t> folderHashes_;
};

struct RawHit {
    std::uint32_t hash;
    std::uint8_t strategy;
    std::uint8_t tier;
    std::string name;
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
        if (targets_.MayContain(hash) && targets_.Contains(hash)) [[unlikely]]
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
    void Try(RecoveryStrategy strategy, std::size_t tier, std::uint32_t hash, const BuildName& build)
    {
        if (!IsTarget(hash)) [[likely]]
            return;
        std::string name = build();
        // A text written a thousand times is kept once.
        if (triedHits_.insert(static_cast<char>(tier) + FoldCase(name)).second)
            hits_.push_back({hash, static_cast<std::uint8_t>(strategy), static_cast<std::uint8_t>(tier), std::move(name)});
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
    // Counts steps of the stage done. Throws RecoveryStopped when a stop was asked.
    void Step(std::uint64_t steps = 1);
    // Throws RecoveryStopped when a stop was asked: cheap, for long loops.
    void Check() const
    {
        if (stop_.stop_requested()) [[unlikely]]
            throw RecoveryStopped{};
    }
    void Finish();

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

// Scans every entry of the archives for references, on threads emitters.size()
// threads, offering them to those emitters; adds the type of each target's data.
// Begins a stage of progress with its share.
void ScanReferences(const ReferenceScan& scan, const std::vector<std::string_view>& knownNames,
                    std::vector<Emitter>& emitters, std::vector<TargetType>& types, Progress& progress,
                    unsigned share);

// A base name split where a reader sees words: at '_', '-', '.' and ' ' (each
// a token of its own), where a lower-case letter meets an upper-case one, and
// where digits meet other characters.
std::vector<std::string_view> SplitTokens(std::string_view base);

}  // namespace brv::recovery
