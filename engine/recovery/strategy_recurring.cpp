// A strategy that learns what recurs across folders: sets of numbers that many
// folders share, names made of their own folder's name, and names that the
// folders holding one name hold too. Number neighbours guess ranges inside
// one folder; a sparse series (lod 0, 1, 3, 7) is learnt only from the
// folders that hold it whole. Sibling folders lend names as they stand, and
// only between folders that differ in one part; a name such as
// `hero\hero_d.dds` is lent with its folder's name put in, and a pair such as
// `paginators-1.json` and `service-2.json` teaches folders anywhere.

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "recovery/recovery.h"
#include "recovery/rule_table.h"

namespace brv::recovery {

namespace {

enum RecurringTier : std::size_t {
    SetOftenWhole = 0,   // a set that a fifth of the folders with these numbers hold whole, less one or two
    NamedNewFolder = 1,  // a name after a folder part that a fifth of its siblings hold, in a folder no known name lies in
    NamedByMost = 2,     // ... that half of its siblings hold, in a known folder
    NamedBySome = 3,     // ... a fifth of them
    NamedByFew = 4,      // ... a twentieth of them
    SharedMostly = 5,    // a name that most folders holding one of this folder's names hold too
    SharedOften = 6,     // ... two in five of them
    SharedSometimes = 7, // ... one in seven of them
};

double Share(std::size_t part, std::size_t whole) { return static_cast<double>(part) / static_cast<double>(whole); }

// --- number sets -----------------------------------------------------------------

// Larger sets are counters, which number neighbours try as ranges.
constexpr std::size_t kMaxSetSize = 64;
// Sets up to this size are also completed when two of their numbers are missing.
constexpr std::size_t kMaxPairDropSize = 16;
// Completions offered to one family, the best supported ones.
constexpr std::size_t kMaxCompletions = 32;

// Names of one folder that differ only in one number, spelt as they are
// (so "007" stays apart from "7").
struct Family {
    std::string_view prefix;
    std::string_view suffix;
    std::vector<std::string_view> digits;  // shortest first, then in text order, each once
};

bool DigitsLess(std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

std::vector<Family> FamiliesOf(const KnownFolder& folder)
{
    std::unordered_map<std::string, std::size_t> index;
    std::vector<Family> families;
    for (const std::string_view base : folder.bases)
        ForEachNumber(base, [&](std::size_t start, std::size_t end) {
            const std::string key = FoldCase(base.substr(0, start)) + kSlot + FoldCase(base.substr(end));
            const auto [at, added] = index.try_emplace(key, families.size());
            if (added)
                families.push_back({base.substr(0, start), base.substr(end), {}});
            families[at->second].digits.push_back(base.substr(start, end - start));
        });
    for (Family& family : families) {
        std::sort(family.digits.begin(), family.digits.end(), DigitsLess);
        family.digits.erase(std::unique(family.digits.begin(), family.digits.end()), family.digits.end());
    }
    return families;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A set's fingerprint with up to two of its numbers left out.
std::uint64_t SetPrint(const std::vector<std::string_view>& digits, std::size_t skipA = kNone, std::size_t skipB = kNone)
{
    std::uint64_t print = digits.size() - (skipA != kNone) - (skipB != kNone);
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (i != skipA && i != skipB)
            print = (print ^ Fingerprint(digits[i])) * 0x9E3779B97F4A7C15u;
    return print;
}

struct NumberSet {
    std::vector<std::string_view> digits;
    // Folders with a family of exactly these numbers.
    std::uint32_t folders = 0;
    std::size_t lastFolder = kNone;
};

// A recurring set that a family of one number or two fewer would complete.
struct Completion {
    std::uint32_t set;
    std::uint8_t missingA;
    std::uint8_t missingB;  // missingA when one number is missing
};

// --- names after a folder part ------------------------------------------------------

// Folder parts shorter than this are found inside too many names by chance.
constexpr std::size_t kMinNamedPart = 2;

// A text with its piece ready.
struct Part {
    std::string_view text;
    NamePiece piece;
};

// The text from `from` on with every occurrence of the folded part replaced
// by kSlot, into shape; folded is the text in upper case.
void ShapeOf(std::string_view text, std::string_view folded, std::size_t from, std::string_view foldedPart,
             std::string& shape)
{
    shape.clear();
    std::size_t copied = from;
    for (std::size_t at = folded.find(foldedPart, from); at != std::string_view::npos; at = folded.find(foldedPart, copied)) {
        shape.append(text.substr(copied, at - copied));
        shape += kSlot;
        copied = at + foldedPart.size();
    }
    shape.append(text.substr(copied));
}

// The folder parts seen under one folder (its children), and the shapes of
// the names below them that repeat the child's own name, each with the
// children that hold it.
struct NamedGroup {
    std::string_view prefix;  // up to and including its separator
    NamePiece prefixPiece;
    std::vector<Part> children;
    struct Shape {
        std::string text;  // what follows the child, kSlot where its name is repeated
        std::vector<std::uint32_t> holders;  // sorted children
    };
    std::vector<Shape> shapes;
};

// Groups a thread takes at once.
constexpr std::size_t kGroupsPerUnit = 64;

// --- names shared across folders ---------------------------------------------------------

// A name held by fewer folders than this teaches nothing of the others.
constexpr std::uint32_t kMinSharedHolders = 3;
// The names of a folder that teach, the most widely held ones: a folder of
// thousands of common names would make millions of pairs.
constexpr std::size_t kMaxTeachersPerFolder = 32;
// Rules kept per name, the most confident ones.
constexpr std::size_t kMaxRulesPerName = 32;
constexpr double kMinSharedConfidence = 1.0 / 7;

struct SharedName {
    std::string_view text;
    NamePiece piece;
    std::uint32_t holders = 0;
};

std::size_t SharedTier(double confidence)
{
    return confidence >= 0.8 ? SharedMostly : confidence >= 0.4 ? SharedOften : SharedSometimes;
}

class RecurringShapesSource : public CandidateSource {
public:
    explicit RecurringShapesSource(const KnownCorpus& corpus) : corpus_(corpus) {}

    void Learn(const Progress& progress) override
    {
        LearnNumberSets(progress);
        LearnNamedShapes(progress);
        LearnSharedNames(progress);
    }

    // Each folder twice, for its numbers and its shared names, then the named groups.
    std::size_t Units() const override
    {
        return 2 * corpus_.FolderUnits() + (groups_.size() + kGroupsPerUnit - 1) / kGroupsPerUnit;
    }

    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        const std::size_t folderUnits = corpus_.FolderUnits();
        if (unit >= 2 * folderUnits) {
            const std::size_t first = (unit - 2 * folderUnits) * kGroupsPerUnit;
            for (std::size_t g = first; g < std::min(groups_.size(), first + kGroupsPerUnit); ++g)
                EmitNamed(groups_[g], emitter);
            return;
        }
        const bool shared = unit >= folderUnits;
        corpus_.ForFoldersOfUnit(unit % folderUnits, [&](std::size_t f) {
            if (shared)
                EmitShared(f, emitter);
            else
                EmitNumbers(f, emitter);
        });
    }

private:
    static bool Fits(const Family& family) { return family.digits.size() >= 2 && family.digits.size() <= kMaxSetSize; }

    void LearnNumberSets(const Progress& progress)
    {
        for (std::size_t f = 0; f < corpus_.Folders().size(); ++f) {
            progress.Check();
            for (const Family& family : FamiliesOf(corpus_.Folders()[f])) {
                if (!Fits(family))
                    continue;
                const auto [at, added] = setIndex_.try_emplace(SetPrint(family.digits), static_cast<std::uint32_t>(sets_.size()));
                if (added)
                    sets_.push_back({family.digits, 0, kNone});
                NumberSet& set = sets_[at->second];
                if (set.lastFolder != f) {
                    ++set.folders;
                    set.lastFolder = f;
                }
            }
        }
        // A set held whole by one folder teaches nothing: its gaps elsewhere
        // are as likely chance as a series.
        for (std::uint32_t s = 0; s < sets_.size(); ++s) {
            progress.Check();
            const std::vector<std::string_view>& digits = sets_[s].digits;
            if (sets_[s].folders < 2 || digits.size() < 3)
                continue;
            for (std::size_t a = 0; a < digits.size(); ++a) {
                completions_[SetPrint(digits, a)].push_back({s, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a)});
                if (digits.size() < 4 || digits.size() > kMaxPairDropSize)
                    continue;
                for (std::size_t b = a + 1; b < digits.size(); ++b)
                    completions_[SetPrint(digits, a, b)].push_back(
                        {s, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)});
            }
        }
    }

    // The family's numbers are the set's less the missing ones (fingerprints may collide).
    bool Completes(const Family& family, const Completion& completion) const
    {
        const std::vector<std::string_view>& digits = sets_[completion.set].digits;
        std::size_t next = 0;
        for (std::size_t i = 0; i < digits.size(); ++i)
            if (i != completion.missingA && i != completion.missingB)
                if (next >= family.digits.size() || family.digits[next++] != digits[i])
                    return false;
        return next == family.digits.size();
    }

    // Tier by how many of the folders with the family's numbers hold the set whole.
    std::size_t CompletionTier(const Family& family, const Completion& completion) const
    {
        const auto own = setIndex_.find(SetPrint(family.digits));
        const std::uint32_t whole = sets_[completion.set].folders;
        const std::uint32_t partial = own == setIndex_.end() ? 1 : sets_[own->second].folders;
        const double share = Share(whole, whole + partial);
        return share >= 0.2 ? SetOftenWhole : kRecoveryTiers;
    }

    void EmitNumbers(std::size_t f, Emitter& emitter) const
    {
        const KnownFolder& folder = corpus_.Folders()[f];
        // Found again rather than held: a folder's families cost little to find.
        for (const Family& family : FamiliesOf(folder)) {
            if (!Fits(family))
                continue;
            const auto found = completions_.find(SetPrint(family.digits));
            if (found == completions_.end())
                continue;
            std::vector<std::pair<std::size_t, Completion>> chosen;
            for (const Completion& completion : found->second)
                if (const std::size_t tier = CompletionTier(family, completion); tier < kRecoveryTiers && Completes(family, completion))
                    chosen.emplace_back(tier, completion);
            std::sort(chosen.begin(), chosen.end(), [&](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : sets_[a.second.set].folders > sets_[b.second.set].folders;
            });
            if (chosen.size() > kMaxCompletions)
                chosen.resize(kMaxCompletions);
            std::unordered_set<std::string_view> offered;
            const NamePiece head = Join(folder.piece, PieceOf(family.prefix));
            const NamePiece tail = PieceOf(family.suffix);
            for (const auto& [tier, completion] : chosen)
                for (const std::uint8_t missing : {completion.missingA, completion.missingB}) {
                    const std::string_view digits = sets_[completion.set].digits[missing];
                    if (!offered.insert(digits).second)
                        continue;
                    emitter.Offer(RecoveryStrategy::Recurring, tier, Join(Join(head, PieceOf(digits)), tail).hash, [&] {
                        return std::string(folder.text) + std::string(family.prefix) + std::string(digits) +
                               std::string(family.suffix);
                    });
                }
        }
    }

    // Every folder part is a child of the folder above it; a name below it
    // that repeats the child's name (`orc\orc_d.dds`, `orc\debian\orc-debian.pom`)
    // gives its group a shape. A shape only one child holds is never lent:
    // a first pass counts the shapes of each group in a filter, and only
    // those it may call held twice are kept.
    void LearnNamedShapes(const Progress& progress)
    {
        std::size_t cuts = 0;
        for (const KnownFolder& folder : corpus_.Folders())
            cuts += folder.bases.size() * FolderParts(folder.text).size();
        CountFilter twice(cuts);
        ForEachNamedShape(progress, [&](std::uint64_t groupPrint, std::size_t, std::uint32_t) {
            twice.Add(Fingerprint(shape_, groupPrint));
        });
        // Each group's children and kept shapes, numbered within the group.
        std::unordered_map<std::uint64_t, std::uint32_t> groupIndex;
        std::unordered_map<std::uint64_t, std::uint32_t> childIndex;
        std::unordered_map<std::uint64_t, std::uint32_t> shapeIndex;
        ForEachNamedShape(progress, [&](std::uint64_t groupPrint, std::size_t part, std::uint32_t child) {
            const std::uint64_t print = Fingerprint(shape_, groupPrint);
            if (twice.Count(print) < 2)
                return;
            NamedGroup& group = groups_[places_[part].first];
            const auto [at, added] = shapeIndex.try_emplace(print, static_cast<std::uint32_t>(group.shapes.size()));
            if (added)
                group.shapes.push_back({shape_, {}});
            group.shapes[at->second].holders.push_back(child);
        }, &groupIndex, &childIndex);
        for (NamedGroup& group : groups_)
            for (NamedGroup::Shape& shape : group.shapes) {
                std::sort(shape.holders.begin(), shape.holders.end());
                shape.holders.erase(std::unique(shape.holders.begin(), shape.holders.end()), shape.holders.end());
            }
        places_ = {};
    }

    // Calls visit(group's print, part, child) for each name below a child
    // that repeats the child's name, with shape_ holding its shape. Given the
    // indexes, numbers the groups and their children as it goes (places_
    // tells each part's group and child).
    template <class Visit>
    void ForEachNamedShape(const Progress& progress, const Visit& visit,
                           std::unordered_map<std::uint64_t, std::uint32_t>* groupIndex = nullptr,
                           std::unordered_map<std::uint64_t, std::uint32_t>* childIndex = nullptr)
    {
        std::vector<std::uint64_t> groupPrints;
        for (const KnownFolder& folder : corpus_.Folders()) {
            progress.Check();
            foldedFolder_ = FoldCase(folder.text);
            const std::vector<Span> parts = FolderParts(folder.text);
            groupPrints.clear();
            places_.clear();
            for (const Span part : parts) {
                const std::string_view prefix = folder.text.substr(0, part.start);
                groupPrints.push_back(Fingerprint(prefix));
                if (groupIndex != nullptr)
                    places_.push_back(PlaceOf(prefix, folder.text.substr(part.start, part.length), groupPrints.back(),
                                              *groupIndex, *childIndex));
            }
            for (const std::string_view base : folder.bases) {
                bool joined = false;
                for (std::size_t p = 0; p < parts.size(); ++p) {
                    if (parts[p].length < kMinNamedPart)
                        continue;
                    if (!joined) {
                        text_.assign(folder.text).append(base);
                        folded_.assign(foldedFolder_);
                        for (const char c : base)
                            folded_ += FoldAscii(c);
                        joined = true;
                    }
                    const std::size_t end = parts[p].start + parts[p].length;
                    const std::string_view foldedPart = std::string_view(folded_).substr(parts[p].start, parts[p].length);
                    if (folded_.find(foldedPart, end) == std::string::npos)
                        continue;
                    ShapeOf(text_, folded_, end, foldedPart, shape_);
                    visit(groupPrints[p], p, places_.empty() ? 0 : places_[p].second);
                }
            }
        }
    }

    // The group of the folder part after prefix, and the child the part is
    // in it, each added when new.
    std::pair<std::uint32_t, std::uint32_t> PlaceOf(std::string_view prefix, std::string_view child, std::uint64_t groupPrint,
                                                    std::unordered_map<std::uint64_t, std::uint32_t>& groupIndex,
                                                    std::unordered_map<std::uint64_t, std::uint32_t>& childIndex)
    {
        const auto [at, added] = groupIndex.try_emplace(groupPrint, static_cast<std::uint32_t>(groups_.size()));
        if (added)
            groups_.push_back({prefix, PieceOf(prefix), {}, {}});
        NamedGroup& group = groups_[at->second];
        const std::uint64_t childPrint = Fingerprint(child, (groupPrint ^ at->second) * 0x9E3779B97F4A7C15u);
        const auto [childAt, newChild] = childIndex.try_emplace(childPrint, static_cast<std::uint32_t>(group.children.size()));
        if (newChild)
            group.children.push_back({child, PieceOf(child)});
        return {at->second, childAt->second};
    }

    static std::size_t NamedTier(std::size_t holders, std::size_t others, bool folderKnown)
    {
        const double share = Share(holders, others);
        if (holders < 2)
            return kRecoveryTiers;
        if (!folderKnown)
            return share >= 0.2 ? NamedNewFolder : kRecoveryTiers;
        return share >= 0.5 ? NamedByMost : share >= 0.2 ? NamedBySome : share >= 0.05 ? NamedByFew : kRecoveryTiers;
    }

    void EmitNamed(const NamedGroup& group, Emitter& emitter) const
    {
        if (group.children.size() < 3)
            return;
        for (const NamedGroup::Shape& shape : group.shapes) {
            if (shape.holders.size() < 2 || Share(shape.holders.size(), group.children.size() - 1) < 0.05)
                continue;
            for (std::uint32_t c = 0; c < group.children.size(); ++c) {
                if (std::binary_search(shape.holders.begin(), shape.holders.end(), c))
                    continue;
                const Part& child = group.children[c];
                const std::string rest = FillSlots(shape.text, child.text);
                const NamePiece head = Join(group.prefixPiece, child.piece);
                const std::string_view restFolder = std::string_view(rest).substr(0, EntryFolderLength(rest));
                const bool folderKnown = corpus_.IsKnownFolder(Join(head, PieceOf(restFolder)).hash);
                const std::size_t tier = NamedTier(shape.holders.size(), group.children.size() - 1, folderKnown);
                if (tier >= kRecoveryTiers)
                    continue;
                emitter.Offer(RecoveryStrategy::Recurring, tier, Join(head, PieceOf(rest)).hash, [&] {
                    return std::string(group.prefix) + std::string(child.text) + rest;
                });
            }
        }
    }

    // Pairs of widely held names that one folder holds teach "folders with
    // A hold B", with the share of A's folders that hold B as confidence.
    // The names a folder holds are its own, and those of the folders just
    // below it as "child\name" (a package's `__init__.py` and its
    // `__pycache__\__init__.cpython-312.pyc`). A name fewer than
    // kMinSharedHolders folders hold teaches nothing and is taught nothing: a
    // first pass counts the folders of each name in a filter, and only the
    // names it may call widely held are kept.
    void LearnSharedNames(const Progress& progress)
    {
        const std::vector<std::vector<std::uint32_t>> children = ChildFolders();
        std::size_t items = 0;
        for (std::size_t f = 0; f < corpus_.Folders().size(); ++f) {
            items += corpus_.Folders()[f].bases.size();
            for (const std::uint32_t c : children[f])
                items += corpus_.Folders()[c].bases.size();
        }
        CountFilter holders(items);
        std::vector<Held> held;
        for (std::size_t f = 0; f < corpus_.Folders().size(); ++f) {
            progress.Check();
            NamesHeldBy(f, children[f], held);
            for (std::size_t i = 0; i < held.size(); ++i)
                if (i == 0 || held[i].print != held[i - 1].print)
                    holders.Add(held[i].print);
        }
        FingerprintIndex index;
        held_.resize(corpus_.Folders().size());
        for (std::size_t f = 0; f < corpus_.Folders().size(); ++f) {
            progress.Check();
            NamesHeldBy(f, children[f], held);
            std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.order < b.order; });
            std::vector<std::uint32_t>& ids = held_[f];
            for (const Held& item : held) {
                if (holders.Count(item.print) < kMinSharedHolders)
                    continue;
                const auto [id, added] = index.Insert(item.print);
                if (added)
                    sharedNames_.push_back(SharedNameOf(item, f));
                ids.push_back(id);
            }
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            for (const std::uint32_t id : ids)
                ++sharedNames_[id].holders;
        }
        LearnSharedRules(progress);
    }

    // A name a folder holds: which folder's base it is, how far down, and
    // its place among the folder's names.
    struct Held {
        std::uint64_t print;
        std::uint32_t folder;  // whose base it is: the folder's own, or a child's
        std::uint32_t base;
        std::uint32_t order;
    };

    // The folders just below each folder, in folder order.
    std::vector<std::vector<std::uint32_t>> ChildFolders() const
    {
        std::vector<std::vector<std::uint32_t>> children(corpus_.Folders().size());
        std::unordered_map<std::uint64_t, std::uint32_t> folderIndex;
        for (std::uint32_t f = 0; f < corpus_.Folders().size(); ++f)
            folderIndex.try_emplace(Fingerprint(corpus_.Folders()[f].text), f);
        for (std::uint32_t f = 0; f < corpus_.Folders().size(); ++f) {
            const std::string_view text = corpus_.Folders()[f].text;
            const std::vector<Span> parts = FolderParts(text);
            if (parts.empty())
                continue;
            const auto parent = folderIndex.find(Fingerprint(text.substr(0, parts.back().start)));
            if (parent != folderIndex.end())
                children[parent->second].push_back(f);
        }
        return children;
    }

    // The names folder f holds, sorted by fingerprint: its own first in
    // order, then its children's.
    void NamesHeldBy(std::size_t f, const std::vector<std::uint32_t>& children, std::vector<Held>& held) const
    {
        held.clear();
        const auto add = [&](std::uint32_t folder, std::uint64_t start) {
            const KnownFolder& known = corpus_.Folders()[folder];
            for (std::uint32_t b = 0; b < known.bases.size(); ++b)
                held.push_back({Fingerprint(known.bases[b], start), folder, b, static_cast<std::uint32_t>(held.size())});
        };
        add(static_cast<std::uint32_t>(f), kFingerprintStart);
        for (const std::uint32_t c : children)
            add(c, Fingerprint(ChildPart(c)));
        std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.print < b.print; });
    }

    // A child folder's last part with its separator, as its parent holds its names.
    std::string_view ChildPart(std::uint32_t folder) const
    {
        const std::string_view text = corpus_.Folders()[folder].text;
        return text.substr(FolderParts(text).back().start);
    }

    // The name as the holder folder f holds it, written as first seen.
    SharedName SharedNameOf(const Held& item, std::size_t f)
    {
        std::string_view text = corpus_.Folders()[item.folder].bases[item.base];
        if (item.folder != f) {
            childNames_.push_back(std::string(ChildPart(item.folder)) + std::string(text));
            text = childNames_.back();
        }
        return {text, PieceOf(text), 0};
    }

    // Rules between the widely held names that the same folders hold.
    void LearnSharedRules(const Progress& progress)
    {
        teachers_.resize(held_.size());
        ValueCounter pairs;
        for (std::size_t f = 0; f < held_.size(); ++f) {
            progress.Check();
            std::vector<std::uint32_t>& ids = teachers_[f];
            for (const std::uint32_t id : held_[f])
                if (sharedNames_[id].holders >= kMinSharedHolders)
                    ids.push_back(id);
            std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
                return sharedNames_[a].holders != sharedNames_[b].holders ? sharedNames_[a].holders > sharedNames_[b].holders
                                                                          : a < b;
            });
            if (ids.size() > kMaxTeachersPerFolder)
                ids.resize(kMaxTeachersPerFolder);
            for (const std::uint32_t from : ids)
                for (const std::uint32_t to : ids)
                    if (from != to)
                        pairs.Add(std::uint64_t{from} << 32 | to);
        }
        progress.Check();
        sharedRules_.Learn(pairs, sharedNames_.size(), kMaxRulesPerName, [&](std::size_t from, std::uint32_t count) {
            const double confidence = Share(count, sharedNames_[from].holders);
            return count >= 2 && confidence >= kMinSharedConfidence ? confidence : -1.0;
        });
    }

    void EmitShared(std::size_t f, Emitter& emitter) const
    {
        const KnownFolder& folder = corpus_.Folders()[f];
        std::vector<LearntRule> proposals;
        for (const std::uint32_t teacher : teachers_[f]) {
            const std::span<const LearntRule> rules = sharedRules_.From(teacher);
            proposals.insert(proposals.end(), rules.begin(), rules.end());
        }
        RuleTable::KeepSurestPerTarget(proposals);
        for (const LearntRule& proposal : proposals) {
            const SharedName& name = sharedNames_[proposal.to];
            if (std::binary_search(held_[f].begin(), held_[f].end(), proposal.to))
                continue;
            emitter.Offer(RecoveryStrategy::Recurring, SharedTier(proposal.confidence),
                          Join(folder.piece, name.piece).hash, [&] { return std::string(folder.text) + std::string(name.text); });
        }
    }

    const KnownCorpus& corpus_;
    std::vector<SharedName> sharedNames_;
    // "Folders that hold name A hold name B too", this often.
    RuleTable sharedRules_;
    // The names of the folders just below others, as their parent holds them;
    // a deque, so that the views of sharedNames_ stay put.
    std::deque<std::string> childNames_;
    // The names each folder holds that the filter let through, sorted, and
    // the widely held ones among them that teach rules and apply them.
    std::vector<std::vector<std::uint32_t>> held_;
    std::vector<std::vector<std::uint32_t>> teachers_;
    std::vector<NumberSet> sets_;
    std::unordered_map<std::uint64_t, std::uint32_t> setIndex_;
    std::unordered_map<std::uint64_t, std::vector<Completion>> completions_;
    std::vector<NamedGroup> groups_;
    // Reused while learning named shapes, so that a name costs no allocation:
    // the group and child of each part of the folder at hand, and its texts.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> places_;
    std::string foldedFolder_;
    std::string text_;
    std::string folded_;
    std::string shape_;
};

}  // namespace

std::unique_ptr<CandidateSource> RecurringShapes(const KnownCorpus& corpus)
{
    return std::make_unique<RecurringShapesSource>(corpus);
}

}  // namespace brv::recovery
