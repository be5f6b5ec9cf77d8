// The explorer's figures at a real size, in one process under Wine: the
// names list loaded and the archive opened to the first painted list, a
// keystroke in the search box to the list repainted, and the memory the open
// archive takes per entry beyond the names base.
//
// Usage: explorer_bench ARCHIVE NAMES_LIST RUNS

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "explorer_form.h"
#include "explorer_texts.h"
#include "res/resource.h"
#include "toolkit/application.h"

using toolkit::Application;

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Action>
double Seconds(Action&& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    return counters.PrivateUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: explorer_bench ARCHIVE NAMES_LIST RUNS\n");
        return 2;
    }
    const std::string archive = argv[1];
    const int runs = std::max(1, std::atoi(argv[3]));
    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle(explorer_texts::kTitle);
    Application.SetMessageBoxHook([](const toolkit::MessageBoxRequest& box) {
        std::fprintf(stderr, "box: %s\n", box.text.c_str());
        return IDOK;
    });

    std::vector<double> open, keystroke;
    std::size_t entries = 0;
    double bytesPerEntry = 0;
    for (int run = 0; run < runs; ++run) {
        // Names list and window as the program starts them, then the archive.
        std::size_t before = 0;
        const double started = Seconds([&] {
            ExplorerForm form(argv[2], {}, std::string());
            form.Show();
            before = PrivateBytes();
            const double opened = Seconds([&] {
                form.OpenArchive(archive);
                UpdateWindow(form.list.Handle());
            });
            entries = form.Model().Count();
            bytesPerEntry = entries == 0 ? 0 : double(PrivateBytes() - before) / double(entries);
            open.push_back(opened);
            for (const char* typed : {"i", "it", "ite", "item1", "item12"}) {
                keystroke.push_back(Seconds([&] {
                    form.search.SetText(typed);
                    UpdateWindow(form.list.Handle());
                }));
            }
        });
        std::printf("run %d: window, list and open %.3f s\n", run + 1, started);
    }
    std::printf("entries %zu\n", entries);
    std::printf("open_to_first_paint_median_s %.3f\n", Median(open));
    std::printf("keystroke_to_repaint_median_ms %.1f\n", Median(keystroke) * 1000);
    std::printf("open_archive_bytes_per_entry %.1f\n", bytesPerEntry);
    return 0;
}
