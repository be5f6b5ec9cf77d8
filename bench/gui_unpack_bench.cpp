// Time of an unpacking in the main window (the real Open command with its
// table, status bar, caption and message pump) against the same unpacking
// through the engine alone, in one process under Wine. bench/gui_vs_xpac.sh
// runs it beside xpac.exe extract.
//
// Usage: gui_unpack_bench ARCHIVE NAMES_LIST RUNS

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_texts.h"
#include "res/resource.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"
#include "uAbout.h"
#include "uMain.h"
#include "xpac/unpack.h"

using toolkit::Application;

namespace {

// Empty handlers keep the engine's timing free of any display work.
class NoEvents : public brv::UnpackEvents {
public:
    void EntryStarted(std::uint32_t, std::int32_t) override {}
    void EntryResolved(const std::string&, std::uint32_t, std::uint32_t) override {}
    void EntryWritten() override {}
    void UnpackFinished() override {}
};

// Needs at least one value, which main ensures by raising RUNS to 1. An even count gives the upper
// middle: of four values, the third smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Open is found by position, the first item of the first menu, so reordering the menu changes what
// is timed.
int OpenCommand(HWND window)
{
    const HMENU file = GetSubMenu(GetMenu(window), 0);
    return static_cast<int>(GetMenuItemID(file, 0));
}

template <typename Action>
double Seconds(Action&& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: gui_unpack_bench ARCHIVE NAMES_LIST RUNS\n");
        return 2;
    }
    const std::string archive = argv[1];
    const int runs = std::max(1, std::atoi(argv[3]));
    // The archive's path without its extension, data.xpac giving data. Whatever is there is
    // deleted before each timing, so neither side meets files left by the other.
    const std::filesystem::path output = std::filesystem::path(archive).replace_extension();

    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle(texts::kApplicationTitle);
    std::vector<std::string> boxes;
    // Answers each box at once, so no run waits for a user, and keeps its text as the evidence of
    // how the unpacking ended.
    Application.SetMessageBoxHook([&](const toolkit::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return IDOK;
    });
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog&) { return std::optional<std::string>(archive); });

    TpMain main(argv[2]);
    const TpAbout about(main.Handle());
    main.Show();
    // Handles the messages already queued by showing the window, so they don't fall into the first
    // timing.
    Application.ProcessMessages();

    std::vector<double> window, engine;
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove_all(output);
        boxes.clear();
        // SendMessageA returns only after the window has handled the command, so the timing covers
        // the whole handler.
        window.push_back(Seconds([&] { SendMessageA(main.Handle(), WM_COMMAND, OpenCommand(main.Handle()), 0); }));
        // Exactly one box with this text counts as success. Anything else ends the benchmark, so a
        // failed unpacking never enters the medians.
        if (boxes.size() != 1 || boxes[0] != "XPAC Archive Successfully Unpacked.") {
            std::fprintf(stderr, "the window did not unpack: %s\n", boxes.empty() ? "no box" : boxes[0].c_str());
            return 1;
        }
        std::filesystem::remove_all(output);
        NoEvents events;
        // Uses the names the window has already loaded, so loading the list is in neither timing.
        engine.push_back(Seconds([&] { brv::UnpackArchive(archive, main.Base(), events); }));
    }
    std::printf("entries %zu\n", main.pReport.RowCount());
    std::printf("window_median_s %.3f\n", Median(window));
    std::printf("engine_median_s %.3f\n", Median(engine));
    return 0;
}
