// Learnt templates: a key (a folder part or a base name's stem) seen in two
// path shapes teaches a rule for the keys seen in one of them.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "recovery/recovery.h"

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

// A path with its key parts cut out: the texts between them.
struct Shape {
    std::string text;  // with kSlot where the key goes
    std::vector<NamePiece> folderPieces;
    std::vector<NamePiece> restPieces;
};

struct Rule {
    std::uint32_t to;
    double confidence;
};

std::size_t TemplateTier(double confidence, bool folderKnown)
{
    const std::size_t tier = confidence >= 0.5 ? 0 : confidence >= 0.2 ? 1 : confidence >= 0.07 ? 2 : 3;
    return folderKnown ? tier : tier + 4;
}

std::vector<NamePiece> PiecesBetweenSlots(std::string_view text)
{
    std::vector<NamePiece> pieces;
    std::size_t start = 0;
    for (std::size_t slot = text.find(kSlot); slot != std::string_view::npos; slot = text.find(kSlot, start)) {
        pieces.push_back(PieceOf(text.substr(start, slot - start)));
        start = slot + 1;
    }
    pieces.push_back(PieceOf(text.substr(start)));
    return pieces;
}

NamePiece Fill(const std::vector<NamePiece>& pieces, NamePiece key)
{
    NamePiece text = pieces[0];
    for (std::size_t i = 1; i < pieces.size(); ++i)
        text = Join(Join(text, key), pieces[i]);
    return text;
}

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
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        keyStarts_.assign(keys_.size() + 1, 0);
        for (const std::uint64_t pair : pairs) {
            ++keyStarts_[(pair >> 32) + 1];
            keyShapes_.push_back(static_cast<std::uint32_t>(pair));
        }
        for (std::size_t k = 0; k < keys_.size(); ++k)
            keyStarts_[k + 1] += keyStarts_[k];
        LearnRules(progress);
        for (Shape& shape : shapes_) {
            progress.Check();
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
        NamePiece piece;
    };
    using Index = std::unordered_map<std::uint64_t, std::uint32_t>;

    void AddName(const KnownFolder& folder, std::string_view base, Index& keyIndex, Index& shapeIndex,
                 std::vector<std::uint64_t>& pairs)
    {
        name_.assign(folder.text);
        name_.append(base);
        std::vector<Span> parts = FolderParts(folder.text);
        const std::size_t dot = base.find('.');
        const std::size_t stemLength = dot == std::string_view::npos ? base.size() : dot;
        if (stemLength > 0)
            parts.push_back({folder.text.size(), stemLength});
        // The key texts point into the corpus, which outlives this name's copy.
        const auto partText = [&](std::size_t p) {
            return p + 1 == parts.size() && stemLength > 0 ? base.substr(0, stemLength)
                                                           : folder.text.substr(parts[p].start, parts[p].length);
        };
        std::vector<std::uint64_t> prints;
        for (std::size_t p = 0; p < parts.size(); ++p)
            prints.push_back(Fingerprint(partText(p)));
        for (std::size_t p = 0; p < parts.size(); ++p) {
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
        std::vector<std::uint32_t> keysOfShape(shapes_.size(), 0);
        for (const std::uint32_t shape : keyShapes_)
            ++keysOfShape[shape];
        std::unordered_map<std::uint64_t, std::uint32_t> support;
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            progress.Check();
            const std::size_t first = keyStarts_[k];
            const std::size_t count = keyStarts_[k + 1] - first;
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
        std::sort(proposals.begin(), proposals.end(), [](const Rule& a, const Rule& b) {
            return a.to != b.to ? a.to < b.to : a.confidence > b.confidence;
        });
        const Key& key = keys_[k];
        for (std::size_t i = 0; i < proposals.size(); ++i) {
            if (i > 0 && proposals[i].to == proposals[i - 1].to)
                continue;
            const Shape& shape = shapes_[proposals[i].to];
            const NamePiece folder = Fill(shape.folderPieces, key.piece);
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
    std::vector<std::uint32_t> keyShapes_;
    std::vector<std::vector<Rule>> rules_;
};

}  // namespace

std::unique_ptr<CandidateSource> LearntTemplates(const KnownCorpus& corpus)
{
    return std::make_unique<LearntTemplatesSource>(corpus);
}

}  // namespace brv::recovery
