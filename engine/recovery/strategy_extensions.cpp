// Extension swaps: a base name of a folder with another extension of that
// folder, or with the extension its own extension is usually paired with.

#include <algorithm>
#include <string>
#include <unordered_map>

#include "recovery/recovery.h"

namespace brv::recovery {

namespace {

// A pair of extensions that name the same stem this often is a known pair.
constexpr std::uint32_t kStrongPair = 3;
// Extensions of one folder offered to each stem, at most (the most used ones).
constexpr std::size_t kMaxFolderExtensions = 64;

// The folded form is what gets compared and counted; text keeps a spelling to offer. The text is a
// view into a name of the corpus, so it lasts only as long as that name's storage.
struct Extension {
    std::string folded;
    std::string_view text;  // with its dot; "" for none
};

// A stem with the extensions seen on it, one entry per name, so an extension repeats when names
// differ only in case.
struct Stem {
    std::string_view text;
    std::vector<Extension> extensions;
};

// Splits at the last dot; a leading dot starts no extension.
std::pair<std::string_view, std::string_view> StemAndExtension(std::string_view base)
{
    // "orc.mesh.dds" splits into "orc.mesh" and ".dds". ".config" stays whole as a stem with an
    // empty extension, which still counts as an extension of its own.
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {base, {}};
    return {base.substr(0, dot), base.substr(dot)};
}

struct FolderStems {
    std::vector<Stem> stems;
    std::vector<Extension> extensions;  // most used first
};

// Groups the folder's names by folded stem in one pass, counting each extension on the way. Both
// learning and emitting call it, so both see the same grouping.
FolderStems StemsOf(const KnownFolder& folder)
{
    FolderStems result;
    std::unordered_map<std::string, std::size_t> stemIndex;
    std::unordered_map<std::string, std::pair<std::size_t, std::string_view>> uses;
    for (const std::string_view base : folder.bases) {
        const auto [stem, extension] = StemAndExtension(base);
        // The index proposed for a new stem is its place in result.stems, so the push must follow
        // at once. The spelling seen first is kept for the stem.
        const auto [at, added] = stemIndex.try_emplace(FoldCase(stem), result.stems.size());
        if (added)
            result.stems.push_back({stem, {}});
        std::string folded = FoldCase(extension);
        auto& use = uses[folded];
        ++use.first;
        // The last spelling seen stands for the extension when it is offered to other stems.
        use.second = extension;
        result.stems[at->second].extensions.push_back({std::move(folded), extension});
    }
    for (const auto& [folded, use] : uses)
        result.extensions.push_back({folded, use.second});
    // Hash map order is unspecified, so equal counts are ordered by folded text. Without that, the
    // cut below could keep different extensions from run to run.
    std::sort(result.extensions.begin(), result.extensions.end(), [&](const Extension& a, const Extension& b) {
        const std::size_t ua = uses[a.folded].first;
        const std::size_t ub = uses[b.folded].first;
        return ua != ub ? ua > ub : a.folded < b.folded;
    });
    // Only the folder-wide list is cut; each stem keeps all its own extensions.
    if (result.extensions.size() > kMaxFolderExtensions)
        result.extensions.resize(kMaxFolderExtensions);
    return result;
}

// True when the folder already holds this stem with that extension, so offering it would only
// repeat a known name, at most in another case.
bool HasExtension(const Stem& stem, const std::string& folded)
{
    return std::any_of(stem.extensions.begin(), stem.extensions.end(),
                       [&](const Extension& e) { return e.folded == folded; });
}

class ExtensionSwapsSource : public FolderSource {
public:
    using FolderSource::FolderSource;

    // Counts how often two extensions name one stem of one folder.
    void Learn(const Progress& progress) override
    {
        std::unordered_map<std::string, std::uint32_t> uses;
        for (const KnownFolder& folder : corpus_.Folders()) {
            progress.Check();
            for (const Stem& stem : StemsOf(folder).stems) {
                for (const Extension& a : stem.extensions) {
                    ++uses[a.folded];
                    // Both loops run over the same list, so a pair is counted in both directions.
                    // The '\x01' keeps the two extensions apart in the key and lets the first be
                    // cut out again below.
                    for (const Extension& b : stem.extensions)
                        if (a.folded != b.folded) {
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
            const std::string from = key.substr(0, key.find('\x01'));
            // The pair count is the same both ways but the share is not. If ".mtl" is used 5
            // times, ".dds" 100 times and they meet 4 times, ".mtl" to ".dds" gets 0.8 and tier 2,
            // while ".dds" to ".mtl" gets 0.04 and tier 3. The divisor is never zero, as each
            // extension of a pair was counted above.
            const double share = static_cast<double>(partner.count) / uses[from];
            partners_[from].push_back({partner.extension, share >= 0.3 ? 2u : 3u});
        }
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

    // Asks whether one of the stem's own extensions is a known pair with the given one. It reads
    // the raw counts, so the share that sets a swap's tier plays no part.
    bool IsStrongPair(const Stem& stem, const std::string& folded) const
    {
        return std::any_of(stem.extensions.begin(), stem.extensions.end(), [&](const Extension& e) {
            const auto it = pairs_.find(e.folded + '\x01' + folded);
            return it != pairs_.end() && it->second.count >= kStrongPair;
        });
    }

    // Offers the folder's own extensions first, at tier 0 for a known pair and 1 otherwise, then
    // partners learnt from the whole corpus at tiers 2 and 3. Learn must run first, or the first
    // pass finds no known pairs and the second has no partners.
    void EmitFolder(const KnownFolder& folder, Emitter& emitter) const override
    {
        const FolderStems stems = StemsOf(folder);
        for (const Stem& stem : stems.stems) {
            const NamePiece head = Join(folder.piece, PieceOf(stem.text));
            // The hash is joined from pieces, so no text is needed for it; the full name is put
            // together only when the lambda is called.
            const auto offer = [&](const Extension& extension, std::size_t tier) {
                emitter.Offer(RecoveryStrategy::Extensions, tier, Join(head, PieceOf(extension.text)).hash, [&] {
                    return std::string(folder.text) + std::string(stem.text) + std::string(extension.text);
                });
            };
            // Folded extensions already offered to this stem. Two of its own extensions may share
            // a partner, and the first to reach it sets the tier.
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

    // Keyed by both extensions and holding weak pairs too, whereas partners_ is keyed by the first
    // extension and holds only known pairs.
    std::unordered_map<std::string, Partner> pairs_;
    std::unordered_map<std::string, std::vector<Swap>> partners_;
};

}  // namespace

std::unique_ptr<CandidateSource> ExtensionSwaps(const KnownCorpus& corpus)
{
    return std::make_unique<ExtensionSwapsSource>(corpus);
}

}  // namespace brv::recovery
