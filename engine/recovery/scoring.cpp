// How sure each name found is, and which are accepted. A 32-bit hash draws
// one false hit per 2^32 / unknowns candidates whatever the candidate, so a
// tier that tried N candidates against U unknown hashes expects N * U / 2^32
// false hits, and the share of its hits that are right follows without any
// ground truth.

#include "recovery/scoring.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace brv::recovery {

namespace {

struct Group {
    std::uint64_t candidates = 0;
    std::uint64_t hits = 0;
    double expectedFalse = 0;
    double precision = 0;
};

// One name on one hash as one group found it.
struct Found {
    std::size_t group;
    std::uint32_t hash;
    std::string folded;
    const RawHit* hit;
    double precision = 0;
};

constexpr double kMaxPrecision = 1 - 1e-12;
// No accepted name is more than this many times as likely to be false as the
// whole accepted list may be.
constexpr double kFloorFactor = 25;

std::size_t GroupOf(const RawHit& hit) { return hit.strategy * kRecoveryTiers + hit.tier; }

// Each name once per group.
std::vector<Found> DistinctPerGroup(const std::vector<RawHit*>& hits)
{
    std::vector<Found> found;
    for (const RawHit* hit : hits)
        found.push_back({GroupOf(*hit), hit->hash, FoldCase(hit->name), hit});
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // The spelling as a last key: threads find case twins in any order.
        return std::tie(a.group, a.hash, a.folded, a.hit->name) < std::tie(b.group, b.hash, b.folded, b.hit->name);
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const Found& a, const Found& b) {
                                return a.group == b.group && a.hash == b.hash && a.folded == b.folded;
                            }),
                found.end());
    return found;
}

// A group's hits are in part names that surer groups found too: those are
// right far more often than its false hits, which land on any hash alike.
// So groups are taken from the surest down, each one's false hits shared out
// between the hashes no surer group has claimed (its new names) and the
// claimed ones (rivals of a surer name), in proportion to their numbers.
void EstimatePrecision(std::vector<Found>& found, const std::vector<Group>& groups, std::size_t unknowns)
{
    std::vector<std::size_t> order(groups.size());
    for (std::size_t g = 0; g < order.size(); ++g)
        order[g] = g;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return groups[a].precision > groups[b].precision; });
    std::vector<std::size_t> starts(groups.size() + 1, 0);
    for (const Found& f : found)
        ++starts[f.group + 1];
    for (std::size_t g = 0; g < groups.size(); ++g)
        starts[g + 1] += starts[g];
    std::unordered_map<std::uint32_t, std::string> claimed;
    for (const std::size_t g : order) {
        const auto first = found.begin() + static_cast<std::ptrdiff_t>(starts[g]);
        const auto last = found.begin() + static_cast<std::ptrdiff_t>(starts[g + 1]);
        std::size_t fresh = 0;
        std::size_t rivals = 0;
        for (auto it = first; it != last; ++it) {
            const auto claim = claimed.find(it->hash);
            if (claim == claimed.end())
                ++fresh;
            else if (claim->second != it->folded)
                ++rivals;
        }
        const double claimedShare = static_cast<double>(claimed.size()) / static_cast<double>(unknowns);
        const double expected = groups[g].expectedFalse;
        const auto precision = [](double falseHits, std::size_t hits) {
            return hits == 0 ? 0.0 : std::max(0.0, 1 - falseHits / static_cast<double>(hits));
        };
        const double freshPrecision = precision(expected * (1 - claimedShare), fresh);
        const double rivalPrecision = precision(expected * claimedShare, rivals);
        std::vector<std::pair<std::uint32_t, std::string>> claims;
        for (auto it = first; it != last; ++it) {
            const auto claim = claimed.find(it->hash);
            if (claim == claimed.end()) {
                it->precision = freshPrecision;
                claims.emplace_back(it->hash, it->folded);
            } else {
                it->precision = claim->second == it->folded ? groups[g].precision : rivalPrecision;
            }
        }
        for (auto& [hash, name] : claims)
            claimed.try_emplace(hash, std::move(name));
    }
}

// Each name once per hash, as the group that trusts it most found it.
std::vector<Found> BestPerName(std::vector<Found> found)
{
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.hash != b.hash)
            return a.hash < b.hash;
        if (a.folded != b.folded)
            return a.folded < b.folded;
        if (a.precision != b.precision)
            return a.precision > b.precision;
        return std::tie(a.group, a.hit->name) < std::tie(b.group, b.hit->name);
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const Found& a, const Found& b) { return a.hash == b.hash && a.folded == b.folded; }),
                found.end());
    return found;
}

// The names of one hash compete: with odds r = p / (1 - p) for each, the best
// one is right with r_best / (1 + sum of r), the 1 standing for "none of them".
RecoveredName Decide(std::vector<Found>::const_iterator first, std::vector<Found>::const_iterator last)
{
    double oddsSum = 0;
    auto best = first;
    for (auto it = first; it != last; ++it) {
        const double p = std::min(it->precision, kMaxPrecision);
        oddsSum += p / (1 - p);
        if (it->precision > best->precision)
            best = it;
    }
    const double p = std::min(best->precision, kMaxPrecision);
    RecoveredName name;
    name.hash = best->hash;
    name.name = best->hit->name;
    name.strategy = static_cast<RecoveryStrategy>(best->hit->strategy);
    name.tier = best->hit->tier;
    name.precision = oddsSum > 0 ? p / (1 - p) / (1 + oddsSum) : 0;
    name.rivals = static_cast<std::size_t>(last - first) - 1;
    name.referrer = best->hit->referrer;
    return name;
}

// A hash's data of one type in one archive and of another in a second: a
// name contradicts it when its extension contradicts any of them.
void JudgeByContent(RecoveryResult& result, std::vector<recovery::TargetType> types)
{
    std::sort(types.begin(), types.end(),
              [](const recovery::TargetType& a, const recovery::TargetType& b) { return a.hash < b.hash; });
    for (RecoveredName& name : result.names) {
        const auto first = std::lower_bound(types.begin(), types.end(), name.hash,
                                            [](const recovery::TargetType& t, std::uint32_t hash) { return t.hash < hash; });
        for (auto it = first; it != types.end() && it->hash == name.hash; ++it) {
            if (name.type == nullptr || name.type->extensions.empty())
                name.type = it->type;
            name.contradicted = name.contradicted || ExtensionContradicts(name.name, *it->type);
        }
    }
}

// From the most certain down, while the expected share of false names among
// those accepted stays within 1 - precision. A name far less sure than that
// is refused even when the surer ones leave room for it: the room is the
// margin for the error of the estimate itself, and a coin-flip name spends
// it where the user gains least.
void Accept(RecoveryResult& result, double precision)
{
    const double floor = 1 - kFloorFactor * (1 - precision);
    std::stable_sort(result.names.begin(), result.names.end(),
                     [](const RecoveredName& a, const RecoveredName& b) { return a.precision > b.precision; });
    double expectedFalse = 0;
    for (RecoveredName& name : result.names) {
        if (name.contradicted)
            continue;
        const double withThis = expectedFalse + (1 - name.precision);
        if (name.precision <= 0 || name.precision < floor || withThis > (1 - precision) * static_cast<double>(result.accepted + 1) + 1e-12)
            break;
        expectedFalse = withThis;
        name.accepted = true;
        ++result.accepted;
        ++result.tallies[static_cast<std::size_t>(name.strategy)].accepted;
        ++result.tiers[static_cast<std::size_t>(name.strategy)][name.tier].accepted;
    }
    result.expectedFalseAccepted = expectedFalse;
    // Accepted first, though a contradicted name may be surer than some of them.
    std::stable_partition(result.names.begin(), result.names.end(), [](const RecoveredName& name) { return name.accepted; });
}

// Every group's candidates and distinct names that hit, with the tallies
// per strategy and tier that the result reports.
std::vector<Group> CountGroups(std::vector<Emitter>& emitters, std::vector<Found>& found, std::size_t unknowns,
                               RecoveryResult& result)
{
    std::vector<Group> groups(kRecoveryStrategies * kRecoveryTiers);
    std::vector<RawHit*> hits;
    for (Emitter& emitter : emitters) {
        for (std::size_t s = 0; s < kRecoveryStrategies; ++s)
            for (std::size_t t = 0; t < kRecoveryTiers; ++t)
                groups[s * kRecoveryTiers + t].candidates += emitter.CandidateCounts()[s][t];
        for (RawHit& hit : emitter.Hits())
            hits.push_back(&hit);
    }
    // A name hit twice within one group counts once there.
    found = DistinctPerGroup(hits);
    for (const Found& f : found)
        ++groups[f.group].hits;
    std::vector<std::pair<std::size_t, std::string>> perStrategy;
    for (const Found& f : found)
        perStrategy.emplace_back(f.group / kRecoveryTiers, f.folded);
    std::sort(perStrategy.begin(), perStrategy.end());
    perStrategy.erase(std::unique(perStrategy.begin(), perStrategy.end()), perStrategy.end());
    for (const auto& [strategy, name] : perStrategy)
        ++result.tallies[strategy].hits;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Group& group = groups[g];
        group.expectedFalse = ExpectedFalseHits(group.candidates, unknowns);
        if (group.hits > 0)
            group.precision = std::max(0.0, 1 - group.expectedFalse / static_cast<double>(group.hits));
        StrategyTally& tier = result.tiers[g / kRecoveryTiers][g % kRecoveryTiers];
        tier = {group.candidates, group.hits, group.expectedFalse, 0};
        StrategyTally& tally = result.tallies[g / kRecoveryTiers];
        tally.candidates += group.candidates;
        tally.expectedFalse += group.expectedFalse;
    }
    return groups;
}

}  // namespace

void ScoreHits(std::vector<Emitter>& emitters, std::vector<TargetType> types, std::size_t unknowns, double precision,
               RecoveryResult& result)
{
    std::vector<Found> found;
    const std::vector<Group> groups = CountGroups(emitters, found, unknowns, result);
    EstimatePrecision(found, groups, unknowns);
    const std::vector<Found> best = BestPerName(std::move(found));
    for (auto first = best.begin(); first != best.end();) {
        const auto last = std::find_if(first, best.end(), [&](const Found& f) { return f.hash != first->hash; });
        result.names.push_back(Decide(first, last));
        first = last;
    }
    JudgeByContent(result, std::move(types));
    Accept(result, precision);
}

}  // namespace brv::recovery

namespace brv {

double ExpectedFalseHits(std::uint64_t candidates, std::size_t unknowns)
{
    const double n = static_cast<double>(candidates);
    const double plain = n * static_cast<double>(unknowns) / 4294967296.0;
    // A quarter more throughout, growing by a third more for each tenfold above
    // ten million candidates.
    const double margin = 1.25 + (n > 1e7 ? std::log10(n / 1e7) / 3 : 0.0);
    return plain * margin;
}

}  // namespace brv
