// Load and index of a 1,000,000-name list against plain hashing of the same
// names, and a lookup at 1,000,000 records.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "brv_hash.h"
#include "names_fixture.h"
#include "xpac/name_base.h"

namespace {

constexpr std::size_t kNames = 1000000;

// The list is built on the first call and then shared by the three benchmarks, so they all work on
// the same names. The reference stays good until the program exits.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = bench::MakeNames(kNames);
    return names;
}

const bench::NamesFile& File()
{
    // Names() finishes building its list while this object is being initialised, so at exit the
    // file object goes first and its destructor removes the temporary file.
    static const bench::NamesFile file(Names());
    return file;
}

void HashOnly(benchmark::State& state)
{
    // Fetched before the timed loop, so generating the names is not counted.
    const auto& names = Names();
    for (auto _ : state) {
        // Handing the sum to DoNotOptimize keeps the compiler from dropping the hash calls as
        // unused.
        std::uint32_t sum = 0;
        for (const std::string& name : names)
            sum += brv_hash(name.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(HashOnly)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void LoadAndIndex(benchmark::State& state)
{
    const std::string path = File().Path();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    for (auto _ : state) {
        // A new base each time, so no iteration finds names loaded by the one before.
        brv::NameBase base;
        base.LoadNameBase(path);
        benchmark::DoNotOptimize(base.RecordCount());
    }
}
BENCHMARK(LoadAndIndex)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void Lookup(benchmark::State& state)
{
    brv::NameBase base;
    base.LoadNameBase(File().Path());
    std::vector<std::uint32_t> hashes;
    // Every seventh name, from 0 to 999,999, gives 142,858 hashes; the loop below alters 71,429 of
    // them.
    for (std::size_t i = 0; i < Names().size(); i += 7)
        hashes.push_back(brv_hash(Names()[i].c_str()));
    // Half the lookups miss, as for an archive with many unknown names.
    for (std::size_t i = 0; i < hashes.size(); i += 2)
        hashes[i] ^= 0x5A5A5A5Au;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(base.FindName(hashes[next]));
        next = next + 1 == hashes.size() ? 0 : next + 1;
    }
}
BENCHMARK(Lookup)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
