#pragma once

// What the explorer's window tests share: a host form for single controls,
// a message pump, and the window on archives written in a temporary folder
// with its message boxes answered and recorded.

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "explorer_form.h"
#include "test_support.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"

namespace explorer_test {

using toolkit::Application;

inline constexpr toolkit::FormDesign kHostDesign{"TpViewsHost", "views", 600, 400, false, toolkit::Position::DesktopCenter};

class Host : public toolkit::TForm {
public:
    Host() : TForm(kHostDesign, nullptr) {}
};

inline void Pump()
{
    for (int i = 0; i < 5; ++i) {
        Application.ProcessMessages();
        Sleep(10);
    }
}

inline std::size_t ThreadsOfThisProcess()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    std::size_t count = 0;
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread))
        if (thread.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snapshot);
    return count;
}

// Runs the window's messages until the work it started has ended; a minute
// at most, so a worker that never ends fails the test instead of hanging it.
inline void Settle(const ExplorerForm& form)
{
    for (int i = 0; i < 6000 && form.Busy(); ++i) {
        Application.ProcessMessages();
        if (form.Busy())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    ASSERT_FALSE(form.Busy());
}

inline void Open(ExplorerForm& form, const std::string& path)
{
    form.OpenArchive(path);
    Settle(form);
}

inline HTREEITEM FirstChild(const toolkit::TTreeView& tree, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree.Handle(), TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}

// The tree item of the folder with this path, its parents opened first.
inline HTREEITEM ItemOfFolder(ExplorerForm& form, const std::string& path)
{
    std::vector<HTREEITEM> items{
        reinterpret_cast<HTREEITEM>(SendMessageA(form.tree.Handle(), TVM_GETNEXTITEM, TVGN_ROOT, 0))};
    while (!items.empty()) {
        const HTREEITEM item = items.back();
        items.pop_back();
        if (form.Model().Folders()[form.tree.Data(item)].path == path)
            return item;
        form.tree.Expand(item);
        for (HTREEITEM child = FirstChild(form.tree, item); child != nullptr;
             child = reinterpret_cast<HTREEITEM>(
                 SendMessageA(form.tree.Handle(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
            items.push_back(child);
    }
    ADD_FAILURE() << "no folder " << path;
    return nullptr;
}

inline void Extract(ExplorerForm& form, const std::vector<std::uint32_t>& entries, const std::string& folder)
{
    form.Extract(entries, folder, {});
    Settle(form);
}

inline std::vector<std::uint32_t> AllEntries(std::uint32_t count)
{
    std::vector<std::uint32_t> all(count);
    for (std::uint32_t i = 0; i < count; ++i)
        all[i] = i;
    return all;
}

// Every file below folder with its size.
inline std::vector<std::uintmax_t> FileSizes(const std::filesystem::path& folder)
{
    std::vector<std::uintmax_t> sizes;
    if (std::filesystem::exists(folder))
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
            if (item.is_regular_file())
                sizes.push_back(item.file_size());
    return sizes;
}

// The explorer's window on archives written here, its boxes recorded.
class ExplorerWindow : public testing::Test {
protected:
    void SetUp() override
    {
        Application.SetMessageBoxHook([this](const toolkit::MessageBoxRequest& box) {
            boxes.push_back(box.text);
            return (box.style & MB_YESNOCANCEL) == MB_YESNOCANCEL ? answer : IDOK;
        });
        Application.SetBeepHook([this] { ++beeps; });
    }
    void TearDown() override
    {
        Application.SetMessageBoxHook({});
        Application.SetBeepHook({});
        toolkit::TOpenDialog::SetHook({});
        toolkit::TFolderDialog::SetHook({});
    }
    std::string List(const std::string& text)
    {
        test::WriteFile(dir / "names.list", text);
        return dir / "names.list";
    }

    std::string Settings() const { return dir / "explorer.ini"; }

    test::TempDir dir;
    std::vector<std::string> boxes;
    int beeps = 0;
    int answer = IDCANCEL;  // to Save / Don't Save / Cancel
};

}  // namespace explorer_test
