// Merging two lists of 1,000,000 names each, a tenth of the second's names
// in the first and 1,000 rivals (other names of a first-list hash), against
// loading both lists: the goal is a merge no slower than twice the loads.
// Loads and merges run in turns, seven pairs, and the medians are printed;
// then the peak memory a merge adds. Once with plain lists, once with every
// name of the second list a recorded guess (1,000,000 lines of evidence).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <string>
#include <vector>

#include "brv_hash.h"
#include "names/evidence_store.h"
#include "names_fixture.h"
#include "xpac/name_base.h"
#include "xpac/name_evidence.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNames = 1000000;
constexpr std::size_t kShared = kNames / 10;
constexpr std::size_t kRivals = 1000;
constexpr int kPairs = 7;

// The same hash, another name: a byte 131 lower and the next one higher,
// as "item_" becomes "\xC6Uem_" ('I' - 131 is 0xC6 as a signed byte).
std::string RivalOf(const std::string& name)
{
    std::string rival = name;
    const std::size_t at = rival.find("item_");
    rival.replace(at, 2, "\xC6U");
    return rival;
}

void WriteList(const fs::path& path, const std::vector<std::string>& names)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& name : names)
        out << name << "\r\n";
}

void WriteGuesses(const fs::path& path, const std::vector<std::string>& names)
{
    std::ofstream out(path.string() + ".evidence", std::ios::binary | std::ios::trunc);
    out << "xpac names evidence 1\n";
    char hash[16];
    for (const std::string& name : names) {
        std::snprintf(hash, sizeof hash, "%08X", brv_hash(name.c_str()));
        out << hash << "\tguessed\t2024-05-01T10:00:00Z\t/games/data.xpac\t"
            << "run=20240501-100000-abcd strategy=numbers tier=0 precision=0.999900\t" << name << '\n';
    }
}

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmHWM:" && status >> value)
            return value;
    }
    return 0;
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
            return value;
    }
    return 0;
}

// The peak resident memory that work adds.
double PeakMegabytesOf(const std::function<void()>& work)
{
    ::malloc_trim(0);
    if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", reset);
        std::fclose(reset);
    }
    const long before = ResidentKilobytes();
    work();
    return static_cast<double>(PeakKilobytes() - before) / 1024.0;
}

void Measure(const char* what, const fs::path& first, const fs::path& second, const fs::path& out)
{
    const auto load = [&] {
        brv::NameBase a;
        a.LoadNameBase(first.string());
        brv::NameBase b;
        b.LoadNameBase(second.string());
    };
    brv::MergeSummary summary;
    const auto merge = [&] { summary = brv::MergeNameLists(first.string(), {second.string()}, out.string()); };
    // The floor of any merge: writing its output as a rewrite writes it,
    // beside the target, flushed and renamed over it.
    merge();
    const std::string outputBytes = [&] {
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    const fs::path copy = out.string() + ".copy";
    const auto write = [&] { brv::evidence::ReplaceFile(copy.string(), outputBytes); };
    std::vector<double> loads;
    std::vector<double> merges;
    std::vector<double> writes;
    std::vector<double> ratios;
    for (int pair = 0; pair < kPairs; ++pair) {
        loads.push_back(Seconds(load));
        merges.push_back(Seconds(merge));
        writes.push_back(Seconds(write));
        ratios.push_back(merges.back() / loads.back());
    }
    fs::remove(copy);
    const double loadPeak = PeakMegabytesOf(load);
    const double mergePeak = PeakMegabytesOf(merge);
    std::printf("%s: load both %.0f ms, merge %.0f ms, of which writing the %.1f MB list alone takes %.0f ms "
                "(medians of %d each); merge / load %.2f (median of the pairs' ratios %.2f; goal at most 2); %zu "
                "added, %zu rival pairs; peak memory added: load both %.0f MB, merge %.0f MB\n",
                what, Median(loads) * 1e3, Median(merges) * 1e3, static_cast<double>(outputBytes.size()) / 1e6,
                Median(writes) * 1e3, kPairs, Median(merges) / Median(loads), Median(ratios), summary.added,
                summary.rivals.size(), loadPeak, mergePeak);
}

}  // namespace

int main()
{
    const fs::path dir = fs::temp_directory_path() / "xpac-bench-merge";
    fs::create_directories(dir);
    {
        const std::vector<std::string> first = bench::MakeNames(kNames);
        std::vector<std::string> second;
        second.reserve(kNames);
        for (std::size_t i = 0; i < kShared; ++i)
            second.push_back(first[i * 9]);
        for (std::size_t i = 0; i < kRivals; ++i)
            second.push_back(RivalOf(first[i * 7 + 3]));
        for (std::size_t i = 0; second.size() < kNames; ++i) {
            std::string name = first[i];
            name.insert(name.find("item_"), "new_");
            second.push_back(std::move(name));
        }
        WriteList(dir / "first.list", first);
        WriteList(dir / "second.list", second);
        WriteList(dir / "guessed.list", second);
        WriteGuesses(dir / "guessed.list", second);
    }
    Measure("plain lists", dir / "first.list", dir / "second.list", dir / "out.list");
    fs::remove(dir / "out.list");
    fs::remove(dir / "out.list.evidence");
    Measure("second list all guesses", dir / "first.list", dir / "guessed.list", dir / "out.list");
    fs::remove_all(dir);
    return 0;
}
