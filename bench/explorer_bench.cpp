// The explorer's figures at a real size, under Wine:
//   explorer_bench measure ARCHIVE NAMES_LIST RUNS
//     in one process: the archive opened to the first painted list, a
//     keystroke in the search box to the list repainted, and the process's
//     memory with no window, with the names list loaded, and with the
//     archive open;
//   explorer_bench open ARCHIVE NAMES_LIST
//     the whole program's work as one command for a whole-process timing:
//     window made, names list loaded, archive opened, list painted;
//   explorer_bench extract ARCHIVE NAMES_LIST FOLDER
//     the same, then every entry selected and extracted into FOLDER;
//   explorer_bench answers ARCHIVE NAMES_LIST SMALL SMALL_LIST DATA FOLDER
//     how long the window takes to answer a message sent every 20 ms from
//     another thread while each long command runs: Reload Names and the
//     opening of ARCHIVE, Extract Selected of every row of SMALL into
//     FOLDER, Save of SMALL added to DATA, and Compact of DATA.

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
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

struct Memory {
    double workingSet;
    double privateBytes;
};

Memory MemoryNow()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    return {double(counters.WorkingSetSize), double(counters.PrivateUsage)};
}

void OpenAndPaint(ExplorerForm& form, const std::string& archive)
{
    form.OpenArchive(archive);
    form.WaitForWork();
    UpdateWindow(form.list.Handle());
}

int Measure(const std::string& archive, const std::string& namesList, int runs)
{
    std::vector<double> open, keystroke;
    std::size_t entries = 0;
    Memory bare{}, withList{}, withArchive{};
    for (int run = 0; run < runs; ++run) {
        // Memory from the first run only: later ones reuse what the heap kept.
        const bool first = run == 0;
        if (first)
            bare = MemoryNow();
        ExplorerForm form(namesList, {}, std::string());
        form.Show();
        // The names list, read while the window is made, is taken on the worker.
        form.WaitForWork();
        UpdateWindow(form.Handle());
        if (first)
            withList = MemoryNow();
        open.push_back(Seconds([&] { OpenAndPaint(form, archive); }));
        if (first)
            withArchive = MemoryNow();
        entries = form.Model().Count();
        for (const char* typed : {"i", "it", "ite", "item1", "item12"}) {
            keystroke.push_back(Seconds([&] {
                form.search.SetText(typed);
                UpdateWindow(form.list.Handle());
            }));
        }
    }
    const auto perEntry = [entries](double after, double before) { return entries == 0 ? 0 : (after - before) / entries; };
    std::printf("entries %zu\n", entries);
    std::printf("open_to_first_paint_median_s %.3f\n", Median(open));
    std::printf("keystroke_to_repaint_median_ms %.1f\n", Median(keystroke) * 1000);
    std::printf("names_base_working_set_mb %.1f private_mb %.1f\n", (withList.workingSet - bare.workingSet) / 1048576,
                (withList.privateBytes - bare.privateBytes) / 1048576);
    std::printf("open_archive_bytes_per_entry working_set %.1f private %.1f\n",
                perEntry(withArchive.workingSet, withList.workingSet),
                perEntry(withArchive.privateBytes, withList.privateBytes));
    return 0;
}

// Sends the window a message every 20 ms from a thread of its own and keeps
// how long each took to be answered.
class AnswerProbe {
public:
    explicit AnswerProbe(HWND window) : thread_([this, window](std::stop_token stop) { Probe(window, stop); }) {}

    // The answers' times in milliseconds, once it has stopped.
    std::vector<double> Stop()
    {
        thread_.request_stop();
        thread_.join();
        return answers_;
    }

private:
    void Probe(HWND window, const std::stop_token& stop)
    {
        while (!stop.stop_requested()) {
            DWORD_PTR result = 0;
            answers_.push_back(Seconds([&] {
                SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
            }) * 1000);
            Sleep(20);
        }
    }

    std::vector<double> answers_;
    std::jthread thread_;
};

void TellAnswers(const char* command, ExplorerForm& form, const std::function<void()>& start)
{
    AnswerProbe probe(form.Handle());
    const double seconds = Seconds([&] {
        start();
        form.WaitForWork();
    });
    std::vector<double> answers = probe.Stop();
    std::printf("answers %-10s %6.2f s, %3zu messages, median %6.1f ms, longest %6.1f ms\n", command, seconds,
                answers.size(), answers.empty() ? 0.0 : Median(answers),
                answers.empty() ? 0.0 : *std::max_element(answers.begin(), answers.end()));
}

int Answers(char** argv)
{
    const std::string archive = argv[2], namesList = argv[3], small = argv[4], smallList = argv[5], data = argv[6],
                      folder = argv[7];
    ExplorerForm form(namesList, {}, std::string());
    form.Show();
    form.WaitForWork();
    TellAnswers("names", form, [&] { form.ReloadNames(); });
    TellAnswers("opening", form, [&] { form.OpenArchive(archive); });
    {
        ExplorerForm other(smallList, {}, std::string());
        other.Show();
        OpenAndPaint(other, small);
        other.list.SetFocus();
        other.list.SelectAll();
        TellAnswers("extract", other, [&] { other.Extract(other.ChosenEntries(), folder, {}); });
    }
    OpenAndPaint(form, data);
    form.AddFiles({{small, "added\\copy.bin"}});
    TellAnswers("save", form, [&] { form.SaveChanges(); });
    TellAnswers("compact", form, [&] { form.menu.compact.Click(); });
    return 0;
}

int OpenOnce(const std::string& archive, const std::string& namesList)
{
    ExplorerForm form(namesList, {}, std::string());
    form.Show();
    OpenAndPaint(form, archive);
    return form.Model().Count() > 0 ? 0 : 1;
}

int ExtractAll(const std::string& archive, const std::string& namesList, const std::string& folder)
{
    ExplorerForm form(namesList, {}, std::string());
    form.Show();
    OpenAndPaint(form, archive);
    form.list.SetFocus();
    form.list.SelectAll();
    form.Extract(form.ChosenEntries(), folder, {});
    form.WaitForWork();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool usage = !((mode == "measure" && argc == 5) || (mode == "open" && argc == 4) ||
                         (mode == "extract" && argc == 5) || (mode == "answers" && argc == 8));
    if (usage) {
        std::fprintf(stderr, "usage: explorer_bench measure ARCHIVE NAMES_LIST RUNS\n"
                             "       explorer_bench open ARCHIVE NAMES_LIST\n"
                             "       explorer_bench extract ARCHIVE NAMES_LIST FOLDER\n"
                             "       explorer_bench answers ARCHIVE NAMES_LIST SMALL SMALL_LIST DATA FOLDER\n");
        return 2;
    }
    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle(explorer_texts::kTitle);
    int failures = 0;
    Application.SetMessageBoxHook([&failures](const toolkit::MessageBoxRequest& box) {
        std::fprintf(stderr, "box: %s\n", box.text.c_str());
        failures += (box.style & MB_ICONERROR) != 0 ? 1 : 0;
        return IDOK;
    });
    int result = 0;
    if (mode == "measure")
        result = Measure(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
    else if (mode == "open")
        result = OpenOnce(argv[2], argv[3]);
    else if (mode == "answers")
        result = Answers(argv);
    else
        result = ExtractAll(argv[2], argv[3], argv[4]);
    return result != 0 || failures != 0 ? 1 : 0;
}
