// The explorer's thumbnail view at 10,000 pictures, under Wine:
//   thumbnail_bench ARCHIVE NAMES_LIST RUNS
// in one process: the real window made, its names list loaded, the archive
// opened and its list painted; then, RUNS times, View > Thumbnails chosen
// and timed until every picture of the first screen is drawn, then Page
// Down ten times, each timed until its screen is drawn, then View > Details
// again (the pictures made are dropped, so each run starts cold). All the
// while a second thread sends the window an empty message every 5 ms and
// times how long the window takes to answer it, and, to set against that,
// for a second before the first run with nothing to do.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "explorer_form.h"
#include "explorer_texts.h"
#include "res/resource.h"
#include "toolkit/application.h"

using toolkit::Application;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Sends WM_NULL to the window over and over from its own thread and keeps
// how long each answer took.
class AnswerProbe {
public:
    explicit AnswerProbe(HWND window)
        : thread_([this, window](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const auto start = Clock::now();
                  DWORD_PTR result = 0;
                  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
                  const double seconds = Since(start);
                  {
                      const std::lock_guard lock(mutex_);
                      if (recording_)
                          answers_.push_back(seconds);
                  }
                  Sleep(5);
              }
          })
    {
    }
    void Record(bool on)
    {
        const std::lock_guard lock(mutex_);
        recording_ = on;
    }
    std::vector<double> Answers()
    {
        const std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    std::mutex mutex_;
    bool recording_ = false;
    std::vector<double> answers_;
    std::jthread thread_;
};

// Runs the window's messages until the screen's pictures are all in and drawn.
double UntilDrawn(ExplorerForm& form, Clock::time_point start)
{
    while (form.Thumbnails().Waiting() > 0) {
        Application.ProcessMessages();
        if (form.Thumbnails().Waiting() > 0)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        if (Since(start) > 60)
            return -1;
    }
    UpdateWindow(form.thumbnails.Handle());
    return Since(start);
}

int Measure(const std::string& archive, const std::string& namesList, int runs)
{
    ExplorerForm form(namesList, {}, std::string());
    // As large as the screen: the most pictures in view.
    form.Show(SW_SHOWMAXIMIZED);
    form.WaitForWork();
    form.OpenArchive(archive);
    form.WaitForWork();
    UpdateWindow(form.list.Handle());
    AnswerProbe probe(form.Handle());
    // The same answers with nothing to do, to set them against.
    probe.Record(true);
    for (const auto idleStart = Clock::now(); Since(idleStart) < 1.0;) {
        Application.ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
    probe.Record(false);
    const std::vector<double> idle = probe.Answers();
    std::vector<double> first, pages, clicks;
    std::size_t inView = 0;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        probe.Record(true);
        const auto start = Clock::now();
        form.menu.thumbnails.Click();
        clicks.push_back(Since(start));
        const double seconds = UntilDrawn(form, start);
        failed += seconds < 0 ? 1 : 0;
        first.push_back(seconds);
        const auto [from, to] = form.thumbnails.InView();
        inView = to - from;
        form.thumbnails.SetFocus();
        for (int page = 0; page < 10; ++page) {
            const auto pageStart = Clock::now();
            SendMessageA(form.thumbnails.Handle(), WM_KEYDOWN, VK_NEXT, 0);
            pages.push_back(UntilDrawn(form, pageStart));
        }
        probe.Record(false);
        form.menu.details.Click();
        Application.ProcessMessages();
    }
    std::vector<double> answers = probe.Answers();
    answers.erase(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(idle.size()));
    std::printf("entries %zu\n", form.Model().Count());
    std::printf("cells_in_first_screen %zu\n", inView);
    std::printf("first_screen_median_s %.3f (runs %d, each:", Median(first), runs);
    for (const double seconds : first)
        std::printf(" %.3f", seconds);
    std::printf(")\n");
    std::printf("choosing_the_view_itself_median_ms %.1f longest_ms %.1f\n", Median(clicks) * 1000,
                *std::max_element(clicks.begin(), clicks.end()) * 1000);
    std::printf("page_down_to_drawn_median_s %.3f\n", Median(pages));
    std::printf("window_answer_median_ms %.2f longest_ms %.1f (answers %zu)\n", Median(answers) * 1000,
                answers.empty() ? 0.0 : *std::max_element(answers.begin(), answers.end()) * 1000, answers.size());
    std::printf("window_answer_idle_median_ms %.2f longest_ms %.1f (answers %zu)\n", Median(idle) * 1000,
                idle.empty() ? 0.0 : *std::max_element(idle.begin(), idle.end()) * 1000, idle.size());
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: thumbnail_bench ARCHIVE NAMES_LIST RUNS\n");
        return 2;
    }
    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle(explorer_texts::kTitle);
    int failures = 0;
    Application.SetMessageBoxHook([&failures](const toolkit::MessageBoxRequest& box) {
        std::fprintf(stderr, "box: %s\n", box.text.c_str());
        ++failures;
        return IDOK;
    });
    const int result = Measure(argv[1], argv[2], std::max(1, std::atoi(argv[3])));
    return result != 0 || failures != 0 ? 1 : 0;
}
