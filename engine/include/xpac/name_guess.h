#pragma once

// Guessing the names of unknown hashes: candidates made from a pattern with
// slots, each candidate's hash tested against the hashes nobody has named yet.
//
// The name hash is linear: h(a + b) = h(a) + 131^len(a) * h(b) mod 2^32. So
// every option of a slot is hashed once, and a candidate's hash is one multiply
// and one add away from the hash of the text before its last slot; no
// candidate string is built unless its hash hits a target. Nothing here
// throws but what each call names, and std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "xpac/name_base.h"
#include "xpac/xpac_error.h"

namespace brv {

// A pattern that cannot be read; the text says what is wrong with it.
class PatternError : public XpacError {
public:
    using XpacError::XpacError;
};

// What the slots of a pattern draw on.
struct GuessSources {
    // {word}: each line of the words file.
    std::vector<std::string> words;
    // {known-folder}: each folder of the names already known, with its
    // trailing separator; "" for names at the top.
    std::vector<std::string> knownFolders;
};

// One position of a pattern and the texts it can take. Literal text between
// slots is a slot with one text.
class PatternSlot {
public:
    static PatternSlot Texts(std::vector<std::string> texts);
    // The decimal numbers first..last, padded with zeros to width digits.
    static PatternSlot Numbers(std::uint64_t first, std::uint64_t last, std::size_t width);

    std::size_t Count() const;
    std::string Text(std::size_t option) const;

private:
    std::vector<std::string> texts_;
    std::uint64_t first_ = 0;
    std::uint64_t last_ = 0;
    std::size_t width_ = 0;
    bool numbers_ = false;
};

// A pattern: "{word}_{num:00-99}.{ext:wav,ogg}". Slots: {word},
// {num:FIRST-LAST} (zero-padded to the width of FIRST when FIRST starts with
// 0 and has more than one digit), {ext:A,B,...} (any list of texts),
// {known-folder}. "{{" and "}}" stand for the braces themselves.
class GuessPattern {
public:
    // Throws PatternError for an unknown or malformed slot, or {word} without words.
    static GuessPattern Parse(std::string_view text, const GuessSources& sources);

    const std::string& Source() const { return source_; }
    const std::vector<PatternSlot>& Slots() const { return slots_; }
    // The number of candidates; saturates at UINT64_MAX.
    std::uint64_t CandidateCount() const;
    // Candidate number index, the last slot varying fastest.
    std::string Candidate(std::uint64_t index) const;

private:
    std::string source_;
    std::vector<PatternSlot> slots_;
};

// The hashes a guess looks for, with a bit filter in front of the exact test:
// nearly every candidate misses, and a miss costs one bit lookup.
class TargetSet {
public:
    explicit TargetSet(std::vector<std::uint32_t> hashes);

    std::size_t Size() const { return sorted_.size(); }
    bool MayContain(std::uint32_t hash) const
    {
        const std::uint32_t slot = hash & mask_;
        return (filter_[slot >> 6] >> (slot & 63)) & 1;
    }
    bool Contains(std::uint32_t hash) const;
    const std::vector<std::uint32_t>& Hashes() const { return sorted_; }
    const std::uint64_t* FilterBits() const { return filter_.data(); }
    std::uint32_t FilterMask() const { return mask_; }

private:
    std::vector<std::uint32_t> sorted_;
    std::vector<std::uint64_t> filter_;
    std::uint32_t mask_ = 0;
};

struct GuessHit {
    std::uint32_t hash = 0;
    std::string name;
};

// Told now and then how many of the candidates are done; called on the
// thread that called GuessNames, so it may write to the console. It may
// throw to stop the search: the other threads stop at their next block, and
// GuessNames throws what it threw.
using GuessProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct GuessOptions {
    // Worker threads; 0 means one per core.
    unsigned threads = 0;
    GuessProgress progress;
    // Seen by every thread before each block of candidates: GuessNames then
    // throws Stopped (xpac/xpac_error.h).
    std::stop_token stop;
};

// Every candidate of pattern whose hash is in targets, in no particular order.
// Two candidates that differ only in the case of ASCII letters are the same
// name to the hash; only the first found of them is kept. Throws
// PatternError for a pattern of more than 2^60 candidates, Stopped as above,
// and what the progress throws.
std::vector<GuessHit> GuessNames(const GuessPattern& pattern, const TargetSet& targets,
                                 const GuessOptions& options = {});

// How well a hit fits the names already known.
enum class HitFit { FolderAndExtension = 0, Folder = 1, Extension = 2, Neither = 3 };

// The folders and extensions of the known names, case-blind as the hash is.
class KnownNameParts {
public:
    explicit KnownNameParts(const NameList& names);
    HitFit Fit(std::string_view name) const;
    // Each folder of the known names once, in file order of first use.
    const std::vector<std::string>& Folders() const { return folders_; }

private:
    std::vector<std::string> folders_;
    std::unordered_set<std::string> foldedFolders_;
    std::unordered_set<std::string> foldedExtensions_;
};

struct RankedHit {
    std::uint32_t hash = 0;
    std::string name;
    HitFit fit = HitFit::Neither;
};

// Hits without case twins, best fit first, then by hash and name.
std::vector<RankedHit> RankHits(std::vector<GuessHit> hits, const KnownNameParts& known);

}  // namespace brv
