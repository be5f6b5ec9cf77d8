// A drag of the explorer's rows out to a folder against Extract Selected of
// the same rows, under Wine, in one process:
//   explorer_drag_bench ARCHIVE NAMES_LIST ROWS RUNS
// Each run extracts the first ROWS rows of the root into a folder with
// Extract Selected, and drags the same rows: the drop as OLE plays it (the
// pointer over a target that takes a move, the button let go, which writes
// the files) and the target's part as the system's file manager plays it
// (the paths taken from the data object and moved into its folder, or
// copied where that folder is on another volume). Every folder is in the
// user's temporary folder, the volume the drag's files are written on.
// Prints the medians and the ratio of the drop to Extract Selected.

#include <windows.h>
#include <shellapi.h>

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
#include "toolkit/file_drag.h"
#include "toolkit/temp_folder.h"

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

std::vector<std::string> DroppedPaths(IDataObject& data)
{
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    std::vector<std::string> paths;
    if (data.GetData(&format, &medium) != S_OK)
        return paths;
    const auto drop = static_cast<HDROP>(medium.hGlobal);
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[MAX_PATH * 2] = {};
        DragQueryFileA(drop, i, path, sizeof path);
        paths.emplace_back(path);
    }
    ReleaseStgMedium(&medium);
    return paths;
}

std::string FilePartOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// A file or a folder with everything below it copied into folder.
void CopyTree(const std::string& from, const std::string& into)
{
    const std::string to = into + "\\" + FilePartOf(from);
    if ((GetFileAttributesA(from.c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CopyFileA(from.c_str(), to.c_str(), FALSE);
        return;
    }
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            CopyTree(from + "\\" + name, to);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The drop and the target's part: moved, or copied for another volume.
void Drop(ExplorerForm& form, const std::string& into, bool copy)
{
    const toolkit::FileDragObjects drag = toolkit::MakeFileDrag(form.RowsDrag());
    drag.source->GiveFeedback(DROPEFFECT_MOVE);
    if (drag.source->QueryContinueDrag(FALSE, 0) != DRAGDROP_S_DROP) {
        std::fprintf(stderr, "the drop did not happen\n");
        std::exit(1);
    }
    CreateDirectoryA(into.c_str(), nullptr);
    for (const std::string& path : DroppedPaths(*drag.data.get())) {
        if (copy)
            CopyTree(path, into);
        else
            MoveFileExA(path.c_str(), (into + "\\" + FilePartOf(path)).c_str(), MOVEFILE_COPY_ALLOWED);
    }
}

int Measure(const std::string& archive, const std::string& namesList, std::size_t rows, int runs)
{
    toolkit::TempFolder work("drag-bench");
    ExplorerForm form(namesList, {}, std::string());
    form.Show();
    form.OpenArchive(archive);
    form.WaitForWork();
    rows = std::min(rows, form.list.Count());
    std::vector<std::size_t> chosen(rows);
    for (std::size_t row = 0; row < rows; ++row)
        chosen[row] = row;
    form.list.SelectRows(chosen);
    Application.ProcessMessages();
    const std::vector<std::uint32_t> entries = form.ChosenEntries();
    std::vector<double> extract, moved, copied;
    for (int run = 0; run < runs; ++run) {
        // In turn, so neither always meets a warm or a cold disk cache.
        extract.push_back(Seconds([&] {
            form.Extract(entries, work.NewFolder(), {});
            form.WaitForWork();
        }));
        moved.push_back(Seconds([&] { Drop(form, work.NewFolder() + "moved", false); }));
        copied.push_back(Seconds([&] { Drop(form, work.NewFolder() + "copied", true); }));
    }
    const double base = Median(extract);
    std::printf("rows %zu runs %d\n", entries.size(), runs);
    std::printf("extract_selected_median_s %.3f\n", base);
    std::printf("drop_moved_median_s %.3f ratio %.2f\n", Median(moved), Median(moved) / base);
    std::printf("drop_copied_median_s %.3f ratio %.2f\n", Median(copied), Median(copied) / base);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: explorer_drag_bench ARCHIVE NAMES_LIST ROWS RUNS\n");
        return 2;
    }
    OleInitialize(nullptr);
    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle(explorer_texts::kTitle);
    int failures = 0;
    // The summary of each Extract answered; a failure counted.
    Application.SetMessageBoxHook([&failures](const toolkit::MessageBoxRequest& box) {
        if ((box.style & MB_ICONERROR) != 0) {
            std::fprintf(stderr, "box: %s\n", box.text.c_str());
            ++failures;
        }
        return IDOK;
    });
    const int result = Measure(argv[1], argv[2], static_cast<std::size_t>(std::atol(argv[3])), std::max(1, std::atoi(argv[4])));
    OleUninitialize();
    return result != 0 || failures != 0 ? 1 : 0;
}
