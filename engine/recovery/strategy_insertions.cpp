// Learnt insertions: "after token L (or before token R), insert or drop
// piece P", learnt from the names of a folder that differ by that piece.

#include <algorithm>
#include <string>
#include <unordered_map>

#include "recovery/recovery.h"

namespace brv::recovery {

namespace {

// Pieces of up to this many tokens are learnt.
constexpr std::size_t kMaxPieceTokens = 3;
// Rules kept per anchor, the most confident ones.
constexpr std::size_t kMaxRulesPerAnchor = 24;

struct Insertion {
    std::string piece;  // as first seen
    std::string foldedPiece;
    NamePiece pieceHash;
    std::size_t tier;
};

// An anchor is a token with its side: the rule applies after it (left) or before it (right).
const std::uint64_t kLeftAnchor = Fingerprint("L\x01");
const std::uint64_t kRightAnchor = Fingerprint("R\x01");

std::uint64_t AnchorOf(bool left, std::string_view token) { return Fingerprint(token, left ? kLeftAnchor : kRightAnchor); }

std::size_t InsertionTier(double confidence)
{
    return confidence >= 0.2 ? 0 : confidence >= 0.05 ? 1 : confidence >= 0.01 ? 2 : 3;
}

class LearntInsertionsSource : public CandidateSource {
public:
    explicit LearntInsertionsSource(const KnownCorpus& corpus) : corpus_(corpus) {}

    // A name that is another name of its folder with a piece taken out
    // teaches "after the token before it (and before the token after it),
    // insert that piece".
    void Learn(const Progress& progress) override
    {
        std::unordered_map<std::string, Support> support;
        // How often each anchor is seen: a token's count on each side.
        std::unordered_map<std::uint64_t, std::uint32_t> tokens;
        std::vector<std::string_view> split;
        for (const KnownFolder& folder : corpus_.Folders()) {
            progress.Check();
            for (const std::string_view base : folder.bases) {
                SplitTokens(base, split);
                for (const std::string_view token : split)
                    ++tokens[Fingerprint(token)];
                LearnFrom(folder, base, split, support);
            }
        }
        for (const auto& [key, rule] : support) {
            progress.Check();
            if (rule.count < 2)
                continue;
            const double confidence = static_cast<double>(rule.count) / tokens[rule.tokenPrint];
            rules_[rule.anchor].push_back(
                {rule.piece, key.substr(key.find('\x01', 2) + 1), PieceOf(rule.piece), InsertionTier(confidence)});
        }
        for (auto& [anchor, rules] : rules_) {
            std::stable_sort(rules.begin(), rules.end(),
                             [](const Insertion& a, const Insertion& b) { return a.tier < b.tier; });
            if (rules.size() > kMaxRulesPerAnchor)
                rules.resize(kMaxRulesPerAnchor);
        }
    }

    std::size_t Units() const override { return corpus_.FolderUnits(); }

    void Emit(std::size_t unit, Emitter& emitter) const override
    {
        std::vector<std::string_view> tokens;
        corpus_.ForFoldersOfUnit(unit, [&](std::size_t f) {
            const KnownFolder& folder = corpus_.Folders()[f];
            for (const std::string_view base : folder.bases)
                EmitBase(folder, base, tokens, emitter);
        });
    }

private:
    // A rule's evidence: the names that teach it, its anchor, the token it
    // anchors on and the piece as last seen.
    struct Support {
        std::uint32_t count = 0;
        std::uint64_t anchor = 0;
        std::uint64_t tokenPrint = 0;
        std::string piece;
    };

    static void LearnFrom(const KnownFolder& folder, std::string_view base, const std::vector<std::string_view>& tokens,
                          std::unordered_map<std::string, Support>& support)
    {
        const auto offset = [&](std::size_t token) {
            return token == tokens.size() ? base.size() : static_cast<std::size_t>(tokens[token].data() - base.data());
        };
        for (std::size_t first = 0; first < tokens.size(); ++first)
            for (std::size_t count = 1; count <= kMaxPieceTokens && first + count <= tokens.size(); ++count) {
                if (count == tokens.size())
                    break;
                const std::size_t from = offset(first);
                const std::size_t to = offset(first + count);
                const NamePiece without = Join(PieceOf(base.substr(0, from)), PieceOf(base.substr(to)));
                if (!folder.HasBase(without.hash))
                    continue;
                const std::string_view piece = base.substr(from, to - from);
                const std::string folded = FoldCase(piece);
                const auto teach = [&](bool left, std::string_view token) {
                    Support& rule = support[(left ? "L\x01" : "R\x01") + FoldCase(token) + '\x01' + folded];
                    ++rule.count;
                    rule.anchor = AnchorOf(left, token);
                    rule.tokenPrint = Fingerprint(token);
                    rule.piece = piece;
                };
                if (first > 0)
                    teach(true, tokens[first - 1]);
                if (first + count < tokens.size())
                    teach(false, tokens[first + count]);
            }
    }

    void EmitBase(const KnownFolder& folder, std::string_view base, std::vector<std::string_view>& tokens,
                  Emitter& emitter) const
    {
        SplitTokens(base, tokens);
        const std::size_t n = tokens.size();
        // The texts before and after each token boundary, as pieces.
        std::vector<std::size_t> at(n + 1, base.size());
        std::vector<NamePiece> before(n + 1);
        std::vector<NamePiece> after(n + 1);
        for (std::size_t j = 0; j < n; ++j) {
            at[j] = static_cast<std::size_t>(tokens[j].data() - base.data());
            before[j + 1] = Join(before[j], PieceOf(tokens[j]));
        }
        for (std::size_t j = n; j-- > 0;)
            after[j] = Join(PieceOf(tokens[j]), after[j + 1]);
        const std::uint32_t own = before[n].hash;
        std::vector<std::uint32_t> offered;
        const auto offer = [&](NamePiece candidate, std::size_t tier, const auto& build) {
            // A known name of the folder may be offered again: its hash is
            // no target, and the count only grows the margin a little.
            if (candidate.hash == own || std::find(offered.begin(), offered.end(), candidate.hash) != offered.end())
                return;
            offered.push_back(candidate.hash);
            emitter.Offer(RecoveryStrategy::Insertions, tier, Join(folder.piece, candidate).hash,
                          [&] { return std::string(folder.text) + build(); });
        };
        for (std::size_t j = 0; j <= n; ++j) {
            const std::string_view head = base.substr(0, at[j]);
            const std::string_view tail = base.substr(at[j]);
            for (const bool left : {true, false}) {
                if (left ? j == 0 : j == n)
                    continue;
                const auto rules = rules_.find(AnchorOf(left, tokens[left ? j - 1 : j]));
                if (rules == rules_.end())
                    continue;
                for (const Insertion& rule : rules->second) {
                    offer(Join(Join(before[j], rule.pieceHash), after[j]), rule.tier,
                          [&] { return std::string(head) + rule.piece + std::string(tail); });
                    // Dropping the piece where the name holds it beside the anchor.
                    const std::size_t length = rule.piece.size();
                    if (left && tail.size() > length && SameFolded(tail.substr(0, length), rule.foldedPiece)) {
                        const std::string_view rest = tail.substr(length);
                        offer(Join(before[j], PieceOf(rest)), rule.tier,
                              [&] { return std::string(head) + std::string(rest); });
                    }
                    if (!left && head.size() > length &&
                        SameFolded(head.substr(head.size() - length), rule.foldedPiece)) {
                        const std::string_view rest = head.substr(0, head.size() - length);
                        offer(Join(PieceOf(rest), after[j]), rule.tier,
                              [&] { return std::string(rest) + std::string(tail); });
                    }
                }
            }
        }
    }

    const KnownCorpus& corpus_;
    std::unordered_map<std::uint64_t, std::vector<Insertion>> rules_;
};

}  // namespace

std::unique_ptr<CandidateSource> LearntInsertions(const KnownCorpus& corpus)
{
    return std::make_unique<LearntInsertionsSource>(corpus);
}

}  // namespace brv::recovery
