// The explorer's window against what other programs do to its archive while
// it shows it, and its extraction against files already on the disk.

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "explorer_texts.h"
#include "explorer_window.h"

namespace {

using namespace explorer_test;

constexpr int kNoticePanel = 4;

std::string Native(const std::string& path) { return std::filesystem::path(path).make_preferred().string(); }

// The Extract dialog as the user meets it, answered from inside its modal
// loop: what its Full paths box showed, and the folder typed before OK.
struct ExtractDialogAnswer {
    std::string typed;
    bool seen = false;
    std::string offered;
    bool fullPathsChecked = false;
    bool fullPathsEnabled = false;
};
ExtractDialogAnswer* answering = nullptr;

std::string TextOf(HWND window)
{
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void CALLBACK AnswerExtractDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND dialog = FindWindowA("TpExtractTo", nullptr);
    if (dialog == nullptr || answering == nullptr || !IsWindowVisible(dialog))
        return;
    KillTimer(nullptr, timer);
    HWND ok = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char kind[32] = {};
        GetClassNameA(child, kind, sizeof kind);
        const std::string text = TextOf(child);
        if (std::string(kind) == "Edit") {
            answering->offered = text;
            SetWindowTextA(child, answering->typed.c_str());
        } else if (text == explorer_texts::kFullPaths) {
            answering->fullPathsChecked = SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
            answering->fullPathsEnabled = IsWindowEnabled(child) != FALSE;
        } else if (text == "OK") {
            ok = child;
        }
    }
    answering->seen = true;
    SendMessageA(ok, BM_CLICK, 0, 0);
}

// Runs command, which shows the Extract dialog, answering it with folder.
ExtractDialogAnswer AnswerWith(const std::string& folder, const std::function<void()>& command)
{
    ExtractDialogAnswer answer;
    answer.typed = folder;
    answering = &answer;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, AnswerExtractDialog);
    command();
    KillTimer(nullptr, timer);
    answering = nullptr;
    EXPECT_TRUE(answer.seen);
    return answer;
}

// Boxes answered with a Yes or a No the test chooses, each recorded.
class ExplorerFaults : public ExplorerWindow {
protected:
    void SetUp() override
    {
        ExplorerWindow::SetUp();
        Application.SetMessageBoxHook([this](const toolkit::MessageBoxRequest& box) {
            boxes.push_back(box.text);
            if ((box.style & MB_YESNOCANCEL) == MB_YESNOCANCEL)
                return yesNoCancel;
            return (box.style & MB_YESNO) == MB_YESNO ? yesNo : IDOK;
        });
    }
    // Another program writes the archive with count entries (another size each time).
    void WriteArchive(int count)
    {
        test::ArchiveBuilder archive;
        for (int i = 0; i < count; ++i)
            archive.Add("data\\file" + std::to_string(i) + ".txt", "data " + std::to_string(i));
        test::WriteFile(dir / "a.xpac", archive.Bytes());
    }
    std::string Names() const
    {
        std::string names;
        for (int i = 0; i < 8; ++i)
            names += "data\\file" + std::to_string(i) + ".txt\n";
        return names;
    }

    int yesNo = IDNO;
    int yesNoCancel = IDCANCEL;
};

// Written by another program while shown: with nothing pending the window
// reads it again and says so; with changes pending it asks, a No keeps the
// table shown (and is not asked again until the next change), a Yes reads
// it again with the changes kept.
TEST_F(ExplorerFaults, TheWindowNoticesItsArchiveChangedOnDisk)
{
    WriteArchive(2);
    test::WriteFile(dir / "pick/added.txt", "added");
    ExplorerForm form(List(Names()), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    ASSERT_EQ(form.Model().Count(), 2u);
    form.CheckArchiveOnDisk();
    EXPECT_FALSE(form.Busy());

    WriteArchive(3);
    form.CheckArchiveOnDisk();
    Settle(form);
    EXPECT_EQ(form.Model().Count(), 3u);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(form.statusBar.PanelText(kNoticePanel), "a.xpac changed on disk and was read again");

    form.AddFiles({{Native(dir / "pick/added.txt"), "mods\\added.txt"}});
    ASSERT_FALSE(form.Changes().Empty());
    WriteArchive(4);
    yesNo = IDNO;
    form.CheckArchiveOnDisk();
    Settle(form);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], form.Model().Path() +
                            " changed on disk since it was read: another program wrote it.\r\n\r\nRead it again? The "
                            "changes not saved yet stay.");
    EXPECT_EQ(form.Model().Count(), 4u);  // the three entries read before and the addition
    EXPECT_EQ(form.statusBar.PanelText(kNoticePanel), "a.xpac changed on disk; shown as it was read before");
    form.CheckArchiveOnDisk();
    EXPECT_EQ(boxes.size(), 1u);

    WriteArchive(5);
    yesNo = IDYES;
    form.CheckArchiveOnDisk();
    Settle(form);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(form.Model().Count(), 6u);
    EXPECT_FALSE(form.Changes().Empty());
    EXPECT_LT(form.Model().Find(brv_hash("mods\\added.txt")), form.Model().Count());
    EXPECT_LT(form.Model().Find(brv_hash("data\\file4.txt")), form.Model().Count());
    form.CheckArchiveOnDisk();
    EXPECT_EQ(boxes.size(), 2u);
}


// Entries from several folders (the search over the whole archive) keep
// their full paths, every one: the dialog shows the Full paths box checked
// and greyed. Entries all below the folder chosen lose its path, all alike.
TEST_F(ExplorerFaults, ExtractSelectedWritesEveryNameByOneRule)
{
    test::WriteFile(dir / "a.xpac",
                    test::ArchiveBuilder().Add("a\\one.txt", "1").Add("a\\two.txt", "2").Add("b\\three.txt", "3").Bytes());
    ExplorerForm form(List("a\\one.txt\na\\two.txt\nb\\three.txt\n"), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    form.tree.Select(ItemOfFolder(form, "a\\"));
    form.wholeArchive.SetChecked(true);
    form.search.SetText("t");
    Pump();
    ASSERT_EQ(form.list.Count(), 3u);
    form.list.SelectAll();
    form.list.SetFocus();
    const ExtractDialogAnswer mixed = AnswerWith(Native(dir / "mixed"), [&] { form.menu.extract.Click(); });
    Settle(form);
    EXPECT_TRUE(mixed.fullPathsChecked);
    EXPECT_FALSE(mixed.fullPathsEnabled);
    EXPECT_EQ(test::ReadFile(dir / "mixed/a/one.txt"), "1");
    EXPECT_EQ(test::ReadFile(dir / "mixed/b/three.txt"), "3");
    EXPECT_EQ(FileSizes(dir / "mixed").size(), 3u);

    // The same through Extract itself: a folder not every name starts with is dropped from none.
    form.Extract({0, 2}, dir / "direct", "a\\");
    Settle(form);
    EXPECT_EQ(test::ReadFile(dir / "direct/a/one.txt"), "1");
    EXPECT_EQ(test::ReadFile(dir / "direct/b/three.txt"), "3");

    form.wholeArchive.SetChecked(false);
    form.search.SetText("");
    Pump();
    ASSERT_EQ(form.list.Count(), 2u);
    form.list.SelectAll();
    form.list.SetFocus();
    const ExtractDialogAnswer below = AnswerWith(Native(dir / "below"), [&] { form.menu.extract.Click(); });
    Settle(form);
    EXPECT_FALSE(below.fullPathsChecked);
    EXPECT_TRUE(below.fullPathsEnabled);
    EXPECT_EQ(test::ReadFile(dir / "below/one.txt"), "1");
    EXPECT_EQ(test::ReadFile(dir / "below/two.txt"), "2");
}

// Extract All asks where, offering the unpacker's folder; files there that
// hold other data are asked about first: No keeps them and writes the rest,
// Cancel writes nothing, Yes writes over them. Files that hold the same data
// are no question.
TEST_F(ExplorerFaults, ExtractAsksWhereAndBeforeWritingOverChangedFiles)
{
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add("one.txt", "1").Add("sub\\two.txt", "2").Bytes());
    ExplorerForm form(List("one.txt\nsub\\two.txt\n"), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    const std::string out = dir / "out";
    const ExtractDialogAnswer where = AnswerWith(Native(out), [&] { form.menu.extractAll.Click(); });
    Settle(form);
    EXPECT_EQ(where.offered, Native(dir / "a"));
    EXPECT_TRUE(where.fullPathsChecked);
    EXPECT_FALSE(where.fullPathsEnabled);
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_EQ(test::ReadFile(out + "/sub/two.txt"), "2");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("2 of 2 entries extracted", 0), 0u) << boxes[0];

    // Unchanged files: no question.
    form.Extract({0, 1}, out, {});
    Settle(form);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].rfind("2 of 2 entries extracted", 0), 0u) << boxes[1];

    test::WriteFile(out + "/one.txt", "changed by the user");
    std::filesystem::remove(out + "/sub/two.txt");
    yesNoCancel = IDCANCEL;
    form.Extract({0, 1}, out, {});
    Settle(form);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], "1 file there already hold other data than the archive's entries:\r\n\r\n" +
                            Native(out + "/one.txt") +
                            "\r\n\r\nWrite over them? Yes: write over them; No: keep them and extract the rest; "
                            "Cancel: extract nothing.");
    EXPECT_FALSE(std::filesystem::exists(out + "/sub/two.txt"));

    yesNoCancel = IDNO;
    form.Extract({0, 1}, out, {});
    Settle(form);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[4], "1 of 1 entries extracted (1 bytes) into " + Native(out) +
                            ".\r\n1 entries left out: their files there were kept as they were.");
    EXPECT_EQ(test::ReadFile(out + "/one.txt"), "changed by the user");
    EXPECT_EQ(test::ReadFile(out + "/sub/two.txt"), "2");

    yesNoCancel = IDYES;
    form.Extract({0, 1}, out, {});
    Settle(form);
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_EQ(test::ReadFile(out + "/one.txt"), "1");
}

}  // namespace
