// Sibling folders: base names lent between folders whose paths differ in
// one part, and folders that groups sharing many parts teach each other.

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "recovery/recovery.h"
#include "recovery/rule_table.h"

namespace brv::recovery {

namespace {

// Groups of more folders than this lend only names that two of them hold.
constexpr std::size_t kLoneLenderGroup = 8;
// A part text seen in more groups than this is too common to teach folders.
constexpr std::size_t kMaxGroupsPerKey = 64;
constexpr double kMinFolderConfidence = 0.1;
// Part texts a thread takes at once.
constexpr std::size_t kPartKeysPerUnit = 256;

// A base name of a group's folders: its hash, how many folders of the group
// hold it, and where one spelling is (base `base` of the corpus's folder `folder`).
struct GroupBase {
    std::uint32_t hash;
    std::uint32_t holders;
    std::uint32_t folder;
    std::uint32_t base;
};

// The fingerprint of a folder's text with one part marked as the part that
// varies: the folders it shares form one group.
std::uint64_t MaskPrint(std::string_view text, Span part)
{
    std::uint64_t print = Fingerprint(text.substr(0, part.start));
    print = Fingerprint(std::string_view(&kSlot, 1), print);
    print = Fingerprint(text.substr(part.start + part.length), print);
    return (print ^ part.start) * 0x9E3779B97F4A7C15u;
}

class SiblingFoldersSource : public CandidateSource {
public:
    explicit SiblingFoldersSource(const KnownCorpus& corpus) : corpus_(corpus) {}

    // Folders whose texts differ only in one part form a group.
    void Learn(const Progress& progress) override
    {
        FingerprintIndex index;
        FingerprintIndex partKeyIndex;
        groupsOfStarts_.push_back(0);
        for (std::size_t f = 0; f < corpus_.Folders().size(); ++f) {
            progress.Check();
            const std::string_view text = corpus_.Folders()[f].text;
            for (const Span part : FolderParts(text)) {
                const auto [g, added] = index.Insert(MaskPrint(text, part));
                if (added)
                    masks_.push_back({static_cast<std::uint32_t>(f), part});
                groupsOf_.push_back(g);
                if (part.length > 0)
                    AddPartKey(partKeyIndex, text.substr(part.start, part.length), g);
            }
            groupsOfStarts_.push_back(groupsOf_.size());
        }
        LearnGroups(progress);
        LearnFolderRules(progress);
    }

    std::size_t Units() const override
    {
        return corpus_.FolderUnits() + (partKeys_.size() + kPartKeysPerUnit - 1) / kPartKeysPerUnit;
    }

    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        if (unit >= corpus_.FolderUnits()) {
            const std::size_t first = (unit - corpus_.FolderUnits()) * kPartKeysPerUnit;
            for (std::size_t k = first; k < std::min(partKeys_.size(), first + kPartKeysPerUnit); ++k)
                EmitNewFolders(k, emitter);
            return;
        }
        corpus_.ForFoldersOfUnit(unit, [&](std::size_t f) { EmitFolder(f, emitter); });
    }

private:
    // A group's folders as one of them with the varying part marked.
    struct Mask {
        std::uint32_t folder;
        Span part;
    };
    // A text seen as a folder part, and the groups it varies in.
    struct PartKey {
        std::string_view text;
        std::vector<std::uint32_t> groups;
    };

    void AddPartKey(FingerprintIndex& index, std::string_view text, std::size_t group)
    {
        const auto [key, added] = index.Insert(Fingerprint(text));
        if (added)
            partKeys_.push_back({text, {}});
        partKeys_[key].groups.push_back(static_cast<std::uint32_t>(group));
    }

    std::size_t GroupCount() const { return masks_.size(); }
    std::size_t FoldersOf(std::size_t group) const { return groupFolders_[group]; }

    // Each group's folders counted, and the base names of those of two
    // folders or more: sorted by hash, each with its holders and its first
    // spelling in folder order.
    void LearnGroups(const Progress& progress)
    {
        groupFolders_.assign(GroupCount(), 0);
        for (const std::uint32_t g : groupsOf_)
            ++groupFolders_[g];
        std::vector<std::size_t> memberStarts(GroupCount() + 1, 0);
        for (std::size_t g = 0; g < GroupCount(); ++g)
            memberStarts[g + 1] = memberStarts[g] + groupFolders_[g];
        std::vector<std::uint32_t> members(groupsOf_.size());
        std::vector<std::size_t> filled(memberStarts.begin(), memberStarts.end() - 1);
        for (std::size_t f = 0; f + 1 < groupsOfStarts_.size(); ++f)
            for (std::size_t i = groupsOfStarts_[f]; i < groupsOfStarts_[f + 1]; ++i)
                members[filled[groupsOf_[i]]++] = static_cast<std::uint32_t>(f);
        groupBaseStarts_.assign(GroupCount() + 1, 0);
        // The bases of one group: hash, order of first sight, folder, base.
        std::vector<std::array<std::uint32_t, 4>> seen;
        for (std::size_t g = 0; g < GroupCount(); ++g) {
            groupBaseStarts_[g] = groupBases_.size();
            if (groupFolders_[g] < 2)
                continue;
            progress.Check();
            seen.clear();
            for (std::size_t m = memberStarts[g]; m < memberStarts[g + 1]; ++m) {
                const KnownFolder& folder = corpus_.Folders()[members[m]];
                for (std::uint32_t b = 0; b < folder.bases.size(); ++b)
                    seen.push_back({PieceOf(folder.bases[b]).hash, static_cast<std::uint32_t>(seen.size()), members[m], b});
            }
            std::sort(seen.begin(), seen.end());
            for (std::size_t i = 0, j; i < seen.size(); i = j) {
                for (j = i; j < seen.size() && seen[j][0] == seen[i][0];)
                    ++j;
                groupBases_.push_back({seen[i][0], static_cast<std::uint32_t>(j - i), seen[i][2], seen[i][3]});
            }
        }
        groupBaseStarts_[GroupCount()] = groupBases_.size();
    }

    // Groups that share many part texts teach each other new folders: a part
    // seen in group A but not in group B names a folder of B that no known
    // name lies in, and B's common base names are its candidates.
    void LearnFolderRules(const Progress& progress)
    {
        std::vector<std::uint32_t> keysOfGroup(GroupCount(), 0);
        ValueCounter support;
        for (PartKey& key : partKeys_) {
            progress.Check();
            std::sort(key.groups.begin(), key.groups.end());
            key.groups.erase(std::unique(key.groups.begin(), key.groups.end()), key.groups.end());
            for (const std::uint32_t g : key.groups)
                ++keysOfGroup[g];
            if (key.groups.size() < 2 || key.groups.size() > kMaxGroupsPerKey)
                continue;
            for (const std::uint32_t a : key.groups)
                for (const std::uint32_t b : key.groups)
                    if (a != b && FoldersOf(b) >= 2)
                        support.Add(std::uint64_t{a} << 32 | b);
        }
        progress.Check();
        folderRules_.Learn(support, GroupCount(), GroupCount(), [&](std::size_t from, std::uint32_t count) {
            const double confidence = static_cast<double>(count) / keysOfGroup[from];
            return count >= 2 && confidence >= kMinFolderConfidence ? confidence : -1.0;
        });
    }

    void EmitNewFolders(std::size_t k, Emitter& emitter) const
    {
        const PartKey& key = partKeys_[k];
        if (key.groups.size() > kMaxGroupsPerKey)
            return;
        std::vector<LearntRule> proposals;
        for (const std::uint32_t g : key.groups)
            for (const LearntRule& rule : folderRules_.From(g))
                if (!std::binary_search(key.groups.begin(), key.groups.end(), rule.to))
                    proposals.push_back(rule);
        RuleTable::KeepSurestPerTarget(proposals);
        for (const LearntRule& proposal : proposals)
            EmitNewFolder(key, proposal, emitter);
    }

    void EmitNewFolder(const PartKey& key, const LearntRule& rule, Emitter& emitter) const
    {
        const Mask& mask = masks_[rule.to];
        const std::string_view like = corpus_.Folders()[mask.folder].text;
        const std::string folder = std::string(like.substr(0, mask.part.start)) + std::string(key.text) +
                                   std::string(like.substr(mask.part.start + mask.part.length));
        const NamePiece folderPiece = PieceOf(folder);
        const std::size_t folders = FoldersOf(rule.to);
        for (std::size_t b = groupBaseStarts_[rule.to]; b < groupBaseStarts_[rule.to + 1]; ++b) {
            const GroupBase& base = groupBases_[b];
            const double share = static_cast<double>(base.holders) / static_cast<double>(folders);
            if (base.holders < 2 || share < 0.2)
                continue;
            const std::size_t tier = share < 0.5 ? 7 : rule.confidence >= 0.3 ? 5 : 6;
            const std::string_view text = TextOf(base);
            const NamePiece basePiece{base.hash, PowerOfLength(text.size())};
            emitter.Offer(RecoveryStrategy::Siblings, tier, Join(folderPiece, basePiece).hash,
                          [&] { return folder + std::string(text); });
        }
    }

    std::string_view TextOf(const GroupBase& base) const { return corpus_.Folders()[base.folder].bases[base.base]; }

    // Tier by how many of the other folders of a group of `folders` hold the name.
    static std::size_t Tier(std::size_t folders, std::uint32_t holders)
    {
        const double share = static_cast<double>(holders) / static_cast<double>(folders - 1);
        if (holders >= 2)
            return share >= 0.5 ? 0 : share >= 0.2 ? 1 : 2;
        if (folders == 2)
            return 3;
        return folders <= kLoneLenderGroup ? 4 : kRecoveryTiers;
    }

    void EmitFolder(std::size_t f, Emitter& emitter) const
    {
        const KnownFolder& folder = corpus_.Folders()[f];
        std::unordered_map<std::uint32_t, std::pair<std::size_t, std::string_view>> best;
        for (std::size_t i = groupsOfStarts_[f]; i < groupsOfStarts_[f + 1]; ++i) {
            const std::uint32_t g = groupsOf_[i];
            if (FoldersOf(g) < 2)
                continue;
            for (std::size_t b = groupBaseStarts_[g]; b < groupBaseStarts_[g + 1]; ++b) {
                const GroupBase& base = groupBases_[b];
                if (folder.HasBase(base.hash))
                    continue;
                const std::size_t tier = Tier(FoldersOf(g), base.holders);
                if (tier >= kRecoveryTiers)
                    continue;
                const auto [at, added] = best.try_emplace(base.hash, tier, TextOf(base));
                if (!added && tier < at->second.first)
                    at->second.first = tier;
            }
        }
        for (const auto& entry : best) {
            // Named, not a structured binding: clang 14, which builds the fuzzers, cannot capture one in a lambda.
            const auto& choice = entry.second;
            const NamePiece base{entry.first, PowerOfLength(choice.second.size())};
            emitter.Offer(RecoveryStrategy::Siblings, choice.first, Join(folder.piece, base).hash,
                          [&] { return std::string(folder.text) + std::string(choice.second); });
        }
    }

    const KnownCorpus& corpus_;
    // The groups of folder f, one per part: groupsOf_[groupsOfStarts_[f] .. groupsOfStarts_[f + 1]).
    std::vector<std::uint32_t> groupsOf_;
    std::vector<std::size_t> groupsOfStarts_;
    // Per group: the folder and part that stand for it, and its folders.
    std::vector<Mask> masks_;
    std::vector<std::uint32_t> groupFolders_;
    // The bases of group g: groupBases_[groupBaseStarts_[g] .. groupBaseStarts_[g + 1]).
    std::vector<GroupBase> groupBases_;
    std::vector<std::size_t> groupBaseStarts_;
    std::vector<PartKey> partKeys_;
    // From each group, the groups that share its part texts, this often:
    // a part of one names a new folder of the other.
    RuleTable folderRules_;
};

}  // namespace

std::unique_ptr<CandidateSource> SiblingFolders(const KnownCorpus& corpus)
{
    return std::make_unique<SiblingFoldersSource>(corpus);
}

}  // namespace brv::recovery
