// Token grids: the tokens seen at each position of a folder's names
// recombined (icon_small_red, icon_large_blue: icon_large_red).

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "recovery/recovery.h"

namespace brv::recovery {

namespace {

// A grid with more cells than this is too sparse to be a grid.
constexpr std::uint64_t kMaxGridCells = 65536;

struct Grid {
    std::size_t names = 0;
    // Per token position: the separator itself, or the tokens seen there.
    std::vector<std::vector<std::string_view>> tokens;
    // Case-folded copies of the tokens listed at the same position, so spellings that differ only
    // in case take one option and the first one met is kept.
    std::vector<std::unordered_set<std::string>> folded;
};

class TokenGridsSource : public FolderSource {
public:
    using FolderSource::FolderSource;

private:
    void EmitFolder(const KnownFolder& folder, Emitter& emitter) const override
    {
        // Keyed by shape: separators stand for themselves and any other token is \x01, so names in
        // one grid have equally many tokens with the same separators at the same places.
        std::unordered_map<std::string, Grid> grids;
        for (const std::string_view base : folder.bases) {
            const std::vector<std::string_view> tokens = SplitTokens(base);
            std::string shape;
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
        // The bound is tested after each factor, so the product is at most kMaxGridCells before
        // the next multiplication and cannot run far enough to overflow.
        std::uint64_t cells = 1;
        for (const auto& options : grid.tokens) {
            cells *= options.size();
            if (cells > kMaxGridCells)
                return;
        }
        // A lone name has nothing to recombine with, and a grid with no more cells than names has
        // no room for a new one.
        if (grid.names < 2 || cells <= grid.names)
            return;
        // icon_small_red and icon_large_blue give 1*1*2*1*2 = 4 cells for 2 names: fill 0.5, tier
        // 0.
        const double fill = static_cast<double>(grid.names) / static_cast<double>(cells);
        const std::size_t tier = fill >= 0.5 ? 0 : fill >= 0.25 ? 1 : fill >= 0.1 ? 2 : fill >= 0.02 ? 3 : 4;
        std::vector<std::vector<NamePiece>> pieces;
        for (const auto& options : grid.tokens) {
            pieces.emplace_back();
            for (const std::string_view token : options)
                pieces.back().push_back(PieceOf(token));
        }
        std::vector<std::size_t> choice(grid.tokens.size(), 0);
        for (;;) {
            NamePiece base;
            for (std::size_t i = 0; i < choice.size(); ++i)
                base = Join(base, pieces[i][choice[i]]);
            // The hash is joined from pieces, and the text is spelled out only in the callback,
            // which reads choice by reference and so must run before the step below changes it.
            if (!folder.HasBase(base.hash))
                emitter.Offer(RecoveryStrategy::Tokens, tier, Join(folder.piece, base).hash, [&] {
                    std::string name(folder.text);
                    for (std::size_t i = 0; i < choice.size(); ++i)
                        name += grid.tokens[i][choice[i]];
                    return name;
                });
            // Counts like an odometer: the last position turns fastest, and one that runs out
            // returns to 0 and carries left. A carry past the first position leaves i at 0, when
            // every cell has been visited.
            std::size_t i = choice.size();
            while (i > 0 && ++choice[i - 1] == grid.tokens[i - 1].size())
                choice[--i] = 0;
            if (i == 0)
                return;
        }
    }

};

}  // namespace

std::unique_ptr<CandidateSource> TokenGrids(const KnownCorpus& corpus)
{
    return std::make_unique<TokenGridsSource>(corpus);
}

}  // namespace brv::recovery
