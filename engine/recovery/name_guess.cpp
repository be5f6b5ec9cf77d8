/*
 * Searches a pattern's combinations for names whose 32-bit hash is in a target set, and ranks what
 * it finds. GuessPattern::Parse turns the text into slots; Search compiles these into precomputed
 * hashes so that a candidate's text is built only on a hit. Threads draw blocks of candidate
 * numbers from one shared atomic counter, test hashes against TargetSet's bit filter, and keep
 * hits in lists of their own. GuessNames then joins, sorts and deduplicates the lists. A candidate
 * number means the same text in the compiled slots and in GuessPattern::Candidate, and both must
 * keep counting with the last slot fastest.
 */
#include "xpac/name_guess.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <iterator>
#include <limits>
#include <thread>
#include <tuple>

#include "names/entry_name.h"
#include "xpac/parallel.h"

namespace brv {

namespace {

// A {num} slot is held as one hash per number; beyond this it would eat memory.
constexpr std::uint64_t kMaxNumbers = std::uint64_t{1} << 24;
// Trailing slots are merged into one inner loop until it is long enough to pay
// for the per-prefix work, within this many options.
constexpr std::uint64_t kMergeAlways = std::uint64_t{1} << 16;
constexpr std::uint64_t kMergeWhileShort = std::uint64_t{1} << 22;
constexpr std::size_t kShortInner = 1024;
// Far beyond any run that ends; the bound keeps the block arithmetic exact.
constexpr std::uint64_t kMaxCandidates = std::uint64_t{1} << 60;
// Candidates per unit of work a thread takes.
constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;

// The product, or the largest 64-bit value where it would overflow, so that a huge count still
// compares as too large instead of wrapping to a small one. A zero factor gives zero.
std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// Slots after parsing: each option's hash and 131^length, and which pattern
// slots it stands for (several after merging).
struct CompiledSlot {
    std::vector<std::uint32_t> hash;
    std::vector<std::uint32_t> power;
    std::vector<std::size_t> parts;

    std::size_t Count() const { return hash.size(); }
};

CompiledSlot CompileSlot(const PatternSlot& slot, std::size_t index)
{
    CompiledSlot compiled;
    compiled.parts.push_back(index);
    compiled.hash.reserve(slot.Count());
    compiled.power.reserve(slot.Count());
    for (std::size_t option = 0; option < slot.Count(); ++option) {
        // The text is needed only here. From now on an option is its hash and power, which is
        // enough to join it to other pieces without reading characters again.
        const NamePiece piece = PieceOf(slot.Text(option));
        compiled.hash.push_back(piece.hash);
        compiled.power.push_back(piece.power);
    }
    return compiled;
}

// The slot whose options are every a followed by every b, a varying slowest.
CompiledSlot Merge(const CompiledSlot& a, const CompiledSlot& b)
{
    CompiledSlot merged;
    merged.parts = a.parts;
    merged.parts.insert(merged.parts.end(), b.parts.begin(), b.parts.end());
    merged.hash.reserve(a.Count() * b.Count());
    merged.power.reserve(a.Count() * b.Count());
    for (std::size_t i = 0; i < a.Count(); ++i)
        for (std::size_t j = 0; j < b.Count(); ++j) {
            // With i in the outer loop, option i of a and j of b land at i * b.Count() + j: for
            // ten options in b, options 2 and 7 give 27. That is the order Candidate counts in, so
            // merging never renumbers a candidate.
            const NamePiece piece = Join({a.hash[i], a.power[i]}, {b.hash[j], b.power[j]});
            merged.hash.push_back(piece.hash);
            merged.power.push_back(piece.power);
        }
    return merged;
}

std::vector<CompiledSlot> Compile(const GuessPattern& pattern)
{
    std::vector<CompiledSlot> slots;
    for (std::size_t i = 0; i < pattern.Slots().size(); ++i) {
        CompiledSlot slot = CompileSlot(pattern.Slots()[i], i);
        // Literal text joins its neighbour: it adds no loop of its own.
        if (!slots.empty() && (slots.back().Count() == 1 || slot.Count() == 1))
            slots.back() = Merge(slots.back(), slot);
        else
            slots.push_back(std::move(slot));
    }
    // Grows the last slot, which becomes the inner loop, by folding the slot before it in until
    // the limits say stop or one slot is left.
    while (slots.size() >= 2) {
        const CompiledSlot& last = slots.back();
        const CompiledSlot& before = slots[slots.size() - 2];
        const std::uint64_t product = SaturatingProduct(before.Count(), last.Count());
        // 5000 words before 100 numbers make 500000 options: above kMergeAlways, but 100 is a
        // short loop and the product is under kMergeWhileShort, so they merge. Before 10000
        // numbers the words stay apart, since that loop is long enough already.
        if (product > kMergeAlways && (last.Count() >= kShortInner || product > kMergeWhileShort))
            break;
        // Built before pop_back, because last and before refer to elements of slots and last dies
        // with the pop.
        CompiledSlot merged = Merge(before, last);
        slots.pop_back();
        slots.back() = std::move(merged);
    }
    return slots;
}

// A match as one thread records it. The candidate number is kept so that the hits of all threads
// can be put back in pattern order.
struct FoundHit {
    std::uint64_t candidate;
    std::uint32_t hash;
    std::string name;
};

// One pattern compiled for searching. It is read only once built, so threads share it without
// locks; what changes, the block counter and the hit lists, is passed in to Work. The pattern and
// targets are held by reference and must outlive it.
class Search {
public:
    Search(const GuessPattern& pattern, const TargetSet& targets)
        : pattern_(pattern), targets_(targets), slots_(Compile(pattern))
    {
        // Starts at 1 so that a pattern compiled to a single slot has one empty prefix. The
        // products cannot overflow, as GuessNames has already refused more than kMaxCandidates,
        // and it has also turned away patterns with an empty slot, which would make innerCount_
        // zero.
        outerCount_ = 1;
        for (std::size_t i = 0; i + 1 < slots_.size(); ++i)
            outerCount_ *= slots_[i].Count();
        innerCount_ = slots_.back().Count();
        total_ = outerCount_ * innerCount_;
    }

    std::uint64_t Total() const { return total_; }

    // Takes blocks of candidates until none is left.
    void Work(std::atomic<std::uint64_t>& nextBlock, std::vector<FoundHit>& hits, const std::stop_token& stop,
              const GuessProgress& progress = {}) const
    {
        // Rounded up so that a partial last block counts: 1048577 candidates make two blocks, the
        // second holding one candidate.
        const std::uint64_t blocks = (total_ + kBlock - 1) / kBlock;
        // The atomic increment hands each block number to one thread only, so no candidate is
        // searched twice and fast threads simply take more blocks.
        for (std::uint64_t block = nextBlock++; block < blocks; block = nextBlock++) {
            // Checked once per block, so a thread finishes the block it is in before it stops.
            if (stop.stop_requested())
                throw Stopped{};
            const std::uint64_t first = block * kBlock;
            SearchRange(first, std::min(total_, first + kBlock), hits);
            if (!progress)
                continue;
            try {
                // Counts the blocks handed out to all threads, those still being searched
                // included. The counter runs past the last block as threads find nothing left,
                // hence the min.
                progress(std::min(total_, nextBlock.load() * kBlock), total_);
            } catch (...) {
                // A progress that throws stops the other threads at their next block.
                nextBlock = blocks;
                throw;
            }
        }
    }

private:
    // Splits a block into runs that share one outer prefix. With 300000 inner options, the block
    // starting at 1048576 begins at outer 3, inner 148576; that run ends at 300000, and the next
    // starts at candidate 1200000 with outer 4 and inner 0.
    void SearchRange(std::uint64_t first, std::uint64_t end, std::vector<FoundHit>& hits) const
    {
        std::uint64_t outer = first / innerCount_;
        std::size_t from = static_cast<std::size_t>(first % innerCount_);
        while (first < end) {
            const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(innerCount_, from + (end - first)));
            SearchInner(outer, from, to, hits);
            first += to - from;
            ++outer;
            from = 0;
        }
    }

    // The hot loop: one multiply, one add and one bit test per candidate. Four
    // candidates share one branch, which nearly always falls through.
    void SearchInner(std::uint64_t outer, std::size_t from, std::size_t to, std::vector<FoundHit>& hits) const
    {
        // Zero and one are the hash and power of the empty text, which PrefixOf extends to the
        // front; other starting values would spoil each hash.
        std::uint32_t prefixHash = 0;
        std::uint32_t prefixPower = 1;
        PrefixOf(outer, prefixHash, prefixPower);
        const std::uint32_t* const inner = slots_.back().hash.data();
        const std::uint64_t* const filter = targets_.FilterBits();
        const std::uint32_t mask = targets_.FilterMask();
        // Reads one filter bit: the low six bits pick the bit in a 64-bit word, the rest pick the
        // word. A clear bit proves the hash is no target; a set bit only says it may be one.
        const auto flagged = [&](std::uint32_t hash) -> std::uint64_t {
            const std::uint32_t bit = hash & mask;
            return (filter[bit >> 6] >> (bit & 63)) & 1;
        };
        const auto check = [&](std::size_t i, std::uint32_t hash) {
            if (flagged(hash) && targets_.Contains(hash))
                Record(outer * innerCount_ + i, hash, hits);
        };
        std::size_t i = from;
        for (; i + 4 <= to; i += 4) {
            const std::uint32_t h0 = prefixHash + prefixPower * inner[i];
            const std::uint32_t h1 = prefixHash + prefixPower * inner[i + 1];
            const std::uint32_t h2 = prefixHash + prefixPower * inner[i + 2];
            const std::uint32_t h3 = prefixHash + prefixPower * inner[i + 3];
            // Joined with | and not ||, which could branch after each test.
            if ((flagged(h0) | flagged(h1) | flagged(h2) | flagged(h3)) != 0) [[unlikely]] {
                // Any of the four may have set off the branch, so each is tested again, and the
                // exact search in Contains weeds out false alarms.
                check(i, h0);
                check(i + 1, h1);
                check(i + 2, h2);
                check(i + 3, h3);
            }
        }
        // The up to three candidates left when the run is no multiple of four.
        for (; i < to; ++i)
            check(i, prefixHash + prefixPower * inner[i]);
    }

    // Hash and 131^length of the text that the outer slots give for outer,
    // built from the back: h(a + rest) = h(a) + 131^len(a) * h(rest).
    void PrefixOf(std::uint64_t outer, std::uint32_t& hash, std::uint32_t& power) const
    {
        // Peels the options off outer from the last outer slot to the first, as digits of a
        // mixed-base number. With slots of 3 and 10 options, outer 17 is option 7 of the second
        // and option 1 of the first.
        for (std::size_t i = slots_.size() - 1; i-- > 0;) {
            const std::size_t option = static_cast<std::size_t>(outer % slots_[i].Count());
            outer /= slots_[i].Count();
            hash = slots_[i].hash[option] + slots_[i].power[option] * hash;
            power = slots_[i].power[option] * power;
        }
    }

    void Record(std::uint64_t candidate, std::uint32_t hash, std::vector<FoundHit>& hits) const
    {
        hits.push_back({candidate, hash, pattern_.Candidate(candidate)});
    }

    const GuessPattern& pattern_;
    const TargetSet& targets_;
    std::vector<CompiledSlot> slots_;
    std::uint64_t outerCount_ = 0;
    std::uint64_t innerCount_ = 0;
    std::uint64_t total_ = 0;
};

// Splits at each comma and keeps empty items: "a,,b" gives "a", "" and "b", and empty text gives
// one empty item, so the list is never empty.
std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        items.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return items;
        start = comma + 1;
    }
}

bool ParseNumber(std::string_view digits, std::uint64_t& value)
{
    // Eighteen digits reach at most 999999999999999999, which fits in 64 bits, so the loop below
    // needs no overflow check.
    if (digits.empty() || digits.size() > 18)
        return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

PatternSlot ParseNumberSlot(std::string_view range, const std::string& where)
{
    const std::size_t dash = range.find('-');
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (dash == std::string_view::npos || !ParseNumber(range.substr(0, dash), first) ||
        !ParseNumber(range.substr(dash + 1), last) || first > last)
        throw PatternError(where + "{num:" + std::string(range) + "} is no range such as {num:0-99} or {num:000-999}");
    // The range holds last - first + 1 numbers, so >= lets exactly kMaxNumbers through: 0-16777215
    // passes, 0-16777216 does not.
    if (last - first >= kMaxNumbers)
        throw PatternError(where + "{num:" + std::string(range) + "} holds more than " + std::to_string(kMaxNumbers) +
                           " numbers");
    const std::string_view firstText = range.substr(0, dash);
    // Only a leading zero in the first number asks for padding: 08-12 gives 08, 09, 10, while 0-99
    // and 1-999 are written without it. Zeros in front of the last number have no effect.
    const std::size_t width = firstText.size() > 1 && firstText[0] == '0' ? firstText.size() : 0;
    return PatternSlot::Numbers(first, last, width);
}

PatternSlot ParseSlot(std::string_view slotText, const GuessSources& sources, const std::string& where)
{
    if (slotText == "word") {
        if (sources.words.empty())
            throw PatternError(where + "{word} has no words: give a words file with --words");
        return PatternSlot::Texts(sources.words);
    }
    // With no known folders this slot has no options, which makes the candidate count zero and
    // GuessNames return nothing; only {word} reports an empty list as an error.
    if (slotText == "known-folder")
        return PatternSlot::Texts(sources.knownFolders);
    if (slotText.starts_with("num:"))
        return ParseNumberSlot(slotText.substr(4), where);
    if (slotText.starts_with("ext:"))
        return PatternSlot::Texts(SplitList(slotText.substr(4)));
    throw PatternError(where + "unknown slot {" + std::string(slotText) +
                       "}; the slots are {word}, {num:FIRST-LAST}, {ext:A,B,...} and {known-folder}");
}

}  // namespace

PatternSlot PatternSlot::Texts(std::vector<std::string> texts)
{
    // Texts that differ only in ASCII case hash alike; one of them is enough.
    std::unordered_set<std::string> seen;
    PatternSlot slot;
    // The first spelling wins and the order is kept: dds,DDS,tga leaves dds and tga.
    for (std::string& text : texts)
        if (seen.insert(FoldCase(text)).second)
            slot.texts_.push_back(std::move(text));
    return slot;
}

// Stores only the bounds; Text makes each number when asked. The caller must ensure first <= last,
// or Count would wrap.
PatternSlot PatternSlot::Numbers(std::uint64_t first, std::uint64_t last, std::size_t width)
{
    PatternSlot slot;
    slot.numbers_ = true;
    slot.first_ = first;
    slot.last_ = last;
    slot.width_ = width;
    return slot;
}

std::size_t PatternSlot::Count() const
{
    return numbers_ ? static_cast<std::size_t>(last_ - first_ + 1) : texts_.size();
}

std::string PatternSlot::Text(std::size_t option) const
{
    if (!numbers_)
        return texts_[option];
    std::string digits = std::to_string(first_ + option);
    // Pads but never cuts: with width 3, 7 becomes 007 and 1000 stays 1000.
    if (digits.size() < width_)
        digits.insert(0, width_ - digits.size(), '0');
    return digits;
}

// Reads the text once from left to right, gathering literal characters until a slot or the end
// turns them into a slot with one option. Throws PatternError on malformed text, so a pattern it
// returns has at least one slot.
GuessPattern GuessPattern::Parse(std::string_view text, const GuessSources& sources)
{
    GuessPattern pattern;
    pattern.source_ = std::string(text);
    const std::string where = "pattern \"" + pattern.source_ + "\": ";
    std::string literal;
    const auto flushLiteral = [&] {
        if (!literal.empty())
            pattern.slots_.push_back(PatternSlot::Texts({std::move(literal)}));
        // A moved-from string has no guaranteed content, so it is emptied before it gathers the
        // next literal.
        literal.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tested before the single braces, so {{num}} is the literal text {num} and no slot.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal += c;
            ++i;
        } else if (c == '}') {
            throw PatternError(where + "a lone }; write }} for a brace");
        } else if (c == '{') {
            // The first } ends the slot, so braces cannot be escaped inside one.
            const std::size_t close = text.find('}', i);
            if (close == std::string_view::npos)
                throw PatternError(where + "a { without its }; write {{ for a brace");
            flushLiteral();
            pattern.slots_.push_back(ParseSlot(text.substr(i + 1, close - i - 1), sources, where));
            i = close;
        } else {
            literal += c;
        }
    }
    flushLiteral();
    if (pattern.slots_.empty())
        throw PatternError("the pattern is empty");
    return pattern;
}

std::uint64_t GuessPattern::CandidateCount() const
{
    std::uint64_t count = 1;
    for (const PatternSlot& slot : slots_)
        count = SaturatingProduct(count, slot.Count());
    return count;
}

// Spells out one candidate by taking index apart, last slot first, then joining the options front
// to back. Index must be below CandidateCount(), which also rules out a division by an empty
// slot's zero.
std::string GuessPattern::Candidate(std::uint64_t index) const
{
    std::vector<std::size_t> options(slots_.size());
    for (std::size_t i = slots_.size(); i-- > 0;) {
        options[i] = static_cast<std::size_t>(index % slots_[i].Count());
        index /= slots_[i].Count();
    }
    std::string name;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        name += slots_[i].Text(options[i]);
    return name;
}

TargetSet::TargetSet(std::vector<std::uint32_t> hashes) : sorted_(std::move(hashes))
{
    std::sort(sorted_.begin(), sorted_.end());
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    // About 64 filter bits per target keeps false alarms near 1 in 64, and the
    // filter small enough to stay in cache: 8 KB to 8 MB. The low bits index
    // it: a mask is cheaper than a shift by a variable count in the hot loop,
    // and a candidate's low bits are as spread as its high ones (131^n is odd,
    // so the multiply permutes them).
    const unsigned bits = std::clamp(static_cast<unsigned>(std::bit_width(sorted_.size())) + 6, 16u, 26u);
    mask_ = (std::uint32_t{1} << bits) - 1;
    filter_.assign((std::size_t{1} << bits) / 64, 0);
    for (const std::uint32_t hash : sorted_) {
        const std::uint32_t bit = hash & mask_;
        filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
}

bool TargetSet::Contains(std::uint32_t hash) const
{
    return std::binary_search(sorted_.begin(), sorted_.end(), hash);
}

std::vector<GuessHit> GuessNames(const GuessPattern& pattern, const TargetSet& targets, const GuessOptions& options)
{
    // Both checks must come before Search is built: this one keeps its products within 64 bits,
    // and the next keeps it from dividing by zero.
    if (pattern.CandidateCount() > kMaxCandidates)
        throw PatternError("pattern \"" + pattern.Source() + "\": too many candidates");
    if (pattern.CandidateCount() == 0 || targets.Size() == 0)
        return {};
    const Search search(pattern, targets);
    unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    // No more threads than blocks: 3000000 candidates make three blocks, so a fourth thread would
    // find nothing to do.
    threads = static_cast<unsigned>(std::min<std::uint64_t>(threads, (search.Total() + kBlock - 1) / kBlock));

    std::atomic<std::uint64_t> nextBlock{0};
    std::vector<std::vector<FoundHit>> found(threads);
    RunOnEachThread(threads, [&](unsigned thread) {
        // Only thread 0 reports, so the callback is never run by two threads at once.
        search.Work(nextBlock, found[thread], options.stop, thread == 0 ? options.progress : GuessProgress{});
    });

    std::vector<FoundHit> all;
    for (std::vector<FoundHit>& part : found)
        std::move(part.begin(), part.end(), std::back_inserter(all));
    // Which thread took which block varies from run to run; sorting by candidate number makes the
    // result independent of that.
    std::sort(all.begin(), all.end(), [](const FoundHit& a, const FoundHit& b) { return a.candidate < b.candidate; });
    std::vector<GuessHit> hits;
    // Different options can spell the same name: {ext:a,aa}{ext:a,aa} gives aaa as candidates 1
    // and 2, and the first stays. Different names with the same hash are all kept.
    std::unordered_set<std::string> seen;
    for (FoundHit& hit : all)
        if (seen.insert(FoldCase(hit.name)).second)
            hits.push_back({hit.hash, std::move(hit.name)});
    return hits;
}

KnownNameParts::KnownNameParts(const NameList& names)
{
    // Lists keep a folder's names together: each run of them is looked up once.
    std::string_view previous;
    // Without this flag, a first name with an empty folder would match the empty previous and its
    // folder would never be recorded.
    bool first = true;
    for (std::size_t line = 0; line < names.Count(); ++line) {
        const std::string_view name = names[line];
        if (name.empty())
            continue;
        const std::string_view folder = name.substr(0, EntryFolderLength(name));
        if (first || !SameFolded(folder, previous)) {
            // A folder may come back later in the list, so the set still decides; folders_ keeps
            // the first spelling, in list order.
            if (foldedFolders_.insert(FoldCase(folder)).second)
                folders_.emplace_back(folder);
            previous = folder;
            first = false;
        }
        foldedExtensions_.insert(FoldCase(ExtensionOf(name)));
    }
}

HitFit KnownNameParts::Fit(std::string_view name) const
{
    const bool folder = foldedFolders_.contains(FoldCase(name.substr(0, EntryFolderLength(name))));
    const bool extension = foldedExtensions_.contains(FoldCase(ExtensionOf(name)));
    if (folder && extension)
        return HitFit::FolderAndExtension;
    if (folder)
        return HitFit::Folder;
    return extension ? HitFit::Extension : HitFit::Neither;
}

std::vector<RankedHit> RankHits(std::vector<GuessHit> hits, const KnownNameParts& known)
{
    std::vector<RankedHit> ranked;
    std::unordered_set<std::string> seen;
    for (GuessHit& hit : hits)
        if (seen.insert(FoldCase(hit.name)).second) {
            // Taken before the next line moves the name away.
            const HitFit fit = known.Fit(hit.name);
            ranked.push_back({hit.hash, std::move(hit.name), fit});
        }
    // Sorts by the value order of HitFit first, then by hash, so that rival names for one hash
    // with equal fit stand side by side; the name settles the rest.
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedHit& a, const RankedHit& b) {
        return std::tie(a.fit, a.hash, a.name) < std::tie(b.fit, b.hash, b.name);
    });
    return ranked;
}

}  // namespace brv
