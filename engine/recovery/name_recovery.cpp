/*
 * Recovers names for a set of target hashes by collecting candidates from several sources and
 * scoring the ones that hit. RecoverNames leaves out overlong known names, then CollectCandidates
 * runs the stages one after another: strategies that learn from the known names, references found
 * in archives, and the caller's patterns. The stages add to the same Emitters, one per thread,
 * which ScoreHits finally turns into the result. One Progress object follows the whole run, with a
 * share of the work assigned to each stage.
 */
#include "xpac/name_recovery.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "recovery/recovery.h"
#include "recovery/scoring.h"
#include "xpac/parallel.h"

namespace brv {

namespace {

using recovery::CandidateSource;
using recovery::Emitter;
using recovery::Progress;

// Rough shares of the work by stage on a large list with its archive:
// learning, offering the strategies' candidates, reading the entries' data
// for references, and searching the patterns.
constexpr unsigned kLearnWeight = 3;
constexpr unsigned kOfferWeight = 3;
constexpr unsigned kScanWeight = 4;
constexpr unsigned kPatternWeight = 1;

// The candidates of the strategies that learn from the list, counted per
// thread; what they learnt is gone when it returns.
std::vector<Emitter> OfferLessons(const std::vector<std::string_view>& knownNames, const TargetSet& targets,
                                  unsigned threads, Progress& progress, unsigned learnShare, unsigned offerShare)
{
    const recovery::KnownCorpus corpus(knownNames);
    // The longest lessons first, so that the others fill the second core.
    std::vector<std::unique_ptr<CandidateSource>> sources;
    // The sources are built on corpus, which is declared before them and so is destroyed after
    // them.
    sources.push_back(recovery::LearntTemplates(corpus));
    sources.push_back(recovery::LearntInsertions(corpus));
    sources.push_back(recovery::SiblingFolders(corpus));
    sources.push_back(recovery::RecurringShapes(corpus));
    sources.push_back(recovery::ExtensionSwaps(corpus));
    sources.push_back(recovery::NumberNeighbours(corpus));
    sources.push_back(recovery::TokenGrids(corpus));
    progress.Begin(learnShare, sources.size());
    RunShared(threads, sources.size(), [&](unsigned, std::size_t i) {
        sources[i]->Learn(progress);
        progress.Step();
    });

    // Listed only once the sources have learnt. Sources with two and three units give (0,0),
    // (0,1), (1,0), (1,1), (1,2), one flat list that lets threads share out a large source's work
    // too.
    std::vector<std::pair<std::size_t, std::size_t>> units;
    for (std::size_t s = 0; s < sources.size(); ++s)
        for (std::size_t unit = 0; unit < sources[s]->Units(); ++unit)
            units.emplace_back(s, unit);
    std::vector<Emitter> emitters(threads, Emitter(targets));
    progress.Begin(offerShare, units.size());
    RunShared(threads, units.size(), [&](unsigned thread, std::size_t i) {
        // Each thread writes to its own emitter, so hits need no lock. Units of one source can run
        // at the same time, so Emit must not change the source without guarding it.
        sources[units[i].first]->Emit(units[i].second, emitters[thread]);
        progress.Step();
    });
    return emitters;
}

// The strategies' candidates and the patterns' hits, counted per thread.
std::vector<Emitter> CollectCandidates(const std::vector<std::string_view>& knownNames, const TargetSet& targets,
                                       const RecoveryOptions& options, unsigned threads,
                                       std::vector<recovery::TargetType>& types, Progress& progress)
{
    // Only stages that will run are weighed, so the shares of the others are spread over them.
    const unsigned weights = kLearnWeight + kOfferWeight + (options.archives.empty() ? 0 : kScanWeight) +
                             (options.patterns.empty() ? 0 : kPatternWeight);
    // Shares are in thousandths, rounded down. With all four stages the weights add up to 11, and
    // learning gets 3000 / 11 = 272; with the first two alone each gets 500.
    const auto share = [weights](unsigned weight) { return weight * 1000 / weights; };
    std::vector<Emitter> emitters =
        OfferLessons(knownNames, targets, threads, progress, share(kLearnWeight), share(kOfferWeight));

    // Adds to the emitters the strategies have already filled. This is the one stage handed types,
    // so without archives that list stays empty.
    if (!options.archives.empty())
        recovery::ScanReferences({options.archives, options.nameOf}, knownNames, emitters, types, progress,
                                 share(kScanWeight));

    std::uint64_t patternCandidates = 0;
    for (const GuessPattern* pattern : options.patterns)
        patternCandidates += pattern->CandidateCount();
    progress.Begin(options.patterns.empty() ? 0 : share(kPatternWeight), patternCandidates);
    for (const GuessPattern* pattern : options.patterns) {
        // The count covers all candidates tried, not just the hits. Patterns run one after another
        // and GuessNames returns its hits to this thread, so the first emitter can be used without
        // a lock.
        emitters[0].AddCount(RecoveryStrategy::Pattern, 0, pattern->CandidateCount());
        std::uint64_t counted = 0;
        // GuessNames reports a running total while Step takes what was added: reports of 1048576
        // and 3145728 become steps of 1048576 and 2097152. The total starts again with each
        // pattern, and so must counted.
        const GuessProgress step = [&](std::uint64_t done, std::uint64_t) {
            progress.Step(done - counted);
            counted = done;
        };
        for (GuessHit& hit : GuessNames(*pattern, targets, {threads, step, progress.StopToken()}))
            emitters[0].AddHit({hit.hash, static_cast<std::uint8_t>(RecoveryStrategy::Pattern), 0, std::move(hit.name)});
    }
    return emitters;
}

}  // namespace

// The enum value is the index, so the names must stay in the order of RecoveryStrategy's values. A
// strategy added without a name here would yield a null pointer.
const char* StrategyName(RecoveryStrategy strategy)
{
    static constexpr const char* kNames[kRecoveryStrategies] = {"numbers",    "extensions", "siblings",
                                                                "tokens",     "templates",  "insertions",
                                                                "recurring",  "references", "pattern"};
    return kNames[static_cast<std::size_t>(strategy)];
}

// Keeps the order of the list. The views own no text, so the storage behind them must outlive the
// result.
std::vector<std::string_view> NonEmptyLines(const NameList& names)
{
    std::vector<std::string_view> lines;
    lines.reserve(names.Count());
    for (std::size_t line = 0; line < names.Count(); ++line)
        if (!names[line].empty())
            lines.push_back(names[line]);
    return lines;
}

RecoveryResult RecoverNames(const std::vector<std::string_view>& knownNames, const TargetSet& targets,
                            const RecoveryOptions& options)
{
    RecoveryResult result;
    Progress progress(options);
    // With nothing to find, the learning is skipped, but progress is still finished so that
    // whoever follows it sees the end.
    if (targets.Size() == 0) {
        progress.Finish();
        return result;
    }
    const unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const auto tooLong = [](std::string_view name) { return name.size() > kMaxLearntNameLength; };
    // Counted first, both for the result and to decide whether a filtered copy is needed. A name
    // of exactly kMaxLearntNameLength is kept.
    result.skippedNames = static_cast<std::size_t>(std::count_if(knownNames.begin(), knownNames.end(), tooLong));
    // Copied only when some are left out: the names of a large list are many.
    std::vector<std::string_view> learnt;
    if (result.skippedNames > 0)
        std::remove_copy_if(knownNames.begin(), knownNames.end(), std::back_inserter(learnt), tooLong);
    std::vector<recovery::TargetType> types;
    std::vector<Emitter> emitters = CollectCandidates(result.skippedNames > 0 ? learnt : knownNames, targets, options,
                                                      threads, types, progress);

    // Runs after all stages, since it needs the hits and counts of every emitter together. It
    // receives the result that already holds skippedNames.
    recovery::ScoreHits(emitters, std::move(types), targets.Size(), options.precision, result);
    progress.Finish();
    return result;
}

}  // namespace brv
