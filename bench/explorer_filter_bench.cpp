// The explorer's list filters at a million entries, natively: the rows of
// the whole archive filled with no filter, with a state filter, a size
// range, and a type filter once the types are told; and telling the types
// of a freshly opened archive, which the first type filter (or Export List,
// or sorting by Type) does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "archive_builder.h"
#include "entry_filter.h"
#include "explorer_changes.h"
#include "explorer_model.h"
#include "test_support.h"

namespace {

constexpr int kEntries = 1000000;

// A million entries of four kinds and sizes, three in four named.
struct Fixture {
    Fixture()
    {
        test::ArchiveBuilder archive;
        std::string names;
        const char* const heads[] = {"\x89PNG\r\n\x1a\n", "OggS", "plain text here", "\x01\x02\x03\x04"};
        for (int i = 0; i < kEntries; ++i) {
            char name[48];
            std::snprintf(name, sizeof(name), "mod%03d\\item%07d.dat", i % 500, i);
            archive.Add(name, std::string(heads[i % 4]) + std::string(static_cast<std::size_t>(i % 64), 'x'));
            if (i % 4 != 3)
                names += std::string(name) + "\n";
        }
        test::WriteFile(dir / "big.xpac", archive.Bytes());
        test::WriteFile(dir / "big.list", names);
        auto base = std::make_shared<brv::NameBase>();
        base->LoadNameBases({dir / "big.list"});
        this->names = base;
    }
    test::TempDir dir;
    explorer::SharedNames names;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void Fill(benchmark::State& state, const explorer::FilterChoice& choice)
{
    explorer::ArchiveModel model;
    model.Open(Shared().dir / "big.xpac", Shared().names);
    model.TellTypes();
    explorer::PendingChanges changes;
    changes.Reset(model);
    explorer::EntryView view;
    for (auto _ : state) {
        const explorer::EntryFilter filter(choice, changes);
        view.Fill(model, explorer::kRootFolder, "", true, &filter);
        benchmark::DoNotOptimize(view.Size());
    }
    state.counters["rows"] = static_cast<double>(view.Size());
}

void NoFilter(benchmark::State& state) { Fill(state, {}); }
void StateUnknown(benchmark::State& state) { Fill(state, {"", explorer::StateChoice::Unknown, 0, ~0ull}); }
void SizeRange(benchmark::State& state) { Fill(state, {"", explorer::StateChoice::Any, 20, 40}); }
void TypePng(benchmark::State& state) { Fill(state, {"png", explorer::StateChoice::Any, 0, ~0ull}); }

void TellTypesCold(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        explorer::ArchiveModel model;
        model.Open(Shared().dir / "big.xpac", Shared().names);
        state.ResumeTiming();
        model.TellTypes();
        benchmark::DoNotOptimize(model.At(0).type);
    }
}

}  // namespace

BENCHMARK(NoFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(StateUnknown)->Unit(benchmark::kMillisecond);
BENCHMARK(SizeRange)->Unit(benchmark::kMillisecond);
BENCHMARK(TypePng)->Unit(benchmark::kMillisecond);
BENCHMARK(TellTypesCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
