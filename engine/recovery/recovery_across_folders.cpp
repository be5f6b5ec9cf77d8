// Strategies that learn across folders: sibling folders and learnt templates.

#include <algorithm>
#include <string>
#include <unordered_map>

#include "recovery/recovery_candidates.h"
#include "xpac/unpack.h"

namespace brv::recovery {

namespace {

// --- sibling folders -----------------------------------------------------------

// Groups of more folders than this lend only names that two of them hold.
constexpr std::size_t kLoneLenderGroup = 8;
// Folders a thread takes at once.
constexpr std::size_t kFoldersPerUnit = 16;
// A part text seen in more groups than this is too common to teach folders.
constexpr std::size_t kMaxGroupsPerKey = 64;
// The share of the teaching group's part texts that must also occur in the taught group. Two
// shared texts are required as well, so this bound starts to bite above 20 texts: 2 of 20 is
// exactly 0.1 and passes, 2 of 21 does not.
constexpr double kMinFolderConfidence = 0.1;
// Part texts a thread takes at once.
constexpr std::size_t kPartKeysPerUnit = 256;

// Stays empty, with folders at 0, for a mask that a single folder matched, since Learn fills in
// groups of two folders or more. The folders < 2 and folders >= 2 tests elsewhere rely on that.
struct SiblingGroup {
    std::size_t folders = 0;
    // Base hash, how many folders of the group hold it, and one spelling.
    struct Base {
        std::uint32_t hash;
        std::uint32_t holders;
        std::string_view text;
    };
    std::vector<Base> bases;
};

// Works in two ways from the same groups. Existing folders are offered the base names their
// siblings hold and they lack (tiers 0 to 4), and groups with many part texts in common are
// offered whole new folders (tiers 5 to 7). Learn has to finish before Units or Emit is called:
// both read the tables it builds, and Emit changes none of them.
class SiblingFoldersSource : public CandidateSource {
public:
    explicit SiblingFoldersSource(const KnownCorpus& corpus) : corpus_(corpus) {}

    // Folders whose texts differ only in one part form a group.
    void Learn(const Progress& progress) override
    {
        std::unordered_map<std::string, std::size_t> index;
        std::vector<std::vector<std::size_t>> members;
        groupsOf_.resize(corpus_.Folders().size());
        for (std::size_t f = 0; f < corpus_.Folders().size(); ++f) {
            progress.Check();
            const std::string_view text = corpus_.Folders()[f].text;
            const std::string folded = FoldCase(text);
            for (const Span part : FolderParts(text)) {
                std::string mask = folded;
                // The group's key is the folded folder text with one part cut out, followed by the
                // offset of that part. For a folder text ui/icons/ and its part icons, that is
                // "ui/", the slot, "/" and then 3, so ui/fonts/ lands in the same group. A folder
                // joins one such group per part.
                mask.replace(part.start, part.length, 1, kSlot);
                mask += std::to_string(part.start);
                // members.size() is the number the next new group will get. members and masks_
                // grow together under added, and groups_ is sized from members later, so one group
                // number indexes all three.
                const auto [at, added] = index.try_emplace(std::move(mask), members.size());
                if (added) {
                    members.emplace_back();
                    masks_.push_back({f, part});
                }
                members[at->second].push_back(f);
                groupsOf_[f].push_back(at->second);
                // An empty part still forms a group, but its text is no key: it could not name a
                // new folder.
                if (part.length > 0)
                    AddPartKey(text.substr(part.start, part.length), at->second);
            }
        }
        // This comes before LearnFolderRules, which reads the folder counts to decide which groups
        // can be taught.
        groups_.resize(members.size());
        for (std::size_t g = 0; g < members.size(); ++g)
            if (members[g].size() >= 2)
                groups_[g] = GroupOf(members[g]);
        LearnFolderRules(progress);
    }

    // Folder units come first, then part text units, both rounded up. With 40 folders and 300 part
    // texts there are 3 + 2 = 5 units: unit 3 takes part texts 0 to 255 and unit 4 takes 256 to
    // 299. Emit has to split the numbers the same way.
    std::size_t Units() const override { return FolderUnitCount() + (partKeys_.size() + kPartKeysPerUnit - 1) / kPartKeysPerUnit; }

    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        if (unit >= FolderUnitCount()) {
            const std::size_t first = (unit - FolderUnitCount()) * kPartKeysPerUnit;
            for (std::size_t k = first; k < std::min(partKeys_.size(), first + kPartKeysPerUnit); ++k)
                EmitNewFolders(k, emitter);
            return;
        }
        const std::size_t end = std::min(corpus_.Folders().size(), (unit + 1) * kFoldersPerUnit);
        for (std::size_t f = unit * kFoldersPerUnit; f < end; ++f)
            EmitFolder(f, emitter);
    }

private:
    // A group's folders as one of them with the varying part marked.
    struct Mask {
        std::size_t folder;
        // The span is measured in that one folder's text. Other folders of the group can have a
        // part of another length there, so the span must not be applied to them.
        Span part;
    };
    // A text seen as a folder part, and the groups it varies in.
    struct PartKey {
        // The first spelling met; texts that differ only in case share one key through
        // partKeyIndex_.
        std::string_view text;
        // In order of arrival and possibly with repeats until LearnFolderRules sorts it and drops
        // duplicates. The binary search in EmitNewFolders needs that order.
        std::vector<std::uint32_t> groups;
    };
    struct FolderRule {
        std::uint32_t to;
        double confidence;
    };

    std::size_t FolderUnitCount() const { return (corpus_.Folders().size() + kFoldersPerUnit - 1) / kFoldersPerUnit; }

    void AddPartKey(std::string_view text, std::size_t group)
    {
        const auto [at, added] = partKeyIndex_.try_emplace(FoldCase(text), partKeys_.size());
        if (added)
            partKeys_.push_back({text, {}});
        partKeys_[at->second].groups.push_back(static_cast<std::uint32_t>(group));
    }

    // Groups that share many part texts teach each other new folders: a part
    // seen in group A but not in group B names a folder of B that no known
    // name lies in, and B's common base names are its candidates.
    void LearnFolderRules(const Progress& progress)
    {
        // Counts every distinct part text of a group, including those too common to add support
        // below. Such texts therefore lower the confidence of the group's rules.
        std::vector<std::uint32_t> keysOfGroup(groups_.size(), 0);
        std::unordered_map<std::uint64_t, std::uint32_t> support;
        for (PartKey& key : partKeys_) {
            progress.Check();
            std::sort(key.groups.begin(), key.groups.end());
            // Without this, a group listed twice under one text would count that text twice, in
            // its total and in its support.
            key.groups.erase(std::unique(key.groups.begin(), key.groups.end()), key.groups.end());
            for (const std::uint32_t g : key.groups)
                ++keysOfGroup[g];
            if (key.groups.size() < 2 || key.groups.size() > kMaxGroupsPerKey)
                continue;
            // Both directions are counted, because confidence is relative to the teaching group. A
            // group of one folder may teach but is not taught, as it has no gathered base names to
            // offer. The work is quadratic in the groups of a text: at the bound of 64 groups it
            // is 64 * 63 = 4032 pairs.
            for (const std::uint32_t a : key.groups)
                for (const std::uint32_t b : key.groups)
                    if (a != b && groups_[b].folders >= 2)
                        ++support[std::uint64_t{a} << 32 | b];
        }
        folderRules_.resize(groups_.size());
        for (const auto& [pair, count] : support) {
            progress.Check();
            const auto from = static_cast<std::uint32_t>(pair >> 32);
            // If A has 20 part texts and shares 4 with B, A teaches B at 0.2. If B has 100, the
            // way back is 0.04 and is dropped. The divisor is at least 1, since a text that gave
            // support to the pair was also counted for its teaching group.
            const double confidence = static_cast<double>(count) / keysOfGroup[from];
            if (count >= 2 && confidence >= kMinFolderConfidence)
                folderRules_[from].push_back({static_cast<std::uint32_t>(pair), confidence});
        }
        for (std::vector<FolderRule>& rules : folderRules_)
            std::sort(rules.begin(), rules.end(), [](const FolderRule& a, const FolderRule& b) {
                return a.confidence != b.confidence ? a.confidence > b.confidence : a.to < b.to;
            });
    }

    // Looks for groups where this part text has not been seen but which the groups it was seen in
    // point to. A text in too many groups is passed over here too, not only while learning.
    void EmitNewFolders(std::size_t k, Emitter& emitter) const
    {
        const PartKey& key = partKeys_[k];
        if (key.groups.size() > kMaxGroupsPerKey)
            return;
        std::vector<FolderRule> proposals;
        for (const std::uint32_t g : key.groups)
            for (const FolderRule& rule : folderRules_[g])
                if (!std::binary_search(key.groups.begin(), key.groups.end(), rule.to))
                    proposals.push_back(rule);
        // Several groups may propose the same target. Sorting by target, then by falling
        // confidence, puts the strongest proposal first in each run, and the loop below takes just
        // that one, so a new folder is offered once per key.
        std::sort(proposals.begin(), proposals.end(), [](const FolderRule& a, const FolderRule& b) {
            return a.to != b.to ? a.to < b.to : a.confidence > b.confidence;
        });
        for (std::size_t i = 0; i < proposals.size(); ++i)
            if (i == 0 || proposals[i].to != proposals[i - 1].to)
                EmitNewFolder(key, proposals[i], emitter);
    }

    void EmitNewFolder(const PartKey& key, const FolderRule& rule, Emitter& emitter) const
    {
        const Mask& mask = masks_[rule.to];
        const std::string_view like = corpus_.Folders()[mask.folder].text;
        // Puts the key in place of the varying part of the group's sample folder. With ui/icons/,
        // a part at 3 of length 5 and the key fonts, the result is ui/fonts/.
        const std::string folder = std::string(like.substr(0, mask.part.start)) + std::string(key.text) +
                                   std::string(like.substr(mask.part.start + mask.part.length));
        const Piece folderPiece = PieceOf(folder);
        const SiblingGroup& group = groups_[rule.to];
        for (const SiblingGroup::Base& base : group.bases) {
            // Divided by all folders of the group, unlike in Tier, because the proposed folder is
            // not one of them.
            const double share = static_cast<double>(base.holders) / static_cast<double>(group.folders);
            if (base.holders < 2 || share < 0.2)
                continue;
            // How common the base name is decides first, then the rule. A name in 3 of 10 folders
            // gets tier 7 whatever the confidence; one in 6 of 10 gets tier 5 at confidence 0.35
            // and tier 6 at 0.25.
            const std::size_t tier = share < 0.5 ? 7 : rule.confidence >= 0.3 ? 5 : 6;
            // The group stores just the hash of a base name, so the power that Join needs is
            // worked out again from the text.
            const Piece basePiece{base.hash, PieceOf(base.text).power};
            emitter.Offer(RecoveryStrategy::Siblings, tier, Join(folderPiece, basePiece).hash,
                          [&] { return folder + std::string(base.text); });
        }
    }

    // Merges the base names of the folders by hash, keeping the spelling of the first folder that
    // holds one and counting a holder for each further occurrence.
    SiblingGroup GroupOf(const std::vector<std::size_t>& folders) const
    {
        SiblingGroup group;
        group.folders = folders.size();
        std::unordered_map<std::uint32_t, std::size_t> index;
        for (const std::size_t f : folders) {
            const KnownFolder& folder = corpus_.Folders()[f];
            for (std::size_t b = 0; b < folder.bases.size(); ++b) {
                const std::uint32_t hash = PieceOf(folder.bases[b]).hash;
                const auto [at, added] = index.try_emplace(hash, group.bases.size());
                if (added)
                    group.bases.push_back({hash, 0, folder.bases[b]});
                ++group.bases[at->second].holders;
            }
        }
        return group;
    }

    // Tier by how many of the other folders hold the name.
    static std::size_t Tier(const SiblingGroup& group, std::uint32_t holders)
    {
        // The folder being offered the name lacks it, so only the others can hold it. The caller
        // has skipped groups below two folders, which keeps the divisor above zero. Two holders
        // give tier 0 in a group of 5 (2/4), tier 1 in a group of 11 (2/10) and tier 2 in a group
        // of 12 (2/11).
        const double share = static_cast<double>(holders) / static_cast<double>(group.folders - 1);
        if (holders >= 2)
            return share >= 0.5 ? 0 : share >= 0.2 ? 1 : 2;
        if (group.folders == 2)
            return 3;
        // kRecoveryTiers is one past the last tier and means no candidate. EmitFolder must test
        // for it before the value reaches Offer, which uses the tier as an array index.
        return group.folders <= kLoneLenderGroup ? 4 : kRecoveryTiers;
    }

    void EmitFolder(std::size_t f, Emitter& emitter) const
    {
        const KnownFolder& folder = corpus_.Folders()[f];
        // A folder is in one group per part, so the same missing name can come from several of
        // them. Collecting by hash first offers it once, at its lowest tier: tier 3 from one group
        // and 0 from another gives 0.
        std::unordered_map<std::uint32_t, std::pair<std::size_t, std::string_view>> best;
        for (const std::size_t g : groupsOf_[f]) {
            const SiblingGroup& group = groups_[g];
            if (group.folders < 2)
                continue;
            for (const SiblingGroup::Base& base : group.bases) {
                if (folder.HasBase(base.hash))
                    continue;
                const std::size_t tier = Tier(group, base.holders);
                if (tier >= kRecoveryTiers)
                    continue;
                const auto [at, added] = best.try_emplace(base.hash, tier, base.text);
                if (!added && tier < at->second.first)
                    at->second.first = tier;
            }
        }
        for (const auto& entry : best) {
            // Named, not a structured binding: clang 14, which builds the fuzzers, cannot capture one in a lambda.
            const auto& choice = entry.second;
            const Piece base{entry.first, PieceOf(choice.second).power};
            emitter.Offer(RecoveryStrategy::Siblings, choice.first, Join(folder.piece, base).hash,
                          [&] { return std::string(folder.text) + std::string(choice.second); });
        }
    }

    const KnownCorpus& corpus_;
    // By folder, the numbers of the groups it belongs to.
    std::vector<std::vector<std::size_t>> groupsOf_;
    std::vector<SiblingGroup> groups_;
    std::vector<Mask> masks_;
    std::unordered_map<std::string, std::size_t> partKeyIndex_;
    std::vector<PartKey> partKeys_;
    // By teaching group; the rules name the taught group.
    std::vector<std::vector<FolderRule>> folderRules_;
};

// --- learnt templates --------------------------------------------------------------

// A key seen in more shapes than this is too common a word to teach rules;
// past the second bound it is taught nothing either.
constexpr std::size_t kMaxShapesPerKey = 40;
constexpr std::size_t kMaxShapesToApply = 4000;
// Rules kept per shape, the most confident ones.
constexpr std::size_t kMaxRulesPerShape = 1024;
// Two shared keys are required as well, so this bound matters only for shapes with more than 1000
// keys: 2 of 1000 is exactly 0.002.
constexpr double kMinConfidence = 0.002;
// Keys a thread takes at once.
constexpr std::size_t kKeysPerUnit = 512;

// A path with its key parts cut out: the texts between them.
struct Shape {
    std::string text;  // with kSlot where the key goes
    // The hashed texts between the slots of the folder and of the rest, filled in at the end of
    // Learn. A list of n + 1 pieces stands for n slots, so a single piece means the key does not
    // occur in that half.
    std::vector<Piece> folderPieces;
    std::vector<Piece> restPieces;
};

struct Rule {
    std::uint32_t to;
    double confidence;
};

// Tiers 0 to 3 are for names in a folder already known, 4 to 7 for the same confidence steps in a
// folder that is not. A confidence of 0.25 gives 1 or 5.
std::size_t TemplateTier(double confidence, bool folderKnown)
{
    const std::size_t tier = confidence >= 0.5 ? 0 : confidence >= 0.2 ? 1 : confidence >= 0.07 ? 2 : 3;
    return folderKnown ? tier : tier + 4;
}

// Returns at least one piece, even for an empty text, and keeps empty pieces at the ends and
// between adjacent slots. Fill depends on both: it starts from pieces[0] and puts one key before
// each later piece.
std::vector<Piece> PiecesBetweenSlots(std::string_view text)
{
    std::vector<Piece> pieces;
    std::size_t start = 0;
    for (std::size_t slot = text.find(kSlot); slot != std::string_view::npos; slot = text.find(kSlot, start)) {
        pieces.push_back(PieceOf(text.substr(start, slot - start)));
        start = slot + 1;
    }
    pieces.push_back(PieceOf(text.substr(start)));
    return pieces;
}

// Computes the hash of the filled text from the hashed pieces, without building the string. The
// pieces "ui/" and "/" with the key icons give the hash of ui/icons/.
Piece Fill(const std::vector<Piece>& pieces, Piece key)
{
    Piece text = pieces[0];
    for (std::size_t i = 1; i < pieces.size(); ++i)
        text = Join(Join(text, key), pieces[i]);
    return text;
}

// Turns the known names into a table of keys and the shapes they occur in, learns which shapes go
// together, then fills each key into the shapes its own shapes point to. Learn must be complete
// before Units and Emit are used; Emit reads the tables without changing them.
class LearntTemplatesSource : public CandidateSource {
public:
    explicit LearntTemplatesSource(const KnownCorpus& corpus) : corpus_(corpus) {}

    // Every folder part and every base name up to its first dot is a key; the
    // name with that key cut out (wherever it stands as a whole part) is one
    // of the key's shapes. Shapes A and B that many keys share teach A -> B.
    void Learn(const Progress& progress) override
    {
        Index keyIndex;
        Index shapeIndex;
        std::vector<std::uint64_t> pairs;
        for (const KnownFolder& folder : corpus_.Folders()) {
            progress.Check();
            for (const std::string_view base : folder.bases)
                AddName(folder, base, keyIndex, shapeIndex, pairs);
        }
        // With the key in the high half and the shape in the low half, one sort groups the pairs
        // by key and orders the shapes within each key. EmitKey's binary search needs that order,
        // and dropping repeats makes a shared key count once as support.
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        keyStarts_.assign(keys_.size() + 1, 0);
        for (const std::uint64_t pair : pairs) {
            // Counts are stored one place further on, so that the running sum below turns them
            // into start positions. For three keys and the pairs (0,3), (0,7), (2,1), the starts
            // become 0, 2, 2, 3 and keyShapes_ holds 3, 7, 1; key 1 has an empty range.
            ++keyStarts_[(pair >> 32) + 1];
            keyShapes_.push_back(static_cast<std::uint32_t>(pair));
        }
        for (std::size_t k = 0; k < keys_.size(); ++k)
            keyStarts_[k + 1] += keyStarts_[k];
        LearnRules(progress);
        for (Shape& shape : shapes_) {
            progress.Check();
            // The folder is hashed apart from the rest so that EmitKey can ask whether the filled
            // folder is known before joining the two.
            const std::size_t folderEnd = EntryFolderLength(shape.text);
            shape.folderPieces = PiecesBetweenSlots(std::string_view(shape.text).substr(0, folderEnd));
            shape.restPieces = PiecesBetweenSlots(std::string_view(shape.text).substr(folderEnd));
        }
    }

    std::size_t Units() const override { return (keys_.size() + kKeysPerUnit - 1) / kKeysPerUnit; }

    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        const std::size_t end = std::min(keys_.size(), (unit + 1) * kKeysPerUnit);
        std::vector<Rule> proposals;
        for (std::size_t k = unit * kKeysPerUnit; k < end; ++k)
            EmitKey(k, proposals, emitter);
    }

private:
    struct Key {
        std::string_view text;
        Piece piece;
    };
    using Index = std::unordered_map<std::uint64_t, std::uint32_t>;

    // Adds one pair for each distinct non-empty part of the name. For the folder ui/menu/ and the
    // base menu.dds, the key menu gives the shape ui/, slot, /, slot, .dds, and the key ui gives
    // slot, /menu/menu.dds.
    void AddName(const KnownFolder& folder, std::string_view base, Index& keyIndex, Index& shapeIndex,
                 std::vector<std::uint64_t>& pairs)
    {
        name_.assign(folder.text);
        name_.append(base);
        std::vector<Span> parts = FolderParts(folder.text);
        // Cut at the first dot, so a.b.dds has the stem a. A base name that starts with a dot has
        // no stem, and only its folder parts become keys.
        const std::size_t dot = base.find('.');
        const std::size_t stemLength = dot == std::string_view::npos ? base.size() : dot;
        if (stemLength > 0)
            parts.push_back({folder.text.size(), stemLength});
        // The key texts point into the corpus, which outlives this name's copy.
        const auto partText = [&](std::size_t p) {
            // The stem, when there is one, was pushed last, so the last position identifies it.
            // Its span counts from the start of the whole name and would lie outside folder.text.
            return p + 1 == parts.size() && stemLength > 0 ? base.substr(0, stemLength)
                                                           : folder.text.substr(parts[p].start, parts[p].length);
        };
        std::vector<std::uint64_t> prints;
        for (std::size_t p = 0; p < parts.size(); ++p)
            prints.push_back(Fingerprint(partText(p)));
        for (std::size_t p = 0; p < parts.size(); ++p) {
            // A part equal to an earlier one is skipped, because the shape made for the first
            // already has a slot at each place the text stands.
            if (parts[p].length == 0 || std::find(prints.begin(), prints.begin() + static_cast<std::ptrdiff_t>(p),
                                                  prints[p]) != prints.begin() + static_cast<std::ptrdiff_t>(p))
                continue;
            shape_.clear();
            std::size_t copied = 0;
            for (std::size_t q = 0; q < parts.size(); ++q)
                if (prints[q] == prints[p]) {
                    shape_.append(name_, copied, parts[q].start - copied);
                    shape_ += kSlot;
                    copied = parts[q].start + parts[q].length;
                }
            shape_.append(name_, copied);
            // The value offered is the next free number, so getting back keys_.size() means the
            // key is new and must be appended at once. Shapes are numbered in the same way below.
            // Both are told apart by fingerprint alone; the texts are not compared.
            const auto key = keyIndex.try_emplace(prints[p], static_cast<std::uint32_t>(keys_.size())).first->second;
            if (key == keys_.size())
                keys_.push_back({partText(p), PieceOf(partText(p))});
            const auto id = shapeIndex.try_emplace(Fingerprint(shape_), static_cast<std::uint32_t>(shapes_.size())).first->second;
            if (id == shapes_.size())
                shapes_.push_back({shape_, {}, {}});
            pairs.push_back(std::uint64_t{key} << 32 | id);
        }
    }

    void LearnRules(const Progress& progress)
    {
        // Includes keys that are skipped below for having too many shapes, so a shape filled
        // mostly by common words teaches with low confidence.
        std::vector<std::uint32_t> keysOfShape(shapes_.size(), 0);
        for (const std::uint32_t shape : keyShapes_)
            ++keysOfShape[shape];
        std::unordered_map<std::uint64_t, std::uint32_t> support;
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            progress.Check();
            const std::size_t first = keyStarts_[k];
            const std::size_t count = keyStarts_[k + 1] - first;
            // A key with one shape links nothing, and the upper bound limits the quadratic loop:
            // 40 shapes make 40 * 39 = 1560 pairs.
            if (count < 2 || count > kMaxShapesPerKey)
                continue;
            for (std::size_t a = first; a < first + count; ++a)
                for (std::size_t b = first; b < first + count; ++b)
                    if (a != b)
                        ++support[std::uint64_t{keyShapes_[a]} << 32 | keyShapes_[b]];
        }
        rules_.resize(shapes_.size());
        for (const auto& [pair, count] : support) {
            progress.Check();
            const auto from = static_cast<std::uint32_t>(pair >> 32);
            const double confidence = static_cast<double>(count) / keysOfShape[from];
            if (count >= 2 && confidence >= kMinConfidence)
                rules_[from].push_back({static_cast<std::uint32_t>(pair), confidence});
        }
        for (std::vector<Rule>& rules : rules_) {
            // The order must be set before the list is cut, or the rules dropped would depend on
            // the order of the hash map. The tie on the target number makes the cut repeatable.
            std::sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) {
                return a.confidence != b.confidence ? a.confidence > b.confidence : a.to < b.to;
            });
            if (rules.size() > kMaxRulesPerShape)
                rules.resize(kMaxRulesPerShape);
        }
    }

    void EmitKey(std::size_t k, std::vector<Rule>& proposals, Emitter& emitter) const
    {
        const auto first = keyShapes_.begin() + static_cast<std::ptrdiff_t>(keyStarts_[k]);
        const auto last = keyShapes_.begin() + static_cast<std::ptrdiff_t>(keyStarts_[k + 1]);
        if (last - first > static_cast<std::ptrdiff_t>(kMaxShapesToApply))
            return;
        proposals.clear();
        for (auto shape = first; shape != last; ++shape)
            for (const Rule& rule : rules_[*shape])
                if (!std::binary_search(first, last, rule.to))
                    proposals.push_back(rule);
        // Brings proposals for the same shape together with the most confident first; the loop
        // skips the others.
        std::sort(proposals.begin(), proposals.end(), [](const Rule& a, const Rule& b) {
            return a.to != b.to ? a.to < b.to : a.confidence > b.confidence;
        });
        const Key& key = keys_[k];
        for (std::size_t i = 0; i < proposals.size(); ++i) {
            if (i > 0 && proposals[i].to == proposals[i - 1].to)
                continue;
            const Shape& shape = shapes_[proposals[i].to];
            const Piece folder = Fill(shape.folderPieces, key.piece);
            // A folder half without a slot was copied from a known name, so its folder exists and
            // needs no lookup. With a slot, the filled folder's hash is looked up in the corpus.
            const bool folderKnown = shape.folderPieces.size() == 1 || corpus_.IsKnownFolder(folder.hash);
            const std::uint32_t hash = Join(folder, Fill(shape.restPieces, key.piece)).hash;
            emitter.Offer(RecoveryStrategy::Templates, TemplateTier(proposals[i].confidence, folderKnown), hash,
                          [&] { return FillSlots(shape.text, key.text); });
        }
    }

    const KnownCorpus& corpus_;
    // Reused while learning, so that a name costs no allocation.
    std::string name_;
    std::string shape_;
    std::vector<Key> keys_;
    std::vector<Shape> shapes_;
    // The shapes of key k, sorted: keyShapes_[keyStarts_[k] .. keyStarts_[k + 1]).
    std::vector<std::size_t> keyStarts_;
    // The shape numbers of all keys in one flat array, cut into ranges by keyStarts_.
    std::vector<std::uint32_t> keyShapes_;
    // By teaching shape, strongest rule first and at most kMaxRulesPerShape long.
    std::vector<std::vector<Rule>> rules_;
};

}  // namespace

// The source keeps a reference to the corpus and views of its texts, so the corpus must outlive
// it. The same holds for LearntTemplates.
std::unique_ptr<CandidateSource> SiblingFolders(const KnownCorpus& corpus)
{
    return std::make_unique<SiblingFoldersSource>(corpus);
}

std::unique_ptr<CandidateSource> LearntTemplates(const KnownCorpus& corpus)
{
    return std::make_unique<LearntTemplatesSource>(corpus);
}

}  // namespace brv::recovery
