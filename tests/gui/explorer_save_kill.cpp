// One Save in the explorer's real window, for the kill loop of
// explorer_save_kills.py: the archive opened, ENTRY replaced with FILE and
// the files under FOLDER added below "added\", then File > Save. "saving" is printed just
// before the Save and "saved MS" after it, so the loop can kill the program
// while it writes.
//
// Usage: explorer_save_kill ARCHIVE ENTRY FILE FOLDER

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "explorer_form.h"
#include "explorer_texts.h"
#include "res/resource.h"
#include "toolkit/application.h"

using toolkit::Application;

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: explorer_save_kill ARCHIVE ENTRY FILE FOLDER\n");
        return 2;
    }
    const std::string file = argv[3];
    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle(explorer_texts::kTitle);
    Application.SetMessageBoxHook([](const toolkit::MessageBoxRequest& box) {
        std::fprintf(stderr, "box: %s\n", box.text.c_str());
        return IDOK;
    });
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog&) { return std::optional<std::string>(file); });
    ExplorerForm form(std::string(), {}, std::string());
    form.Show();
    form.OpenArchive(argv[1]);
    form.WaitForWork();
    form.search.SetText(argv[2]);
    if (form.list.Count() != 1)
        return 1;
    form.list.SelectOnly(0);
    form.menu.replace.Click();
    form.AddFiles(explorer::FilesUnder(argv[4], "added\\"));
    std::printf("saving\n");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    if (!form.SaveChanges())
        return 1;
    form.WaitForWork();
    std::printf("saved %.1f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000);
    return 0;
}
