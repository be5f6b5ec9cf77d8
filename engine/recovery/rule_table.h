#pragma once

// Rules "what has A has B too" that strategies learn from pairs counted
// across the corpus (shapes of one key, groups of one folder part, names of
// one folder), each with the share of A's holders that have B as its
// confidence.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recovery/fingerprint_index.h"

namespace brv::recovery {

struct LearntRule {
    std::uint32_t to;
    double confidence;
};

// The rules from each of the sources, surest first (then by target), in one array.
class RuleTable {
public:
    // Rules from the pairs (from << 32 | to) counted, for sources numbered
    // below `sources`: confidence(from, count) is the rule's confidence, or
    // below 0 for no rule; at most maxPerSource rules are kept from each.
    template <class Confidence>
    void Learn(ValueCounter& pairs, std::size_t sources, std::size_t maxPerSource, const Confidence& confidence)
    {
        starts_.assign(sources + 1, 0);
        std::vector<LearntRule> pending;
        std::size_t current = 0;
        // The pairs come in order, those of one source together.
        const auto close = [&](std::size_t upTo) {
            std::sort(pending.begin(), pending.end(), SurerFirst);
            if (pending.size() > maxPerSource)
                pending.resize(maxPerSource);
            rules_.insert(rules_.end(), pending.begin(), pending.end());
            pending.clear();
            for (; current < upTo; ++current)
                starts_[current + 1] = rules_.size();
        };
        pairs.ForEach([&](std::uint64_t pair, std::uint32_t count) {
            const auto from = static_cast<std::size_t>(pair >> 32);
            if (from != current)
                close(from);
            if (const double sure = confidence(from, count); sure >= 0)
                pending.push_back({static_cast<std::uint32_t>(pair), sure});
        });
        close(sources);
    }

    std::span<const LearntRule> From(std::size_t source) const
    {
        return std::span<const LearntRule>(rules_).subspan(starts_[source], starts_[source + 1] - starts_[source]);
    }

    // Each target of the proposals once, at its surest, ordered by target.
    static void KeepSurestPerTarget(std::vector<LearntRule>& proposals)
    {
        std::sort(proposals.begin(), proposals.end(), [](const LearntRule& a, const LearntRule& b) {
            return a.to != b.to ? a.to < b.to : a.confidence > b.confidence;
        });
        proposals.erase(std::unique(proposals.begin(), proposals.end(),
                                    [](const LearntRule& a, const LearntRule& b) { return a.to == b.to; }),
                        proposals.end());
    }

private:
    static bool SurerFirst(const LearntRule& a, const LearntRule& b)
    {
        return a.confidence != b.confidence ? a.confidence > b.confidence : a.to < b.to;
    }

    std::vector<LearntRule> rules_;
    std::vector<std::size_t> starts_;
};

}  // namespace brv::recovery
