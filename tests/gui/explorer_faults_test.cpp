// The explorer's window against what other programs do to its archive while
// it shows it, and its extraction against files already on the disk.

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "explorer_window.h"

namespace {

using namespace explorer_test;

constexpr int kNoticePanel = 4;

std::string Native(const std::string& path) { return std::filesystem::path(path).make_preferred().string(); }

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

}  // namespace
