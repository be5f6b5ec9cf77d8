// Sibling folders: base names lent between folders whose paths differ in
// one part, and folders that groups sharing many parts teach each other.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "recovery/recovery.h"

namespace brv::recovery {

namespace {

// Groups of more folders than this lend only names that two of them hold.
constexpr std::size_t kLoneLenderGroup = 8;
// A part text seen in more groups than this is too common to teach folders.
constexpr std::size_t kMaxGroupsPerKey = 64;
constexpr double kMinFolderConfidence = 0.1;
// Part texts a thread takes at once.
constexpr std::size_t kPartKeysPerUnit = 256;

struct SiblingGroup {
    std::size_t folders = 0;
    // Base hash, how many folders of the group hold it, and where one
    // spelling is: base number `base` of the corpus's folder `folder`.
    struct Base {
        std::uint32_t hash;
        std::uint32_t holders;
        std::uint32_t folder;
        std::uint32_t base;
    };
    std::vector<Base> bases;
};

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
                mask.replace(part.start, part.length, 1, kSlot);
                mask += std::to_string(part.start);
                const auto [at, added] = index.try_emplace(std::move(mask), members.size());
                if (added) {
                    members.emplace_back();
                    masks_.push_back({f, part});
                }
                members[at->second].push_back(f);
                groupsOf_[f].push_back(at->second);
                if (part.length > 0)
                    AddPartKey(text.substr(part.start, part.length), at->second);
            }
        }
        groups_.resize(members.size());
        for (std::size_t g = 0; g < members.size(); ++g)
            if (members[g].size() >= 2)
                groups_[g] = GroupOf(members[g]);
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
        std::size_t folder;
        Span part;
    };
    // A text seen as a folder part, and the groups it varies in.
    struct PartKey {
        std::string_view text;
        std::vector<std::uint32_t> groups;
    };
    struct FolderRule {
        std::uint32_t to;
        double confidence;
    };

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
        std::vector<std::uint32_t> keysOfGroup(groups_.size(), 0);
        std::unordered_map<std::uint64_t, std::uint32_t> support;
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
                    if (a != b && groups_[b].folders >= 2)
                        ++support[std::uint64_t{a} << 32 | b];
        }
        folderRules_.resize(groups_.size());
        for (const auto& [pair, count] : support) {
            progress.Check();
            const auto from = static_cast<std::uint32_t>(pair >> 32);
            const double confidence = static_cast<double>(count) / keysOfGroup[from];
            if (count >= 2 && confidence >= kMinFolderConfidence)
                folderRules_[from].push_back({static_cast<std::uint32_t>(pair), confidence});
        }
        for (std::vector<FolderRule>& rules : folderRules_)
            std::sort(rules.begin(), rules.end(), [](const FolderRule& a, const FolderRule& b) {
                return a.confidence != b.confidence ? a.confidence > b.confidence : a.to < b.to;
            });
    }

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
        const std::string folder = std::string(like.substr(0, mask.part.start)) + std::string(key.text) +
                                   std::string(like.substr(mask.part.start + mask.part.length));
        const NamePiece folderPiece = PieceOf(folder);
        const SiblingGroup& group = groups_[rule.to];
        for (const SiblingGroup::Base& base : group.bases) {
            const double share = static_cast<double>(base.holders) / static_cast<double>(group.folders);
            if (base.holders < 2 || share < 0.2)
                continue;
            const std::size_t tier = share < 0.5 ? 7 : rule.confidence >= 0.3 ? 5 : 6;
            const std::string_view text = TextOf(base);
            const NamePiece basePiece{base.hash, PowerOfLength(text.size())};
            emitter.Offer(RecoveryStrategy::Siblings, tier, Join(folderPiece, basePiece).hash,
                          [&] { return folder + std::string(text); });
        }
    }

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
                    group.bases.push_back({hash, 0, static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(b)});
                ++group.bases[at->second].holders;
            }
        }
        return group;
    }

    std::string_view TextOf(const SiblingGroup::Base& base) const { return corpus_.Folders()[base.folder].bases[base.base]; }

    // Tier by how many of the other folders hold the name.
    static std::size_t Tier(const SiblingGroup& group, std::uint32_t holders)
    {
        const double share = static_cast<double>(holders) / static_cast<double>(group.folders - 1);
        if (holders >= 2)
            return share >= 0.5 ? 0 : share >= 0.2 ? 1 : 2;
        if (group.folders == 2)
            return 3;
        return group.folders <= kLoneLenderGroup ? 4 : kRecoveryTiers;
    }

    void EmitFolder(std::size_t f, Emitter& emitter) const
    {
        const KnownFolder& folder = corpus_.Folders()[f];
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
    std::vector<std::vector<std::size_t>> groupsOf_;
    std::vector<SiblingGroup> groups_;
    std::vector<Mask> masks_;
    std::unordered_map<std::string, std::size_t> partKeyIndex_;
    std::vector<PartKey> partKeys_;
    std::vector<std::vector<FolderRule>> folderRules_;
};

}  // namespace

std::unique_ptr<CandidateSource> SiblingFolders(const KnownCorpus& corpus)
{
    return std::make_unique<SiblingFoldersSource>(corpus);
}

}  // namespace brv::recovery
