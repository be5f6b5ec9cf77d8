// Strategies that work inside one folder at a time: number neighbours,
// extension swaps, token grids and learnt insertions.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "recovery/recovery_candidates.h"

namespace brv::recovery {

namespace {

// Folders a thread takes at once: small enough to share big folders out.
constexpr std::size_t kFoldersPerUnit = 16;

// Rounds up, so a last unit may hold fewer folders: 33 folders give (33 + 15) / 16 = 3 units, and
// an empty corpus gives 0.
std::size_t FolderUnits(const KnownCorpus& corpus)
{
    return (corpus.Folders().size() + kFoldersPerUnit - 1) / kFoldersPerUnit;
}

// Visits the folders of one unit in corpus order. Units do not overlap, so threads that take
// different units never offer for the same folder entry.
template <class Visit>
void ForFoldersOfUnit(const KnownCorpus& corpus, std::size_t unit, const Visit& visit)
{
    // The clamp matters for the last unit: with 33 folders, unit 2 would run to 48 but stops at
    // 33, visiting folder 32 alone.
    const std::size_t end = std::min(corpus.Folders().size(), (unit + 1) * kFoldersPerUnit);
    for (std::size_t i = unit * kFoldersPerUnit; i < end; ++i)
        visit(corpus.Folders()[i]);
}

// SplitTokens makes each separator a token of its own, so testing a token's first character tells
// what the whole token is.
bool IsSeparatorToken(char c) { return c == '_' || c == '-' || c == '.' || c == ' '; }

// --- number neighbours -------------------------------------------------------

// Numbers of the folder offered to one family, at most.
constexpr std::size_t kMaxFolderNumbers = 256;

// Base names of one folder that are equal, case-blind, but for one run of digits. "map_01_a" and
// "map_07_a" share the prefix "map_" and the suffix "_a" and hold the values 1 and 7.
struct NumberFamily {
    // Prefix and suffix are views into the first member's name, so built names take over that
    // member's upper and lower case.
    std::string_view prefix;
    std::string_view suffix;
    std::vector<std::uint64_t> values;
    std::size_t width = 0;  // zero-padded to this many digits; 0 for plain numbers
    std::size_t length = 0; // the digit count all members share; 0 when they differ
};

// Offers names that differ from a known one in a single number. Tier 0 fills the gaps of a dense
// family, tier 1 steps past its ends, tier 2 takes the neighbours in a sparse family, tier 3
// borrows numbers from other names of the folder.
class NumberNeighboursSource : public CandidateSource {
public:
    explicit NumberNeighboursSource(const KnownCorpus& corpus) : corpus_(corpus) {}
    std::size_t Units() const override { return FolderUnits(corpus_); }
    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        ForFoldersOfUnit(corpus_, unit, [&](const KnownFolder& folder) { EmitFolder(folder, emitter); });
    }

private:
    // Works in two passes, since tier 3 of a family needs the numbers of the whole folder: first
    // every name is added, then the number lists are sorted and stripped of duplicates, and then
    // the families are offered.
    static void EmitFolder(const KnownFolder& folder, Emitter& emitter)
    {
        std::unordered_map<std::string, NumberFamily> families;
        // Digit count -> numbers of that many digits seen anywhere in the folder.
        std::unordered_map<std::size_t, std::vector<std::uint64_t>> folderNumbers;
        for (const std::string_view base : folder.bases)
            ForEachNumber(base, [&](std::size_t start, std::size_t end) {
                AddMember(families, folderNumbers, base, start, end);
            });
        for (auto& [length, values] : folderNumbers) {
            std::sort(values.begin(), values.end());
            values.erase(std::unique(values.begin(), values.end()), values.end());
        }
        for (auto& [key, family] : families)
            EmitFamily(folder, family, folderNumbers, emitter);
    }

    // Files one run of digits under the text around it. A name with several runs joins one family
    // per run: "a1_b2" joins the family with suffix "_b2" by its 1 and the family with prefix
    // "a1_b" by its 2.
    static void AddMember(std::unordered_map<std::string, NumberFamily>& families,
                          std::unordered_map<std::size_t, std::vector<std::uint64_t>>& folderNumbers,
                          std::string_view base, std::size_t start, std::size_t end)
    {
        const std::string_view digits = base.substr(start, end - start);
        // ForEachNumber passes runs of 1 to kMaxDigits digits, so the conversion can neither fail
        // nor overflow.
        const std::uint64_t value = std::stoull(std::string(digits));
        // The separator character keeps prefix and suffix apart in the key. Without it "a" + "bc"
        // and "ab" + "c" would fall into one family.
        NumberFamily& family =
            families[FoldCase(base.substr(0, start)) + '\x01' + FoldCase(base.substr(end))];
        if (family.values.empty()) {
            family.prefix = base.substr(0, start);
            family.suffix = base.substr(end);
            family.length = digits.size();
        } else if (family.length != digits.size()) {
            // Once 0 it stays 0, as no run of digits has length 0 to match it again.
            family.length = 0;
        }
        // A leading zero proves padding, while a lone "0" proves nothing. With "01" and "007" in
        // one family the larger width, 3, wins.
        if (digits.size() > 1 && digits[0] == '0')
            family.width = std::max(family.width, digits.size());
        family.values.push_back(value);
        folderNumbers[digits.size()].push_back(value);
    }

    // Offers the numbers a family lacks, from the likeliest source to the least. A value counts
    // once, in the first tier that offers it, so the order of the blocks below decides the tiers.
    static void EmitFamily(const KnownFolder& folder, NumberFamily& family,
                           const std::unordered_map<std::size_t, std::vector<std::uint64_t>>& folderNumbers,
                           Emitter& emitter)
    {
        std::vector<std::uint64_t>& known = family.values;
        // Sorting serves the binary search and the ends of the range. Dropping duplicates matters
        // too: "7" and "07" are one value and must not make the family look denser than it is.
        std::sort(known.begin(), known.end());
        known.erase(std::unique(known.begin(), known.end()), known.end());
        // Everything before the digits is hashed once for the family, so each candidate costs the
        // hash of its digits and two joins.
        const Piece head = Join(folder.piece, PieceOf(family.prefix));
        const Piece tail = PieceOf(family.suffix);
        std::unordered_set<std::uint64_t> offered;
        const auto offer = [&](std::uint64_t value, std::size_t tier) {
            // Known values are skipped by value, not by spelling: where "07" is known, "7" is not
            // offered.
            if (std::binary_search(known.begin(), known.end(), value) || !offered.insert(value).second)
                return;
            std::string digits = std::to_string(value);
            // Padding lengthens but never cuts: at width 3, 7 becomes "007" and 1000 stays "1000".
            if (digits.size() < family.width)
                digits.insert(0, family.width - digits.size(), '0');
            // Stepping up from 999999999 gives ten digits, more than ForEachNumber would accept as
            // a counter.
            if (digits.size() > kMaxDigits)
                return;
            const std::uint32_t hash = Join(Join(head, PieceOf(digits)), tail).hash;
            emitter.Offer(RecoveryStrategy::Numbers, tier, hash, [&] {
                return std::string(folder.text) + std::string(family.prefix) + digits + std::string(family.suffix);
            });
        };
        const std::uint64_t low = known.front();
        const std::uint64_t high = known.back();
        // Dense means that the span is at most twice the count of distinct values plus 8. For 1, 5
        // and 12 the span is 11 and the limit 14, so 2 to 4 and 6 to 11 are offered. For 1 and 100
        // the span of 99 exceeds 12, so 0, 2, 99 and 101 are offered instead.
        if (known.size() >= 2 && high - low <= 2 * known.size() + 8) {
            for (std::uint64_t value = low; value <= high; ++value)
                offer(value, 0);
        } else {
            for (const std::uint64_t value : known) {
                offer(value + 1, 2);
                // The values are unsigned, so stepping down from 0 would wrap round to a huge
                // number.
                if (value > 0)
                    offer(value - 1, 2);
            }
        }
        // A single known value shows no range to extend; its two neighbours were offered above at
        // tier 2. In a sparse family high + 1 and low - 1 were offered there as well, which leaves
        // high + 2 as the new one.
        if (known.size() >= 2) {
            offer(high + 1, 1);
            offer(high + 2, 1);
            if (low > 0)
                offer(low - 1, 1);
        }
        // Borrowed numbers must have the digit count the family uses: its padding width if it has
        // one, else the length its members share. Plain members of mixed length, such as 9 and 10,
        // give 0 and borrow nothing.
        const std::size_t length = family.width != 0 ? family.width : family.length;
        const auto same = folderNumbers.find(length);
        if (length == 0 || same == folderNumbers.end())
            return;
        // The list is sorted, so the limit keeps the smallest numbers. Values that offer() turns
        // down as known or already offered use up the limit as well.
        std::size_t count = 0;
        for (const std::uint64_t value : same->second)
            if (count++ < kMaxFolderNumbers)
                offer(value, 3);
    }

    // Held by reference, and the families hold views into its names, so the corpus must stay alive
    // and unchanged while units are emitted.
    const KnownCorpus& corpus_;
};

// --- extension swaps ---------------------------------------------------------

// A pair of extensions that name the same stem this often is a known pair.
constexpr std::uint32_t kStrongPair = 3;
// Extensions of one folder offered to each stem, at most (the most used ones).
constexpr std::size_t kMaxFolderExtensions = 64;

// The folded form is for comparing and for map keys, the text as written is for hashing and
// building names.
struct Extension {
    std::string folded;
    std::string_view text;  // with its dot; "" for none
};

// The names of one folder that are equal, case-blind, up to their last dot. The text is the
// spelling of the first one met.
struct Stem {
    std::string_view text;
    std::vector<Extension> extensions;
};

// Splits at the last dot; a leading dot starts no extension.
std::pair<std::string_view, std::string_view> StemAndExtension(std::string_view base)
{
    // "a.tar.gz" splits into "a.tar" and ".gz", while ".cfg" is all stem with an empty extension.
    // The dot stays with the extension, so stem and extension joined always give the base name
    // back.
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {base, {}};
    return {base.substr(0, dot), base.substr(dot)};
}

struct FolderStems {
    std::vector<Stem> stems;
    std::vector<Extension> extensions;  // most used first
};

// Groups a folder's names by stem and ranks its extensions. Learn and EmitFolder both go through
// here, so pairs are counted and looked up by the same folded keys.
FolderStems StemsOf(const KnownFolder& folder)
{
    FolderStems result;
    std::unordered_map<std::string, std::size_t> stemIndex;
    std::unordered_map<std::string, std::pair<std::size_t, std::string_view>> uses;
    for (const std::string_view base : folder.bases) {
        const auto [stem, extension] = StemAndExtension(base);
        // The size before the push is the index the new stem is about to get. An index is stored
        // because a pointer would dangle once the vector grows.
        const auto [at, added] = stemIndex.try_emplace(FoldCase(stem), result.stems.size());
        if (added)
            result.stems.push_back({stem, {}});
        std::string folded = FoldCase(extension);
        auto& use = uses[folded];
        ++use.first;
        // The last spelling met in the folder is the one offered to other stems.
        use.second = extension;
        result.stems[at->second].extensions.push_back({std::move(folded), extension});
    }
    for (const auto& [folded, use] : uses)
        result.extensions.push_back({folded, use.second});
    // Ties are broken by the text because the map's order is arbitrary. Without that, which
    // extensions survive the cut below could change from one run to another.
    std::sort(result.extensions.begin(), result.extensions.end(), [&](const Extension& a, const Extension& b) {
        const std::size_t ua = uses[a.folded].first;
        const std::size_t ub = uses[b.folded].first;
        return ua != ub ? ua > ub : a.folded < b.folded;
    });
    if (result.extensions.size() > kMaxFolderExtensions)
        result.extensions.resize(kMaxFolderExtensions);
    return result;
}

bool HasExtension(const Stem& stem, const std::string& folded)
{
    return std::any_of(stem.extensions.begin(), stem.extensions.end(),
                       [&](const Extension& e) { return e.folded == folded; });
}

// Gives a stem the extensions it lacks: first those its own folder uses (tiers 0 and 1), then
// those learnt anywhere in the corpus as partners of an extension it has (tiers 2 and 3).
class ExtensionSwapsSource : public CandidateSource {
public:
    explicit ExtensionSwapsSource(const KnownCorpus& corpus) : corpus_(corpus) {}

    // Counts how often two extensions name one stem of one folder.
    void Learn(const Progress& progress) override
    {
        std::unordered_map<std::string, std::uint32_t> uses;
        for (const KnownFolder& folder : corpus_.Folders()) {
            progress.Check();
            for (const Stem& stem : StemsOf(folder).stems) {
                for (const Extension& a : stem.extensions) {
                    ++uses[a.folded];
                    for (const Extension& b : stem.extensions)
                        if (a.folded != b.folded) {
                            // Pairs are ordered: the two loops count a to b and b to a under
                            // separate keys, since the share of one direction says little about
                            // the other.
                            Partner& partner = pairs_[a.folded + '\x01' + b.folded];
                            ++partner.count;
                            partner.extension = {b.folded, b.text};
                        }
                }
            }
        }
        for (const auto& [key, partner] : pairs_) {
            progress.Check();
            if (partner.count < kStrongPair)
                continue;
            // The key is "from", the separator, "to". The separator occurs in no name, so the
            // first one found ends the "from" part.
            const std::string from = key.substr(0, key.find('\x01'));
            // The share of the uses of "from" that also had the partner. If ".abc" is used 10
            // times and 4 of them sit beside ".xyz", the share is 0.4 and the swap gets tier 2; if
            // ".xyz" is used 40 times, the way back has 0.1 and gets tier 3.
            const double share = static_cast<double>(partner.count) / uses[from];
            partners_[from].push_back({partner.extension, share >= 0.3 ? 2u : 3u});
        }
    }

    std::size_t Units() const override { return FolderUnits(corpus_); }

    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        ForFoldersOfUnit(corpus_, unit, [&](const KnownFolder& folder) { EmitFolder(folder, emitter); });
    }

private:
    struct Partner {
        std::uint32_t count = 0;
        Extension extension;
    };
    struct Swap {
        Extension extension;
        std::size_t tier;
    };

    // One extension of the stem that pairs with this one at least kStrongPair times in the whole
    // corpus is enough. It reads pairs_ with find, as operator[] would insert and could not be
    // used in a const Emit shared by threads.
    bool IsStrongPair(const Stem& stem, const std::string& folded) const
    {
        return std::any_of(stem.extensions.begin(), stem.extensions.end(), [&](const Extension& e) {
            const auto it = pairs_.find(e.folded + '\x01' + folded);
            return it != pairs_.end() && it->second.count >= kStrongPair;
        });
    }

    // With a.x, a.y and b.x known, stem b lacks ".y" and is offered "b.y": at tier 0 if ".x" and
    // ".y" are a strong pair across the corpus, else at tier 1.
    void EmitFolder(const KnownFolder& folder, Emitter& emitter) const
    {
        const FolderStems stems = StemsOf(folder);
        for (const Stem& stem : stems.stems) {
            const Piece head = Join(folder.piece, PieceOf(stem.text));
            const auto offer = [&](const Extension& extension, std::size_t tier) {
                emitter.Offer(RecoveryStrategy::Extensions, tier, Join(head, PieceOf(extension.text)).hash, [&] {
                    return std::string(folder.text) + std::string(stem.text) + std::string(extension.text);
                });
            };
            // Two extensions of a stem can share a partner, and a partner can be one of the
            // folder's own extensions. This list keeps such a name from being counted twice, and
            // the first offer sets its tier.
            std::vector<std::string> offered;
            for (const Extension& extension : stems.extensions)
                if (!HasExtension(stem, extension.folded)) {
                    offer(extension, IsStrongPair(stem, extension.folded) ? 0 : 1);
                    offered.push_back(extension.folded);
                }
            for (const Extension& own : stem.extensions) {
                const auto partners = partners_.find(own.folded);
                if (partners == partners_.end())
                    continue;
                for (const Swap& swap : partners->second)
                    if (!HasExtension(stem, swap.extension.folded) &&
                        std::find(offered.begin(), offered.end(), swap.extension.folded) == offered.end()) {
                        offer(swap.extension, swap.tier);
                        offered.push_back(swap.extension.folded);
                    }
            }
        }
    }

    const KnownCorpus& corpus_;
    // Kept after Learn because IsStrongPair still reads the raw counts, while partners_ holds just
    // the strong pairs, ready to offer.
    std::unordered_map<std::string, Partner> pairs_;
    std::unordered_map<std::string, std::vector<Swap>> partners_;
};

// --- token grids -------------------------------------------------------------

// A grid with more cells than this is too sparse to be a grid.
constexpr std::uint64_t kMaxGridCells = 65536;

// The names of one folder with the same shape, seen as a table with one column per token position.
struct Grid {
    std::size_t names = 0;
    // Per token position: the separator itself, or the tokens seen there.
    std::vector<std::vector<std::string_view>> tokens;
    // Runs parallel to tokens and holds the folded forms, so a token written in two cases fills
    // one slot.
    std::vector<std::unordered_set<std::string>> folded;
};

// Recombines tokens of names built alike. "red_big", "red_small" and "blue_big" span 2 * 1 * 2 = 4
// cells, and the one that is not known, "blue_small", is offered.
class TokenGridsSource : public CandidateSource {
public:
    explicit TokenGridsSource(const KnownCorpus& corpus) : corpus_(corpus) {}
    std::size_t Units() const override { return FolderUnits(corpus_); }
    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        ForFoldersOfUnit(corpus_, unit, [&](const KnownFolder& folder) { EmitFolder(folder, emitter); });
    }

private:
    static void EmitFolder(const KnownFolder& folder, Emitter& emitter)
    {
        std::unordered_map<std::string, Grid> grids;
        for (const std::string_view base : folder.bases) {
            const std::vector<std::string_view> tokens = SplitTokens(base);
            std::string shape;
            // Separators stand for themselves and any other token for one mark, so "orc_01" and
            // "elf_male" share a shape while "orc-01" has another. Equal shapes therefore mean
            // equal token counts, on which the indexing below relies.
            for (const std::string_view token : tokens)
                shape += IsSeparatorToken(token[0]) ? token[0] : '\x01';
            Grid& grid = grids[shape];
            if (grid.tokens.empty()) {
                grid.tokens.resize(tokens.size());
                grid.folded.resize(tokens.size());
            }
            ++grid.names;
            for (std::size_t i = 0; i < tokens.size(); ++i)
                if (grid.folded[i].insert(FoldCase(tokens[i])).second)
                    grid.tokens[i].push_back(tokens[i]);
        }
        for (const auto& [shape, grid] : grids)
            EmitGrid(folder, grid, emitter);
    }

    static void EmitGrid(const KnownFolder& folder, const Grid& grid, Emitter& emitter)
    {
        // Checked after each factor, so the product cannot overflow: before each multiplication it
        // is at most kMaxGridCells.
        std::uint64_t cells = 1;
        for (const auto& options : grid.tokens) {
            cells *= options.size();
            if (cells > kMaxGridCells)
                return;
        }
        // One name spans no grid, and a grid with no more cells than names has no gap to fill. An
        // empty base name, which has no tokens, gives one cell and ends here too.
        if (grid.names < 2 || cells <= grid.names)
            return;
        const double fill = static_cast<double>(grid.names) / static_cast<double>(cells);
        // The fuller the grid, the likelier its gaps are real names: 3 names in 4 cells fill 0.75
        // and get tier 0, 5 names in 100 cells fill 0.05 and get tier 3.
        const std::size_t tier = fill >= 0.5 ? 0 : fill >= 0.25 ? 1 : fill >= 0.1 ? 2 : fill >= 0.02 ? 3 : 4;
        // Each token is hashed once here, so that a cell costs joins alone, however many cells
        // share the token.
        std::vector<std::vector<Piece>> pieces;
        for (const auto& options : grid.tokens) {
            pieces.emplace_back();
            for (const std::string_view token : options)
                pieces.back().push_back(PieceOf(token));
        }
        std::vector<std::size_t> choice(grid.tokens.size(), 0);
        for (;;) {
            // A default Piece (hash 0, power 1) is the empty text and leaves whatever is joined to
            // it unchanged.
            Piece base;
            for (std::size_t i = 0; i < choice.size(); ++i)
                base = Join(base, pieces[i][choice[i]]);
            if (!folder.HasBase(base.hash))
                emitter.Offer(RecoveryStrategy::Tokens, tier, Join(folder.piece, base).hash, [&] {
                    std::string name(folder.text);
                    for (std::size_t i = 0; i < choice.size(); ++i)
                        name += grid.tokens[i][choice[i]];
                    return name;
                });
            // Counts like an odometer, last position fastest: a position that runs past its
            // options returns to 0 and carries to its left. With 2, 1 and 2 options the choices
            // run 000, 001, 100, 101; then every position wraps, i reaches 0 and the grid is done.
            std::size_t i = choice.size();
            while (i > 0 && ++choice[i - 1] == grid.tokens[i - 1].size())
                choice[--i] = 0;
            if (i == 0)
                return;
        }
    }

    const KnownCorpus& corpus_;
};

// --- learnt insertions ---------------------------------------------------------

// Pieces of up to this many tokens are learnt.
constexpr std::size_t kMaxPieceTokens = 3;
// Rules kept per anchor, the most confident ones.
constexpr std::size_t kMaxRulesPerAnchor = 24;

struct Insertion {
    std::string piece;  // as first seen
    std::string foldedPiece;
    // Hash of the piece alone, so that inserting it is two joins between the hashes of the text
    // before and after.
    Piece pieceHash;
    std::size_t tier;
};

// Confidence is the number of times a rule was seen over the number of times its anchor token
// occurs in the corpus.
std::size_t InsertionTier(double confidence)
{
    return confidence >= 0.2 ? 0 : confidence >= 0.05 ? 1 : confidence >= 0.01 ? 2 : 3;
}

// Learns which pieces get inserted beside which tokens, then applies those rules to every known
// name, both inserting the piece and taking it out.
class LearntInsertionsSource : public CandidateSource {
public:
    explicit LearntInsertionsSource(const KnownCorpus& corpus) : corpus_(corpus) {}

    // A name that is another name of its folder with a piece taken out
    // teaches "after the token before it (and before the token after it),
    // insert that piece".
    void Learn(const Progress& progress) override
    {
        // Keys read side, separator, anchor token, separator, piece, with L for a piece that
        // follows the anchor and R for one that precedes it. The value is the count of sightings
        // and the piece's spelling.
        std::unordered_map<std::string, std::pair<std::uint32_t, std::string>> support;
        std::unordered_map<std::string, std::uint32_t> anchors;
        for (const KnownFolder& folder : corpus_.Folders()) {
            progress.Check();
            for (const std::string_view base : folder.bases) {
                const std::vector<std::string_view> tokens = SplitTokens(base);
                for (const std::string_view token : tokens) {
                    // Each token counts for both sides, even at the start or end of a name, so
                    // either total is simply how often the token occurs.
                    ++anchors["L\x01" + FoldCase(token)];
                    ++anchors["R\x01" + FoldCase(token)];
                }
                LearnFrom(folder, base, tokens, support);
            }
        }
        for (const auto& [key, rule] : support) {
            progress.Check();
            // A piece seen once beside an anchor may be chance, so it makes no rule.
            if (rule.first < 2)
                continue;
            // The search starts at 2 to pass the separator after the side letter. In L, separator,
            // "ORC", separator, "_HD" it finds index 5: the first 5 characters are the anchor key
            // and "_HD" is the folded piece.
            const std::size_t split = key.find('\x01', 2);
            const std::string anchor = key.substr(0, split);
            const double confidence = static_cast<double>(rule.first) / anchors[anchor];
            rules_[anchor].push_back(
                {rule.second, key.substr(split + 1), PieceOf(rule.second), InsertionTier(confidence)});
        }
        // The sort must come before the cut, so that the rules dropped are those of the weakest
        // tiers.
        for (auto& [anchor, rules] : rules_) {
            std::stable_sort(rules.begin(), rules.end(),
                             [](const Insertion& a, const Insertion& b) { return a.tier < b.tier; });
            if (rules.size() > kMaxRulesPerAnchor)
                rules.resize(kMaxRulesPerAnchor);
        }
    }

    std::size_t Units() const override { return FolderUnits(corpus_); }

    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        ForFoldersOfUnit(corpus_, unit, [&](const KnownFolder& folder) {
            for (const std::string_view base : folder.bases)
                EmitBase(folder, base, emitter);
        });
    }

private:
    // Takes each run of 1 to kMaxPieceTokens tokens out of the name and tests whether the rest is
    // a known name of the folder. With "orc_01" known, "orc_hd_01" teaches "_hd" (after "orc",
    // before "_") and also "hd_" (after "_", before "01").
    static void LearnFrom(const KnownFolder& folder, std::string_view base, const std::vector<std::string_view>& tokens,
                          std::unordered_map<std::string, std::pair<std::uint32_t, std::string>>& support)
    {
        // Tokens are views into base, so pointer distance gives their offset. The index one past
        // the last token means the end of the name.
        const auto offset = [&](std::size_t token) {
            return token == tokens.size() ? base.size() : static_cast<std::size_t>(tokens[token].data() - base.data());
        };
        for (std::size_t first = 0; first < tokens.size(); ++first)
            for (std::size_t count = 1; count <= kMaxPieceTokens && first + count <= tokens.size(); ++count) {
                // Taking out every token would leave an empty name, which teaches nothing.
                if (count == tokens.size())
                    break;
                const std::size_t from = offset(first);
                const std::size_t to = offset(first + count);
                const Piece without = Join(PieceOf(base.substr(0, from)), PieceOf(base.substr(to)));
                if (!folder.HasBase(without.hash))
                    continue;
                const std::string_view piece = base.substr(from, to - from);
                const std::string folded = FoldCase(piece);
                if (first > 0) {
                    auto& rule = support["L\x01" + FoldCase(tokens[first - 1]) + '\x01' + folded];
                    ++rule.first;
                    // Overwritten at each sighting, so the rule inserts the spelling met last.
                    rule.second = piece;
                }
                if (first + count < tokens.size()) {
                    auto& rule = support["R\x01" + FoldCase(tokens[first + count]) + '\x01' + folded];
                    ++rule.first;
                    rule.second = piece;
                }
            }
    }

    // Visits each boundary between tokens, both ends included, and applies the L rules of the
    // token on its left and the R rules of the token on its right.
    void EmitBase(const KnownFolder& folder, std::string_view base, Emitter& emitter) const
    {
        const std::vector<std::string_view> tokens = SplitTokens(base);
        const std::size_t n = tokens.size();
        // The texts before and after each token boundary, as pieces.
        std::vector<std::size_t> at(n + 1, base.size());
        // before[j] covers the tokens ahead of boundary j and after[j] those from j on. before[0]
        // and after[n] stay the empty piece, so the ends of the name need no special case.
        std::vector<Piece> before(n + 1);
        std::vector<Piece> after(n + 1);
        for (std::size_t j = 0; j < n; ++j) {
            at[j] = static_cast<std::size_t>(tokens[j].data() - base.data());
            before[j + 1] = Join(before[j], PieceOf(tokens[j]));
        }
        for (std::size_t j = n; j-- > 0;)
            after[j] = Join(PieceOf(tokens[j]), after[j + 1]);
        const std::uint32_t own = before[n].hash;
        // Different anchors can lead to the same text, as "_hd" after "orc" and "hd_" before "01"
        // do. The first rule to reach it sets the tier and the rest are not counted.
        std::vector<std::uint32_t> offered;
        const auto offer = [&](Piece candidate, std::size_t tier, const auto& build) {
            // A known name of the folder may be offered again: its hash is
            // no target, and the count only grows the margin a little.
            if (candidate.hash == own || std::find(offered.begin(), offered.end(), candidate.hash) != offered.end())
                return;
            offered.push_back(candidate.hash);
            emitter.Offer(RecoveryStrategy::Insertions, tier, Join(folder.piece, candidate).hash,
                          [&] { return std::string(folder.text) + build(); });
        };
        std::string anchor;
        for (std::size_t j = 0; j <= n; ++j) {
            const std::string_view head = base.substr(0, at[j]);
            const std::string_view tail = base.substr(at[j]);
            for (const bool left : {true, false}) {
                // The first boundary has no token on its left and the last none on its right. This
                // also keeps the index into tokens in range.
                if (left ? j == 0 : j == n)
                    continue;
                anchor = left ? "L\x01" : "R\x01";
                // Folded in place to reuse one string for all lookups. The result must match what
                // FoldCase gave in Learn, or no rule would be found.
                for (const char c : tokens[left ? j - 1 : j])
                    anchor += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                const auto rules = rules_.find(anchor);
                if (rules == rules_.end())
                    continue;
                for (const Insertion& rule : rules->second) {
                    offer(Join(Join(before[j], rule.pieceHash), after[j]), rule.tier,
                          [&] { return std::string(head) + rule.piece + std::string(tail); });
                    // Dropping the piece where the name holds it beside the anchor.
                    const std::size_t length = rule.piece.size();
                    // The tail must be longer than the piece, so a piece that is the whole tail is
                    // left in place.
                    if (left && tail.size() > length && SameText(tail.substr(0, length), rule.foldedPiece)) {
                        const std::string_view rest = tail.substr(length);
                        // The rest is hashed afresh because the match goes by characters, not
                        // tokens: dropping "hd" from a tail "hdr_01" leaves "r_01", which starts
                        // at no boundary that after[] covers.
                        offer(Join(before[j], PieceOf(rest)), rule.tier,
                              [&] { return std::string(head) + std::string(rest); });
                    }
                    if (!left && head.size() > length &&
                        SameText(head.substr(head.size() - length), rule.foldedPiece)) {
                        const std::string_view rest = head.substr(0, head.size() - length);
                        offer(Join(PieceOf(rest), after[j]), rule.tier,
                              [&] { return std::string(rest) + std::string(tail); });
                    }
                }
            }
        }
    }

    // True when text is folded in ASCII case.
    static bool SameText(std::string_view text, std::string_view folded)
    {
        // Text sets the length and folded is indexed unchecked, so folded must be at least as
        // long. The calls above cut text to the piece's length first.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != folded[i])
                return false;
        }
        return true;
    }

    const KnownCorpus& corpus_;
    // Keyed by side and anchor token, as in Learn. Filled there and then read through find, so
    // threads can share it.
    std::unordered_map<std::string, std::vector<Insertion>> rules_;
};

// Lower has its own kind because a change from lower to upper case splits a name. Other takes the
// capitals and everything else, such as brackets and bytes beyond ASCII.
enum class CharKind { Separator, Digit, Lower, Other };

CharKind KindOf(char c)
{
    if (IsSeparatorToken(c))
        return CharKind::Separator;
    if (IsDigit(c))
        return CharKind::Digit;
    return c >= 'a' && c <= 'z' ? CharKind::Lower : CharKind::Other;
}

// Decides from two neighbouring characters whether a token ends between them. "OrcMale01_hd"
// splits into "Orc", "Male", "01", "_" and "hd", while "HDMap" stays whole, as no lower-case
// letter stands before a capital.
bool StartsToken(char previous, char c)
{
    const CharKind a = KindOf(previous);
    const CharKind b = KindOf(c);
    // Testing both sides cuts before and after a separator, so "__" becomes two tokens.
    if (a == CharKind::Separator || b == CharKind::Separator)
        return true;
    if ((a == CharKind::Digit) != (b == CharKind::Digit))
        return true;
    return a == CharKind::Lower && c >= 'A' && c <= 'Z';
}

}  // namespace

// The tokens are non-empty views that cover base without gaps, so joined in order they give it
// back; an empty base gives none. Callers rely on this when they read token[0] or work out offsets
// from pointers.
std::vector<std::string_view> SplitTokens(std::string_view base)
{
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    // The end of the text is tested first, so base[i] is never read past the last character, and
    // the last token is closed there.
    for (std::size_t i = 1; i <= base.size(); ++i)
        if (i == base.size() || StartsToken(base[i - 1], base[i])) {
            tokens.push_back(base.substr(start, i - start));
            start = i;
        }
    return tokens;
}

// The source keeps a reference to the corpus, which must outlive it. Nothing is learnt here, so
// units can be emitted at once.
std::unique_ptr<CandidateSource> NumberNeighbours(const KnownCorpus& corpus)
{
    return std::make_unique<NumberNeighboursSource>(corpus);
}

// Learn must have finished before the first Emit. With no pairs learnt, a stem gets just the
// extensions of its own folder, all at tier 1.
std::unique_ptr<CandidateSource> ExtensionSwaps(const KnownCorpus& corpus)
{
    return std::make_unique<ExtensionSwapsSource>(corpus);
}

std::unique_ptr<CandidateSource> TokenGrids(const KnownCorpus& corpus)
{
    return std::make_unique<TokenGridsSource>(corpus);
}

// Learn must have finished before the first Emit, as without rules no candidate is offered at all.
std::unique_ptr<CandidateSource> LearntInsertions(const KnownCorpus& corpus)
{
    return std::make_unique<LearntInsertionsSource>(corpus);
}

}  // namespace brv::recovery
