// The explorer's Save of one replaced entry, in one process under Wine: the
// real window, the entry replaced through Edit > Replace (the file dialog
// answered), then File > Save timed until the archive is written and shown
// again. Each run writes new bytes into the file first, so no run finds it
// unchanged.
//
// Usage: explorer_save_bench ARCHIVE ENTRY_NAME FILE RUNS

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "explorer_form.h"
#include "explorer_texts.h"
#include "res/resource.h"
#include "toolkit/application.h"
#include "xpac/archive_update.h"

using toolkit::Application;

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void WriteRandom(const std::string& path, std::size_t size, std::mt19937& random)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: explorer_save_bench ARCHIVE ENTRY_NAME FILE RUNS\n");
        return 2;
    }
    const std::string archive = argv[1];
    const std::string entry = argv[2];
    const std::string file = argv[3];
    const int runs = std::max(1, std::atoi(argv[4]));
    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle(explorer_texts::kTitle);
    Application.SetMessageBoxHook([](const toolkit::MessageBoxRequest&) { return IDOK; });
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog&) { return std::optional<std::string>(file); });

    // No names list: the entry is found under its fallback name.
    ExplorerForm form(std::string(), {}, std::string());
    form.Show();
    form.OpenArchive(archive);
    form.WaitForWork();
    std::mt19937 random(1);
    std::vector<double> saves;
    for (int run = 0; run < runs + 1; ++run) {
        WriteRandom(file, 4096, random);
        form.search.SetText(entry);
        if (form.list.Count() != 1) {
            std::fprintf(stderr, "%s: %zu rows\n", entry.c_str(), form.list.Count());
            return 1;
        }
        form.list.SelectOnly(0);
        form.menu.replace.Click();
        const auto start = std::chrono::steady_clock::now();
        if (!form.SaveChanges())
            return 1;
        form.WaitForWork();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The first run warms the caches, as hyperfine's warm-up does.
        if (run > 0)
            saves.push_back(seconds);
    }
    std::printf("explorer_save_median_ms %.1f\n", Median(saves) * 1000);

    // The same change through the engine's update alone, in this process:
    // what of Save is the writing, and what the window showing it again.
    std::vector<double> updates;
    brv::UpdateOptions options;
    options.files = {{file, entry, std::nullopt}};
    for (int run = 0; run < runs; ++run) {
        WriteRandom(file, 4096, random);
        const auto start = std::chrono::steady_clock::now();
        brv::UpdateArchive(archive, options);
        updates.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("engine_update_median_ms %.1f\n", Median(updates) * 1000);

    // And the window opening the archive again, as Save ends.
    std::vector<double> opens;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        form.OpenArchive(archive);
        form.WaitForWork();
        opens.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("open_median_ms %.1f\n", Median(opens) * 1000);
    return 0;
}
