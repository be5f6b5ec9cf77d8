// Name guessing for a pattern with one word slot and one number slot,
// "sfx\{word}_{num:000-999}.wav", against 10,000 unknown hashes: the engine's
// linear-hash search (one and all threads) against the plain way, which builds
// every candidate string and hashes it whole (one and two threads).

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brv_hash.h"
#include "xpac/name_guess.h"

namespace {

// The timed search space is 20,000 words times 1,000 numbers, 20,000,000 candidates. kPattern's
// number slot has to span kNumbers values, and PlainRehash spells the same name by hand, so the
// three change together.
constexpr int kWords = 20000;
constexpr int kNumbers = 1000;
constexpr int kTargets = 10000;
constexpr const char* kPattern = "sfx\\{word}_{num:000-999}.wav";

// The fixed seed gives both searches the same words in every repetition. Repeats are possible and
// stay in the list.
const std::vector<std::string>& Words()
{
    static const std::vector<std::string> words = [] {
        std::mt19937 random(11);
        const char* const stems[] = {"explosion", "footstep", "door", "ambient", "voice", "impact", "engine"};
        std::vector<std::string> list;
        for (int i = 0; i < kWords; ++i)
            list.push_back(std::string(stems[random() % 7]) + "_" + std::to_string(random() % 100000));
        return list;
    }();
    return words;
}

// Targets are arbitrary 32-bit values, not hashes of known names, so hits come by chance: with an
// evenly spread hash, 20,000,000 * 10,000 / 2^32, about 47.
const brv::TargetSet& Targets()
{
    static const brv::TargetSet targets = [] {
        std::mt19937 random(5);
        std::vector<std::uint32_t> hashes;
        for (int i = 0; i < kTargets; ++i)
            hashes.push_back(static_cast<std::uint32_t>(random()));
        return brv::TargetSet(hashes);
    }();
    return targets;
}

void SetRate(benchmark::State& state, std::uint64_t candidatesPerRun)
{
    // kIsRate divides the total by the elapsed time, which is wall time here because both
    // benchmarks ask for UseRealTime.
    state.counters["candidates_per_s"] = benchmark::Counter(
        static_cast<double>(candidatesPerRun) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void GuessEngine(benchmark::State& state)
{
    // Parsed before the loop, so only the search is timed.
    const brv::GuessPattern pattern = brv::GuessPattern::Parse(kPattern, {Words(), {}});
    const brv::GuessOptions options{static_cast<unsigned>(state.range(0)), {}, {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(brv::GuessNames(pattern, Targets(), options).size());
    SetRate(state, pattern.CandidateCount());
}
BENCHMARK(GuessEngine)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Each candidate built as a string and hashed whole, words split between threads.
std::size_t PlainRehash(std::size_t firstWord, std::size_t endWord)
{
    std::size_t hits = 0;
    const brv::TargetSet& targets = Targets();
    std::string name;
    for (std::size_t w = firstWord; w < endWord; ++w) {
        name.assign("sfx\\");
        name += Words()[w];
        name += "_000.wav";
        // The tail "000.wav" is 7 characters, so this points at the first zero. It is taken anew
        // for each word, since rebuilding name may move its buffer.
        char* const digits = name.data() + name.size() - 7;
        for (int n = 0; n < kNumbers; ++n) {
            // Overwriting three digits in place keeps the length and the terminator: n = 407
            // writes '4', '0', '7'.
            digits[0] = static_cast<char>('0' + n / 100);
            digits[1] = static_cast<char>('0' + n / 10 % 10);
            digits[2] = static_cast<char>('0' + n % 10);
            const std::uint32_t hash = brv_hash(name.c_str());
            // Contains runs only for hashes that MayContain lets through.
            hits += targets.MayContain(hash) && targets.Contains(hash) ? 1 : 0;
        }
    }
    return hits;
}

void PlainRehash(benchmark::State& state)
{
    const auto threads = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<std::size_t> hits(threads);
        {
            // Leaving this block joins the workers, so every slot of hits is written before it is
            // read below.
            std::vector<std::jthread> workers;
            // Multiplying before dividing makes neighbouring ranges meet with no word lost: two
            // threads get 0 to 10,000 and 10,000 to 20,000.
            for (std::size_t t = 0; t < threads; ++t)
                workers.emplace_back([&, t] { hits[t] = PlainRehash(kWords * t / threads, kWords * (t + 1) / threads); });
        }
        benchmark::DoNotOptimize(hits.data());
    }
    SetRate(state, std::uint64_t{kWords} * kNumbers);
}
BENCHMARK(PlainRehash)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
