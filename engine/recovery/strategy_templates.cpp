// Learnt templates: a key (a folder part or a base name's stem) seen in two
// path shapes teaches a rule for the keys seen in one of them.

#include <algorithm>
#include <string>

#include "recovery/recovery.h"
#include "recovery/rule_table.h"

namespace brv::recovery {

namespace {

// A key seen in more shapes than this is too common a word to teach rules;
// past the second bound it is taught nothing either.
constexpr std::size_t kMaxShapesPerKey = 40;
constexpr std::size_t kMaxShapesToApply = 4000;
// Rules kept per shape, the most confident ones.
constexpr std::size_t kMaxRulesPerShape = 1024;
constexpr double kMinConfidence = 0.002;
// Keys a thread takes at once.
constexpr std::size_t kKeysPerUnit = 512;

std::size_t TemplateTier(double confidence, bool folderKnown)
{
    const std::size_t tier = confidence >= 0.5 ? 0 : confidence >= 0.2 ? 1 : confidence >= 0.07 ? 2 : 3;
    return folderKnown ? tier : tier + 4;
}

// The pieces of the texts between the slots of a shape's text, appended.
void AddPiecesBetweenSlots(std::string_view text, std::vector<NamePiece>& pieces)
{
    std::size_t start = 0;
    for (std::size_t slot = text.find(kSlot); slot != std::string_view::npos; slot = text.find(kSlot, start)) {
        pieces.push_back(PieceOf(text.substr(start, slot - start)));
        start = slot + 1;
    }
    pieces.push_back(PieceOf(text.substr(start)));
}

// The text whose pieces between slots are [first, last), with key in each slot.
NamePiece Fill(const NamePiece* first, const NamePiece* last, NamePiece key)
{
    NamePiece text = *first;
    for (const NamePiece* piece = first + 1; piece != last; ++piece)
        text = Join(Join(text, key), *piece);
    return text;
}

class LearntTemplatesSource : public CandidateSource {
public:
    explicit LearntTemplatesSource(const KnownCorpus& corpus) : corpus_(corpus) {}

    // Every folder part and every base name up to its first dot is a key; the
    // name with that key cut out (wherever it stands as a whole part) is one
    // of the key's shapes. Shapes A and B that many keys share teach A -> B.
    // Most shapes belong to one name alone (a folder part cut out of a path
    // that is found nowhere else): such a shape teaches no rule and takes
    // none, so it is only counted for its key, and a first pass over the
    // names finds them without holding any.
    void Learn(const Progress& progress) override
    {
        CountFilter repeated(CutsOfNames());
        FingerprintIndex keyIndex;
        // Each key's names. Without two names alike in a folder (case twins,
        // lines repeated), every cut is a shape of its own for its key, so a
        // key of more names than kMaxShapesToApply is too common to teach or
        // take rules: its shapes are counted, its pairs never held.
        std::vector<std::size_t> namesOfKey;
        ForEachFolderCuts(progress, [&](const KnownFolder&, const std::vector<Cut>& cuts) {
            for (const Cut& cut : cuts)
                repeated.Prefetch(cut.shapePrint);
            for (const Cut& cut : cuts) {
                repeated.Add(cut.shapePrint);
                const auto [key, newKey] = keyIndex.Insert(cut.keyPrint);
                if (newKey) {
                    keys_.push_back({cut.keyText, PieceOf(cut.keyText)});
                    namesOfKey.push_back(0);
                }
                ++namesOfKey[key];
            }
        });
        const auto tooCommon = [&](std::size_t key) {
            return !corpus_.HasTwins() && namesOfKey[key] > kMaxShapesToApply;
        };
        shapeCounts_.assign(keys_.size(), 0);
        FingerprintIndex shapeIndex;
        std::vector<std::uint64_t> pairs;
        // The keys of the shapes that too common keys have, as pairs are not held for them.
        std::vector<std::uint32_t> commonKeysOfShape;
        ForEachFolderCuts(progress, [&](const KnownFolder& folder, const std::vector<Cut>& cuts) {
            for (const Cut& cut : cuts)
                repeated.Prefetch(cut.shapePrint);
            for (const Cut& cut : cuts) {
                const std::uint32_t key = keyIndex.Insert(cut.keyPrint).first;
                // A shape of one name is one shape of its key, never met again.
                if (repeated.Count(cut.shapePrint) < 2) {
                    ++shapeCounts_[key];
                    continue;
                }
                const auto [id, newShape] = shapeIndex.Insert(cut.shapePrint);
                if (newShape) {
                    shapeStarts_.push_back(shapeTexts_.size());
                    commonKeysOfShape.push_back(0);
                    CutsOf(folder, folder.bases[cut.base], [&](const Cut& again) {
                        if (again.part == cut.part)
                            shapeTexts_ += shape_;
                    });
                }
                if (tooCommon(key))
                    ++commonKeysOfShape[id];
                else
                    pairs.push_back(std::uint64_t{key} << 32 | id);
            }
        });
        shapeStarts_.push_back(shapeTexts_.size());
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        keyStarts_.assign(keys_.size() + 1, 0);
        for (const std::uint64_t pair : pairs) {
            ++keyStarts_[(pair >> 32) + 1];
            keyShapes_.push_back(static_cast<std::uint32_t>(pair));
        }
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            shapeCounts_[k] = tooCommon(k) ? namesOfKey[k] : shapeCounts_[k] + keyStarts_[k + 1];
            keyStarts_[k + 1] += keyStarts_[k];
        }
        pairs = {};
        LearnRules(progress, std::move(commonKeysOfShape));
        LearnPieces(progress);
    }

    std::size_t Units() const override { return (keys_.size() + kKeysPerUnit - 1) / kKeysPerUnit; }

    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        const std::size_t end = std::min(keys_.size(), (unit + 1) * kKeysPerUnit);
        std::vector<LearntRule> proposals;
        for (std::size_t k = unit * kKeysPerUnit; k < end; ++k)
            EmitKey(k, proposals, emitter);
    }

private:
    struct Key {
        std::string_view text;
        NamePiece piece;
    };

    // One key of one name: the part cut out, and the shape it leaves.
    struct Cut {
        std::uint64_t keyPrint;
        std::uint64_t shapePrint;
        std::string_view keyText;
        std::uint32_t base;  // in its folder
        std::uint32_t part;  // of the name: its folder's parts, then the stem
    };

    // How many keys the names have at most: every folder part and the stem.
    std::size_t CutsOfNames() const
    {
        std::size_t cuts = 0;
        for (const KnownFolder& folder : corpus_.Folders())
            cuts += folder.bases.size() * (FolderParts(folder.text).size() + 1);
        return cuts;
    }

    // Calls visit(folder, cuts) with the cuts of every name of each folder,
    // so that the visit can fetch what they need ahead of its use.
    template <class Visit>
    void ForEachFolderCuts(const Progress& progress, const Visit& visit)
    {
        std::vector<Cut> cuts;
        for (const KnownFolder& folder : corpus_.Folders()) {
            progress.Check();
            folderParts_ = FolderParts(folder.text);
            cuts.clear();
            for (std::uint32_t b = 0; b < folder.bases.size(); ++b)
                CutsOf(folder, folder.bases[b], [&](Cut cut) {
                    cut.base = b;
                    cuts.push_back(cut);
                });
            visit(folder, cuts);
        }
    }

    // Calls visit(cut) for each key of the name, with shape_ holding its
    // shape; folderParts_ holds the parts of the folder's text.
    template <class Visit>
    void CutsOf(const KnownFolder& folder, std::string_view base, const Visit& visit)
    {
        name_.assign(folder.text);
        name_.append(base);
        parts_ = folderParts_;
        const std::size_t dot = base.find('.');
        const std::size_t stemLength = dot == std::string_view::npos ? base.size() : dot;
        if (stemLength > 0)
            parts_.push_back({folder.text.size(), stemLength});
        // The key texts point into the corpus, which outlives this name's copy.
        const auto partText = [&](std::size_t p) {
            return p + 1 == parts_.size() && stemLength > 0 ? base.substr(0, stemLength)
                                                            : folder.text.substr(parts_[p].start, parts_[p].length);
        };
        prints_.clear();
        for (std::size_t p = 0; p < parts_.size(); ++p)
            prints_.push_back(Fingerprint(partText(p)));
        for (std::size_t p = 0; p < parts_.size(); ++p) {
            const auto before = prints_.begin() + static_cast<std::ptrdiff_t>(p);
            if (parts_[p].length == 0 || std::find(prints_.begin(), before, prints_[p]) != before)
                continue;
            shape_.clear();
            std::size_t copied = 0;
            for (std::size_t q = 0; q < parts_.size(); ++q)
                if (prints_[q] == prints_[p]) {
                    shape_.append(name_, copied, parts_[q].start - copied);
                    shape_ += kSlot;
                    copied = parts_[q].start + parts_[q].length;
                }
            shape_.append(name_, copied);
            visit(Cut{prints_[p], Fingerprint(shape_), partText(p), 0, static_cast<std::uint32_t>(p)});
        }
    }

    std::string_view ShapeText(std::uint32_t shape) const
    {
        return std::string_view(shapeTexts_).substr(shapeStarts_[shape], shapeStarts_[shape + 1] - shapeStarts_[shape]);
    }
    std::size_t ShapeCount() const { return shapeStarts_.size() - 1; }

    // Each shape's pieces between slots, its folder's and the rest's.
    void LearnPieces(const Progress& progress)
    {
        for (std::uint32_t shape = 0; shape < ShapeCount(); ++shape) {
            progress.Check();
            const std::string_view text = ShapeText(shape);
            const std::size_t folderEnd = EntryFolderLength(text);
            pieceStarts_.push_back(static_cast<std::uint32_t>(pieces_.size()));
            AddPiecesBetweenSlots(text.substr(0, folderEnd), pieces_);
            pieceStarts_.push_back(static_cast<std::uint32_t>(pieces_.size()));
            AddPiecesBetweenSlots(text.substr(folderEnd), pieces_);
        }
        pieceStarts_.push_back(static_cast<std::uint32_t>(pieces_.size()));
    }

    // Rule A -> B, with the share of A's keys that have B too as its
    // confidence, for pairs of shapes that two keys or more share;
    // keysOfShape holds the keys each shape has besides those of keyShapes_.
    void LearnRules(const Progress& progress, std::vector<std::uint32_t> keysOfShape)
    {
        for (const std::uint32_t shape : keyShapes_)
            ++keysOfShape[shape];
        ValueCounter support;
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            progress.Check();
            if (shapeCounts_[k] < 2 || shapeCounts_[k] > kMaxShapesPerKey)
                continue;
            for (std::size_t a = keyStarts_[k]; a < keyStarts_[k + 1]; ++a)
                for (std::size_t b = keyStarts_[k]; b < keyStarts_[k + 1]; ++b)
                    if (a != b)
                        support.Add(std::uint64_t{keyShapes_[a]} << 32 | keyShapes_[b]);
        }
        progress.Check();
        rules_.Learn(support, ShapeCount(), kMaxRulesPerShape, [&](std::size_t from, std::uint32_t count) {
            const double confidence = static_cast<double>(count) / keysOfShape[from];
            return count >= 2 && confidence >= kMinConfidence ? confidence : -1.0;
        });
    }

    void EmitKey(std::size_t k, std::vector<LearntRule>& proposals, Emitter& emitter) const
    {
        if (shapeCounts_[k] > kMaxShapesToApply)
            return;
        const auto first = keyShapes_.begin() + static_cast<std::ptrdiff_t>(keyStarts_[k]);
        const auto last = keyShapes_.begin() + static_cast<std::ptrdiff_t>(keyStarts_[k + 1]);
        proposals.clear();
        for (auto shape = first; shape != last; ++shape)
            for (const LearntRule& rule : rules_.From(*shape))
                if (!std::binary_search(first, last, rule.to))
                    proposals.push_back(rule);
        RuleTable::KeepSurestPerTarget(proposals);
        const Key& key = keys_[k];
        for (const LearntRule& proposal : proposals) {
            const std::uint32_t shape = proposal.to;
            const NamePiece* const pieces = pieces_.data();
            const NamePiece folder =
                Fill(pieces + pieceStarts_[2 * shape], pieces + pieceStarts_[2 * shape + 1], key.piece);
            const bool folderKnown =
                pieceStarts_[2 * shape + 1] - pieceStarts_[2 * shape] == 1 || corpus_.IsKnownFolder(folder.hash);
            const NamePiece rest =
                Fill(pieces + pieceStarts_[2 * shape + 1], pieces + pieceStarts_[2 * shape + 2], key.piece);
            emitter.Offer(RecoveryStrategy::Templates, TemplateTier(proposal.confidence, folderKnown),
                          Join(folder, rest).hash, [&] { return FillSlots(ShapeText(shape), key.text); });
        }
    }

    const KnownCorpus& corpus_;
    // Reused while learning, so that a name costs no allocation.
    std::string name_;
    std::string shape_;
    std::vector<Span> folderParts_;
    std::vector<Span> parts_;
    std::vector<std::uint64_t> prints_;
    std::vector<Key> keys_;
    // The distinct shapes of each key, those of one name alone too.
    std::vector<std::size_t> shapeCounts_;
    // The shapes more than one name has, their texts side by side (kSlot
    // where the key goes): shape s is [shapeStarts_[s], shapeStarts_[s + 1]).
    std::string shapeTexts_;
    std::vector<std::size_t> shapeStarts_;
    // The pieces between the slots of shape s: its folder's from
    // pieceStarts_[2s], the rest's from pieceStarts_[2s + 1].
    std::vector<NamePiece> pieces_;
    std::vector<std::uint32_t> pieceStarts_;
    // The kept shapes of key k, sorted: keyShapes_[keyStarts_[k] .. keyStarts_[k + 1]).
    std::vector<std::size_t> keyStarts_;
    std::vector<std::uint32_t> keyShapes_;
    // The rules from each shape to others.
    RuleTable rules_;
};

}  // namespace

std::unique_ptr<CandidateSource> LearntTemplates(const KnownCorpus& corpus)
{
    return std::make_unique<LearntTemplatesSource>(corpus);
}

}  // namespace brv::recovery
