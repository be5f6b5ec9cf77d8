// The explorer's controls and window, made and driven in this process under
// Wine and Xvfb: the list, tree and hex view at sizes a real archive has, the
// picture decoders, and the window's commands on archives built here. Message
// boxes are the only seam: the test answers them and keeps what they said.

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_lock.h"
#include "archive_builder.h"
#include "brv_hash.h"
#include "explorer_form.h"
#include "explorer_settings.h"
#include "explorer_window.h"
#include "find_names_dialog.h"
#include "picture.h"
#include "res/resource.h"
#include "test_support.h"
#include "toolkit/application.h"
#include "toolkit/views.h"
#include "xpac/archive_reader.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"

using namespace explorer_test;

namespace {

TEST(VirtualList, AMillionRowsAskOnlyForTheCellsInView)
{
    Host host;
    toolkit::TVirtualList list(host, {0, 0, 600, 400}, {{"Name", 200}, {"Size", 80}});
    std::size_t asked = 0;
    std::size_t highest = 0;
    list.CellText = [&](std::size_t row, int column) {
        ++asked;
        highest = std::max(highest, row);
        return "row " + std::to_string(row) + "/" + std::to_string(column);
    };
    std::size_t changes = 0;
    list.OnSelectionChange = [&] { ++changes; };
    host.Show();
    list.SetCount(1000000);
    UpdateWindow(list.Handle());
    Pump();
    EXPECT_GT(asked, 0u);
    EXPECT_LT(asked, 400u);
    EXPECT_LT(highest, 100u);

    list.SelectOnly(999999);
    Pump();
    EXPECT_EQ(list.SelectedRows(), std::vector<std::size_t>{999999});
    EXPECT_EQ(list.FocusedRow(), 999999u);
    EXPECT_GT(highest, 999000u);

    // Selecting every row tells of each one: they settle into a few notices.
    list.SetCount(20000);
    changes = 0;
    list.SelectAll();
    Pump();
    EXPECT_EQ(list.SelectedCount(), 20000u);
    EXPECT_GE(changes, 1u);
    EXPECT_LE(changes, 3u);
}

TEST(HexView, ReadsOnlyTheLinesInViewOfA4GiBEntry)
{
    Host host;
    toolkit::THexView hex(host, {0, 0, 600, 400});
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
    const std::uint64_t size = 0xFFFFFFFFull;
    hex.SetData(size, [&](std::uint64_t offset, char* buffer, std::size_t count) {
        reads.emplace_back(offset, count);
        std::fill(buffer, buffer + count, 'x');
        return count;
    });
    host.Show();
    UpdateWindow(hex.Handle());
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().first, 0u);
    EXPECT_LT(reads.back().second, 64u * 1024);
    hex.ScrollTo(~0ull);
    UpdateWindow(hex.Handle());
    EXPECT_GT(reads.back().first, size - 64 * 1024);
    EXPECT_EQ(reads.back().first + reads.back().second, size);
    // The scroll bar can tell every line of it.
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(hex.Handle(), SB_VERT, &info);
    const std::uint64_t lines = static_cast<std::uint64_t>(info.nMax) + 1;
    EXPECT_TRUE(lines == (size + 15) / 16 || lines == (size + 7) / 8) << lines;
}

TEST(TreeView, ItemsCarryTheirDataAndTellTheSelection)
{
    Host host;
    toolkit::TTreeView tree(host, {0, 0, 200, 400});
    std::vector<LPARAM> selected;
    tree.OnSelect = [&](LPARAM data) { selected.push_back(data); };
    const HTREEITEM root = tree.Add(nullptr, "root", 0);
    const HTREEITEM child = tree.Add(root, "child", 7);
    tree.Expand(root);
    tree.Select(child);
    EXPECT_EQ(tree.Selected(), child);
    EXPECT_EQ(tree.Parent(child), root);
    EXPECT_EQ(tree.Data(child), 7);
    EXPECT_EQ(selected.back(), 7);
}

struct NetpbmCase {
    std::string bytes;
    int width, height;
    std::vector<std::uint8_t> firstPixel;  // empty: no picture
};

TEST(Netpbm, DecodesBinaryPpmAndPgmAndRefusesTheRest)
{
    using namespace std::string_literals;
    const std::vector<NetpbmCase> cases{
        {"P6\n2 1\n255\n\x10\x20\x30\x40\x50\x60"s, 2, 1, {0x30, 0x20, 0x10, 255}},
        {"P6 # comment\n# another\n1 1 15\n\x0f\x00\x05"s, 1, 1, {85, 0, 255, 255}},
        {"P5\n1 2\n255\n\x80\x81"s, 1, 2, {0x80, 0x80, 0x80, 255}},
        {"P6\n2 2\n255\n\x01\x02"s, 0, 0, {}},              // pixel data cut short
        {"P6\n99999 99999\n255\n\x01"s, 0, 0, {}},          // far too large
        {"P6\n1 1\n65535\n\x01\x02\x03\x04\x05\x06"s, 0, 0, {}},  // 16-bit samples
        {"P3\n1 1\n255\n1 2 3\n"s, 0, 0, {}},               // text samples
        {"P6\n0 1\n255\n"s, 0, 0, {}},
    };
    for (const NetpbmCase& c : cases) {
        const auto picture = DecodeNetpbm(c.bytes);
        ASSERT_EQ(picture.has_value(), !c.firstPixel.empty()) << testing::PrintToString(c.bytes);
        if (!picture)
            continue;
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        EXPECT_EQ(std::vector<std::uint8_t>(picture->pixels.begin(), picture->pixels.begin() + 4), c.firstPixel);
    }
}

TEST(Picture, TheImagingComponentDecodesABitmap)
{
    // 1x1, 24 bits, one red pixel (blue, green, red and a pad).
    std::string bmp("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14);
    const std::string info("\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0",
                           40);
    bmp += info + std::string("\x00\x00\xff\x00", 4);
    const auto picture = DecodePicture(bmp);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 1);
    EXPECT_EQ((std::vector<std::uint8_t>(picture->pixels.begin(), picture->pixels.end())),
              (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_FALSE(DecodePicture("not a picture").has_value());
}


TEST_F(ExplorerWindow, ReloadNamesAndASecondListNameTheOpenArchiveAtOnce)
{
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add("x\\one.txt", "1").Add("y\\two.txt", "2").Bytes());
    ExplorerForm form(List("x\\one.txt\n"), {}, Settings());
    Open(form, dir / "a.xpac");
    EXPECT_EQ(form.Caption(), "Brevanta 3 XPAC Explorer - [a.xpac]");
    EXPECT_EQ(form.Model().NamedCount(), 1u);
    EXPECT_EQ(form.statusBar.PanelText(1), "1 named (50%)");

    List("x\\one.txt\ny\\two.txt\n");
    form.ReloadNames();
    Settle(form);
    EXPECT_EQ(form.Model().NamedCount(), 2u);
    EXPECT_EQ(form.tree.Data(form.tree.Selected()), 0);

    // Read again and again while the list repaints: the rows point into the
    // base their model holds until the next one is in.
    form.Show();
    for (int i = 0; i < 5; ++i) {
        form.ReloadNames();
        for (int wait = 0; wait < 6000 && form.Busy(); ++wait) {
            InvalidateRect(form.list.Handle(), nullptr, FALSE);
            UpdateWindow(form.list.Handle());
            Application.ProcessMessages();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
        ASSERT_EQ(form.list.CellText(1, 0), "y\\two.txt");
    }

    test::WriteFile(dir / "extra.list", "y\\two.txt\n");
    List("");
    form.ReloadNames();
    Settle(form);
    EXPECT_EQ(form.Model().NamedCount(), 0u);
    form.AddNamesList(dir / "extra.list");
    Settle(form);
    EXPECT_EQ(form.Model().Name(1), "y\\two.txt");
    // Extracted under the name the window shows.
    Extract(form, {1}, dir / "out");
    EXPECT_EQ(test::ReadFile(dir.Path() / "out" / "y" / "two.txt"), "2");
    EXPECT_TRUE(boxes.empty() || boxes.back().rfind("1 of 1 entries extracted (1 bytes)", 0) == 0) << boxes.back();
}

TEST_F(ExplorerWindow, TheAddedListTakesSecondPlaceAndWorksWithoutTheMainOne)
{
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add("x\\one.txt", "1").Add("y\\two.txt", "2").Bytes());
    // The same hashes as the main list's names, spelt otherwise.
    test::WriteFile(dir / "extra.list", "X\\ONE.TXT\ny\\two.txt\n");
    {
        ExplorerForm form(List("x\\one.txt\n"), {}, Settings());
        Settle(form);
        form.AddNamesList(dir / "extra.list");
        Open(form, dir / "a.xpac");
        EXPECT_EQ(form.Model().Name(0), "x\\one.txt");
        EXPECT_EQ(form.Model().Name(1), "y\\two.txt");
    }
    // A program with no list of its own beside it still takes an added one.
    ExplorerForm form(dir / "missing.list", {}, Settings());
    Settle(form);
    ASSERT_EQ(boxes.size(), 1u);
    form.AddNamesList(dir / "extra.list");
    Open(form, dir / "a.xpac");
    EXPECT_EQ(form.Model().NamedCount(), 2u);
    EXPECT_EQ(form.Model().Name(0), "X\\ONE.TXT");
    Extract(form, {0, 1}, dir / "out");
    EXPECT_EQ(test::ReadFile(dir.Path() / "out" / "y" / "two.txt"), "2");
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ExplorerWindow, AnOpeningRunsOffTheWindowsThreadAndGivesWayToTheNext)
{
    test::ArchiveBuilder builder;
    std::string names;
    for (int i = 0; i < 300000; ++i) {
        std::string name = "f";
        name += std::to_string(i % 97);
        name += '\\';
        name += std::to_string(i);
        name += ".dat";
        builder.Add(name, "");
        names += name + "\n";
    }
    test::WriteFile(dir / "big.xpac", builder.Bytes());
    test::WriteFile(dir / "small.xpac", test::ArchiveBuilder().Add("x", "1").Bytes());
    test::WriteFile(dir / "other.xpac", test::ArchiveBuilder().Add("y", "2").Add("z", "3").Bytes());
    {
        ExplorerForm form(List(names), {}, Settings());
        form.Show();
        Open(form, dir / "small.xpac");

        // Back at once, the archive shown so far still there.
        form.OpenArchive(dir / "big.xpac");
        EXPECT_TRUE(form.Busy());
        EXPECT_EQ(form.Model().Path(), dir / "small.xpac");
        EXPECT_EQ(form.statusBar.PanelText(4), "Opening big.xpac...");
        // Its progress comes as messages, all queued before its end: the
        // window answers each while the worker runs on.
        std::vector<std::string> told;
        for (int i = 0; i < 6000 && form.Busy(); ++i) {
            MSG message;
            if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (form.Busy())
                told.push_back(form.statusBar.PanelText(4));
        }
        ASSERT_FALSE(form.Busy());
        EXPECT_NE(std::find_if(told.begin(), told.end(),
                               [](const std::string& text) { return text.rfind("Opening big.xpac... ", 0) == 0; }),
                  told.end());
        EXPECT_EQ(form.Model().Count(), 300000u);
        EXPECT_EQ(form.Model().NamedCount(), 300000u);
        EXPECT_EQ(form.statusBar.PanelText(0), "300000 entries");
        EXPECT_EQ(form.statusBar.PanelText(4), "");

        // A second opening stops the first: only the second is shown, and
        // what the first had queued changes nothing.
        form.OpenArchive(dir / "big.xpac");
        form.OpenArchive(dir / "other.xpac");
        Settle(form);
        Pump();
        EXPECT_EQ(form.Model().Path(), dir / "other.xpac");
        EXPECT_EQ(form.Model().Count(), 2u);

        // Esc stops an opening and leaves the archive shown.
        form.OpenArchive(dir / "big.xpac");
        form.list.SetFocus();
        PostMessageA(form.list.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        Pump();
        Settle(form);
        EXPECT_EQ(form.Model().Path(), dir / "other.xpac");

        // Closed while it opens: the work stops and is waited for.
        form.OpenArchive(dir / "big.xpac");
    }
    Pump();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(ExplorerWindow, FolderItemsAreMadeAsTheirParentsOpen)
{
    test::WriteFile(dir / "deep.xpac", test::ArchiveBuilder().Add("a\\b\\c\\d.txt", "1").Add("e.txt", "2").Bytes());
    ExplorerForm form(List("a\\b\\c\\d.txt\ne.txt\n"), {}, Settings());
    form.Show();
    Open(form, dir / "deep.xpac");
    const HTREEITEM root = form.tree.Selected();
    const HTREEITEM a = FirstChild(form.tree, root);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FirstChild(form.tree, a), nullptr);
    form.tree.Expand(a);
    const HTREEITEM b = FirstChild(form.tree, a);
    ASSERT_NE(b, nullptr);
    form.tree.Expand(b);
    const HTREEITEM c = FirstChild(form.tree, b);
    ASSERT_NE(c, nullptr);
    form.tree.Select(c);
    const LPARAM folder = form.tree.Data(c);
    EXPECT_EQ(form.Model().Folders()[folder].path, "a\\b\\c\\");
    EXPECT_EQ(form.list.Count(), 1u);
    // Made again from the top, the tree shows the same folder chosen.
    form.ReloadNames();
    Settle(form);
    EXPECT_EQ(form.tree.Data(form.tree.Selected()), folder);
    // Backspace goes up a folder.
    form.tree.SetFocus();
    PostMessageA(form.tree.Handle(), WM_KEYDOWN, VK_BACK, 0);
    Pump();
    EXPECT_EQ(form.Model().Folders()[form.tree.Data(form.tree.Selected())].path, "a\\b\\");
}

TEST_F(ExplorerWindow, ADamagedArchiveOpensAsFarAsItReadsAndSaysWhy)
{
    std::string bytes = test::ArchiveBuilder(true).Add("a.txt", "1").Add("b.txt", "2").Bytes();
    bytes.resize(16 + 16 + 8);
    test::WriteFile(dir / "cut.xpac", bytes);
    test::WriteFile(dir / "none.xpac", "hello");
    ExplorerForm form(List("a.txt\n"), {}, Settings());
    Open(form, dir / "cut.xpac");
    EXPECT_EQ(form.Model().Count(), 1u);
    EXPECT_EQ(form.statusBar.PanelText(4), "Stream read error");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Stream read error.");
    // What is no archive leaves the archive shown as it was, and the recent files.
    Open(form, dir / "none.xpac");
    EXPECT_EQ(boxes.back(), "Invalid XPAC archive!");
    EXPECT_EQ(form.Model().Path(), dir / "cut.xpac");
    EXPECT_EQ(form.Caption(), "Brevanta 3 XPAC Explorer - [cut.xpac]");
    EXPECT_EQ(ExplorerSettings(Settings()).RecentFiles(), std::vector<std::string>{dir / "cut.xpac"});
}

TEST_F(ExplorerWindow, CancelStopsAnExtractionWithTheEntriesBeforeWritten)
{
    test::ArchiveBuilder builder;
    for (int i = 0; i < 20000; ++i)
        builder.Add(std::string("e\\") + std::to_string(i) + ".dat", std::string(4096, 'x'));
    test::WriteFile(dir / "many.xpac", builder.Bytes());
    {
        ExplorerForm form(List(""), {}, Settings());
        form.Show();
        Open(form, dir / "many.xpac");
        form.Extract(AllEntries(20000), dir / "out", {});
        ASSERT_TRUE(form.Busy());
        // The window's other commands wait for it.
        form.Extract({0}, dir / "other", {});
        form.ReloadNames();
        EXPECT_EQ(beeps, 2);
        const HWND progress = FindWindowA("TpProgress", nullptr);
        ASSERT_NE(progress, nullptr);
        const HWND cancel = FindWindowExA(progress, nullptr, "Button", nullptr);
        ASSERT_NE(cancel, nullptr);
        PostMessageA(cancel, BM_CLICK, 0, 0);
        Settle(form);
        ASSERT_FALSE(boxes.empty());
        ASSERT_EQ(boxes.back().rfind("Cancelled. ", 0), 0u) << boxes.back();
        const std::size_t written = std::stoul(boxes.back().substr(11));
        EXPECT_LT(written, 20000u);
        EXPECT_EQ(FileSizes(dir.Path() / "out"), std::vector<std::uintmax_t>(written, 4096));
        EXPECT_EQ(FindWindowA("TpProgress", nullptr), nullptr);
        // The window reads the archive again afterwards.
        EXPECT_EQ(form.Model().At(0).size, 4096u);
        char byte = 0;
        EXPECT_EQ(const_cast<explorer::ArchiveModel&>(form.Model()).ReadData(0, 0, &byte, 1), 1u);

        // Esc on the progress window cancels too.
        form.Extract(AllEntries(20000), dir / "escaped", {});
        const HWND escaping = FindWindowA("TpProgress", nullptr);
        ASSERT_NE(escaping, nullptr);
        PostMessageA(FindWindowExA(escaping, nullptr, "Button", nullptr), WM_KEYDOWN, VK_ESCAPE, 0);
        Settle(form);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes.back().rfind("Cancelled. ", 0), 0u) << boxes.back();

        // Closed while it extracts: stopped after the entry being written,
        // every file written whole, and no summary.
        form.Extract(AllEntries(20000), dir / "closed", {});
        Sleep(50);
    }
    Pump();
    const std::vector<std::uintmax_t> sizes = FileSizes(dir.Path() / "closed");
    EXPECT_EQ(sizes, std::vector<std::uintmax_t>(sizes.size(), 4096));
    EXPECT_EQ(boxes.size(), 2u);
}

std::string Native(const std::string& path) { return std::filesystem::path(path).make_preferred().string(); }

// The entry's data as the archive on disk holds it now, as `xpac cat` reads it.
std::string Cat(const std::string& archive, const std::string& name)
{
    const auto layout = brv::ArchiveReader(archive).ReadTable(brv::TableUse::Rewriting);
    const std::string bytes = test::ReadFile(archive);
    for (const brv::XpacEntry& entry : layout->entries)
        if (entry.nameHash == brv::StoredHash(name))
            return bytes.substr(entry.dataOffset, entry.dataSize);
    return "(none)";
}

// The names of the rows selected, in the order shown.
std::vector<std::string> SelectedNames(ExplorerForm& form)
{
    std::vector<std::string> names;
    for (const std::size_t row : form.list.SelectedRows())
        names.push_back(form.list.CellText(row, 0));
    return names;
}

// The row of the list showing name, selected alone.
std::size_t SelectRow(ExplorerForm& form, const std::string& name)
{
    for (std::size_t row = 0; row < form.list.Count(); ++row)
        if (form.list.CellText(row, 0) == name) {
            form.list.SelectOnly(row);
            form.list.SetFocus();
            return row;
        }
    ADD_FAILURE() << name << " is not in the list";
    return 0;
}

TEST_F(ExplorerWindow, ChangesWaitForSaveWhichWritesThemAsUpdateDoes)
{
    test::WriteFile(dir / "a.xpac",
                    test::ArchiveBuilder()
                        .Add("x\\one.txt", std::string(1000, '1'))
                        .Add("y\\two.txt", "2")
                        .Add("z.txt", "3")
                        .Bytes());
    const std::string old = test::ReadFile(dir / "a.xpac");
    test::WriteFile(Native(dir / "pick/new one.txt"), "new one");
    test::WriteFile(Native(dir / "pick/b.txt"), "bee");
    test::WriteFile(Native(dir / "pick/c.txt"), "sea");
    ExplorerForm form(List("x\\one.txt\ny\\two.txt\nz.txt\n"), {}, Settings());
    Open(form, dir / "a.xpac");

    std::vector<std::string> picked = {Native(dir / "pick/new one.txt")};
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog&) {
        std::string lines;
        for (const std::string& path : picked)
            lines += path + "\n";
        return std::optional<std::string>(lines);
    });
    const std::size_t one = SelectRow(form, "x\\one.txt");
    form.menu.replace.Click();
    EXPECT_EQ(form.list.CellText(one, 5), "replaced");
    EXPECT_EQ(form.Caption(), "Brevanta 3 XPAC Explorer - [a.xpac*]");
    // Marked where it stands: the row stays selected.
    EXPECT_EQ(form.list.SelectedRows(), std::vector<std::size_t>{one});
    // Added under the folder chosen in the tree, here the root. The list
    // is filled again, and what was selected is selected again.
    picked = {Native(dir / "pick/b.txt"), Native(dir / "pick/c.txt")};
    form.menu.addFiles.Click();
    EXPECT_EQ(SelectedNames(form), std::vector<std::string>{"x\\one.txt"});
    SelectRow(form, "z.txt");
    form.menu.remove.Click();
    EXPECT_EQ(SelectedNames(form), std::vector<std::string>{"z.txt"});
    SelectRow(form, "c.txt");
    form.menu.remove.Click();
    EXPECT_EQ(form.list.CellText(SelectRow(form, "z.txt"), 5), "removed");
    EXPECT_EQ(form.list.CellText(SelectRow(form, "b.txt"), 5), "added");
    // Undo takes back the last step only: c.txt is added again.
    form.menu.undo.Click();
    EXPECT_EQ(form.list.CellText(SelectRow(form, "c.txt"), 5), "added");
    EXPECT_EQ(test::ReadFile(dir / "a.xpac"), old);

    // Opening another archive asks first; Cancel keeps everything.
    test::WriteFile(dir / "other.xpac", test::ArchiveBuilder().Add("o.txt", "o").Bytes());
    answer = IDCANCEL;
    form.OpenArchive(dir / "other.xpac");
    EXPECT_EQ(boxes.back(), "Save the changes to \"a.xpac\"?");
    EXPECT_EQ(form.Model().Path(), dir / "a.xpac");
    EXPECT_FALSE(form.Changes().Empty());

    form.menu.save.Click();
    Settle(form);
    EXPECT_EQ(form.Caption(), "Brevanta 3 XPAC Explorer - [a.xpac]");
    EXPECT_TRUE(form.Changes().Empty());
    EXPECT_EQ(form.Model().Count(), 4u);
    const std::string archive = dir / "a.xpac";
    EXPECT_EQ(Cat(archive, "x\\one.txt"), "new one");
    EXPECT_EQ(Cat(archive, "y\\two.txt"), "2");
    EXPECT_EQ(Cat(archive, "z.txt"), "(none)");
    EXPECT_EQ(Cat(archive, "b.txt"), "bee");
    EXPECT_EQ(Cat(archive, "c.txt"), "sea");
    // The window reads the new archive at once.
    char byte = 0;
    EXPECT_EQ(const_cast<explorer::ArchiveModel&>(form.Model()).ReadData(1, 0, &byte, 1), 1u);
    EXPECT_EQ(byte, '2');

    // Compact drops the old bytes the update left; the data stays.
    const std::size_t saved = test::ReadFile(dir / "a.xpac").size();
    form.menu.compact.Click();
    Settle(form);
    EXPECT_EQ(boxes.back().rfind("Compacted away:", 0), 0u) << boxes.back();
    EXPECT_LT(test::ReadFile(dir / "a.xpac").size(), saved);
    EXPECT_EQ(Cat(archive, "x\\one.txt"), "new one");
    EXPECT_EQ(Cat(archive, "c.txt"), "sea");
    form.menu.compact.Click();
    Settle(form);
    EXPECT_EQ(boxes.back(), "Nothing to compact: the archive is laid out as packing lays one out.");
}

TEST_F(ExplorerWindow, ASaveThatCannotWriteLeavesTheArchiveAndTheChanges)
{
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add("one.txt", "1").Bytes());
    const std::string old = test::ReadFile(dir / "a.xpac");
    test::WriteFile(dir / "pick.txt", "picked");
    ExplorerForm form(List("one.txt\n"), {}, Settings());
    Open(form, dir / "a.xpac");
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog&) { return std::optional<std::string>(dir / "pick.txt"); });
    SelectRow(form, "one.txt");
    form.menu.replace.Click();

    // Another program holds the archive open and lets nobody write it.
    {
        const HANDLE held = CreateFileA((dir / "a.xpac").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(form.SaveChanges());
        Settle(form);
        CloseHandle(held);
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().rfind("Another program holds \"" + (dir / "a.xpac") + "\" open", 0), 0u) << boxes.back();
    EXPECT_EQ(test::ReadFile(dir / "a.xpac"), old);
    EXPECT_FALSE(form.Changes().Empty());

    // The picked file changed since it was picked: named, nothing written.
    test::WriteFile(dir / "pick.txt", "picked and changed");
    form.SaveChanges();
    Settle(form);
    EXPECT_EQ(boxes.back(),
              "Cannot update \"" + (dir / "a.xpac") + "\": \"" + (dir / "pick.txt") + "\" changed after it was chosen.");
    EXPECT_FALSE(form.Changes().Empty());
    EXPECT_EQ(test::ReadFile(dir / "a.xpac"), old);

    // Save As writes a new archive and leaves the old one; the window shows the new one.
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog&) { return std::optional<std::string>(dir / "b.xpac"); });
    form.menu.undo.Click();
    form.menu.saveAs.Click();
    Settle(form);
    EXPECT_EQ(test::ReadFile(dir / "a.xpac"), old);
    EXPECT_EQ(test::ReadFile(dir / "b.xpac"), old);
    EXPECT_EQ(form.Model().Path(), dir / "b.xpac");
}

TEST_F(ExplorerWindow, FindNamesReviewsWhatItFoundAndAddsTheAcceptedNamesAtOnce)
{
    test::ArchiveBuilder builder;
    std::string list;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "sfx\\hit_" + std::to_string(i) + ".wav";
        builder.Add(name, i == 13 ? std::string("\x89PNG\r\n\x1a\n", 8) : std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
        if (i % 3 == 0)
            list += name + "\n";
    }
    test::WriteFile(dir / "sfx.xpac", builder.Bytes());
    ExplorerForm form(List(list), {}, Settings());
    Open(form, dir / "sfx.xpac");
    EXPECT_EQ(form.Model().NamedCount(), 10u);

    FindNamesDialog dialog(form.Handle(), {{dir / "names.list"}, {}, {}, {}, {dir / "sfx.xpac"}}, dir / "names.list");
    dialog.OnAccepted = [&form] { form.ReloadNames(); };
    dialog.Start();
    EXPECT_TRUE(dialog.Searching());
    dialog.Cancel();
    EXPECT_FALSE(dialog.Searching());
    EXPECT_EQ(dialog.status.Text(), "Cancelled.");

    // On a list long enough to search for a while, the bar shows how far it
    // is; Cancel, or closing the window, ends the search's thread at once: a
    // search left running would still hold its thread after the next one.
    {
        std::string longList;
        test::ArchiveBuilder unknown;
        for (int f = 0; f < 6000; ++f) {
            const std::string folder = "zone" + std::to_string(f) + "\\props\\";
            for (int n = 0; n < 30; ++n)
                longList += folder + "crate_" + std::to_string(n) + ".dds\n";
            unknown.Add(folder + "crate_30.dds", "DDS ");
        }
        test::WriteFile(dir / "long.list", longList);
        test::WriteFile(dir / "zones.xpac", unknown.Bytes());
        FindNamesDialog search(form.Handle(), {{dir / "long.list"}, {}, {}, {}, {dir / "zones.xpac"}}, dir / "long.list");
        std::size_t threadsAfterFirst = 0;
        for (const bool byClosing : {false, false, true}) {
            search.Start();
            for (int i = 0; i < 3000 && search.Searching() && SendMessageA(search.bar.Handle(), PBM_GETPOS, 0, 0) == 0; ++i)
                Pump();
            ASSERT_TRUE(search.Searching()) << "ended before it could be stopped";
            EXPECT_GT(SendMessageA(search.bar.Handle(), PBM_GETPOS, 0, 0), 0);
            if (byClosing)
                SendMessageA(search.Handle(), WM_CLOSE, 0, 0);
            else
                search.cancel.Click();
            EXPECT_FALSE(search.Searching());
            if (threadsAfterFirst == 0)
                threadsAfterFirst = ThreadsOfThisProcess();
            else
                EXPECT_EQ(ThreadsOfThisProcess(), threadsAfterFirst) << byClosing;
            Pump();
            EXPECT_EQ(search.list.Count(), 0u);
            EXPECT_EQ(search.status.Text(), "Cancelled.");
        }
        EXPECT_EQ(test::ReadFile(dir / "long.list"), longList);
    }

    dialog.Start();
    for (int i = 0; i < 600 && dialog.Searching(); ++i)
        Pump();
    ASSERT_FALSE(dialog.Searching());
    ASSERT_GT(dialog.list.Count(), 0u);
    // The name whose data is a picture is shown, marked, and never accepted.
    bool marked = false;
    for (std::size_t row = 0; row < dialog.list.Count(); ++row)
        if (dialog.list.CellText(row, 1) == "sfx\\hit_13.wav") {
            marked = true;
            EXPECT_EQ(dialog.list.CellText(row, 4), "contradicted");
            EXPECT_EQ(dialog.list.CellText(row, 5), "png");
            EXPECT_EQ(dialog.list.CellText(row, 6), "!");
        }
    EXPECT_TRUE(marked);
    dialog.acceptAll.Click();
    // The tree and list name them once the list is read again.
    Settle(form);
    const std::size_t added = std::stoul(dialog.status.Text());
    EXPECT_GT(added, 10u) << dialog.status.Text();
    EXPECT_EQ(form.Model().NamedCount(), 10u + added);
    // Again: no line twice.
    dialog.acceptAll.Click();
    Settle(form);
    EXPECT_EQ(dialog.status.Text().rfind("0 names added to ", 0), 0u) << dialog.status.Text();
    const std::string after = test::ReadFile(dir / "names.list");
    EXPECT_EQ(after.find("hit_13"), std::string::npos);
    // Never a name unsafe as a path.
    dialog.Accept({"..\\outside.wav"});
    EXPECT_NE(dialog.status.Text().find("1 not added: not safe as a file name"), std::string::npos);
    EXPECT_EQ(test::ReadFile(dir / "names.list"), after);
}

std::wstring WideText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Sorting, choosing another folder and searching change the rows; what
// Remove and Replace act on is the entries chosen, wherever they now stand.
TEST_F(ExplorerWindow, TheSelectionBelongsToTheEntriesNotToTheRows)
{
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder()
                                        .Add("d\\big.bin", std::string(300, 'b'))
                                        .Add("d\\small.bin", "s")
                                        .Add("d\\mid.bin", std::string(20, 'm'))
                                        .Add("e\\other.txt", "other")
                                        .Bytes());
    ExplorerForm form(List("d\\big.bin\nd\\small.bin\nd\\mid.bin\ne\\other.txt\n"), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    SelectRow(form, "d\\small.bin");
    form.list.OnColumnClick(kSizeColumn);
    EXPECT_EQ(SelectedNames(form), std::vector<std::string>{"d\\small.bin"});
    EXPECT_EQ(form.list.CellText(form.list.FocusedRow(), kNameColumn), "d\\small.bin");
    form.menu.remove.Click();
    ASSERT_NE(form.Changes().Find(brv_hash("d\\small.bin")), nullptr);
    EXPECT_EQ(form.Changes().Find(brv_hash("d\\big.bin")), nullptr);
    form.menu.undo.Click();

    // Another folder starts with nothing chosen.
    form.tree.Select(ItemOfFolder(form, "e\\"));
    Pump();
    EXPECT_TRUE(form.list.SelectedRows().empty());
    EXPECT_EQ(form.statusBar.PanelText(3), "0 selected, 0 bytes");
    form.menu.remove.Click();
    EXPECT_TRUE(form.Changes().Empty());
    EXPECT_EQ(beeps, 1);

    // Enter on a row opens the entry in its own program.
    std::vector<std::string> opened;
    Application.SetShellOpenHook([&opened](const std::string& target) { opened.push_back(target); });
    form.tree.Select(ItemOfFolder(form, ""));
    form.search.SetText("mid");
    SelectRow(form, "d\\mid.bin");
    PostMessageA(form.list.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    Application.SetShellOpenHook({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened.front()).filename(), "mid.bin");

    // The hash box takes '/' between folders, and the eight digits of a hash.
    form.hashName.SetText("e/other.txt");
    EXPECT_EQ(form.hashValue.Text(), brv::FormatHash(brv_hash("e\\other.txt")));
    form.GoToHash();
    EXPECT_EQ(SelectedNames(form), std::vector<std::string>{"e\\other.txt"});
    form.hashName.SetText(brv::FormatHash(brv_hash("d\\big.bin")));
    form.GoToHash();
    EXPECT_EQ(SelectedNames(form), std::vector<std::string>{"d\\big.bin"});
    EXPECT_EQ(beeps, 1);
    // A miss says what it looked for.
    form.hashName.SetText("d/none.bin");
    form.GoToHash();
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(form.statusBar.PanelText(4),
              "No entry for \"d/none.bin\" (hash " + brv::FormatHash(brv_hash("d\\none.bin")) + ")");
}

// A game reads an archive while the explorer shows it; a writer of this
// project holds its lock for a moment; another program keeps it to itself.
TEST_F(ExplorerWindow, AnArchiveOtherProgramsHoldIsReadOrToldOf)
{
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add("one.txt", "first").Bytes());
    test::WriteFile(dir / "b.xpac", test::ArchiveBuilder().Add("two.txt", "second").Add("three.txt", "3").Bytes());
    ExplorerForm form(List("one.txt\ntwo.txt\nthree.txt\n"), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    // Previewed, then opened again: the window's own reading is in nobody's way.
    SelectRow(form, "one.txt");
    Pump();
    EXPECT_EQ(form.textPreview.Text(), "first");
    Open(form, dir / "a.xpac");
    EXPECT_EQ(form.Model().Count(), 1u);
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    {
        const HANDLE game = CreateFileA((dir / "b.xpac").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(game, INVALID_HANDLE_VALUE);
        Open(form, dir / "b.xpac");
        EXPECT_EQ(form.Model().Path(), dir / "b.xpac");
        SelectRow(form, "two.txt");
        Pump();
        EXPECT_EQ(form.textPreview.Text(), "second");
        CloseHandle(game);
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    {
        const HANDLE alone = CreateFileA((dir / "a.xpac").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(alone, INVALID_HANDLE_VALUE);
        Open(form, dir / "a.xpac");
        CloseHandle(alone);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Another program holds \"" + (dir / "a.xpac") + "\" open, so it cannot be read now", 0), 0u)
        << boxes[0];
    EXPECT_EQ(form.Model().Path(), dir / "b.xpac");
    EXPECT_EQ(form.Model().Count(), 2u);
    EXPECT_EQ(ExplorerSettings(Settings()).RecentFiles().size(), 2u);

    {
        const brv::platform::File writer = brv::LockForWriting(dir / "a.xpac", dir / "a.xpac", true, 0);
        form.OpenArchive(dir / "a.xpac");
        const std::string waiting = "Opening a.xpac: another program is writing it; waiting (Esc stops)";
        for (int i = 0; i < 6000 && form.statusBar.PanelText(4) != waiting; ++i) {
            Application.ProcessMessages();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        EXPECT_EQ(form.statusBar.PanelText(4), waiting);
        EXPECT_TRUE(form.Busy());
        form.list.SetFocus();
        PostMessageA(form.list.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        Settle(form);
        EXPECT_EQ(form.Model().Path(), dir / "b.xpac");
        EXPECT_EQ(form.statusBar.PanelText(4), "");
    }
    Open(form, dir / "a.xpac");
    EXPECT_EQ(form.Model().Path(), dir / "a.xpac");
    EXPECT_EQ(boxes.size(), 1u);
}

// What was replaced shows its file before Save; Save and Compact run on the
// worker while the window answers; the files added keep their names.
TEST_F(ExplorerWindow, SaveRunsOnTheWorkerAndTheAddedFilesKeepTheirNames)
{
    test::WriteFile(dir / "a.xpac",
                    test::ArchiveBuilder().Add("x\\one.txt", std::string(1000, '1')).Add("y\\two.txt", "2").Bytes());
    test::WriteFile(dir / "pick/new one.txt", "new one");
    test::WriteFile(dir / "pick/added.txt", "added");
    ExplorerForm form(List("x\\one.txt\ny\\two.txt\n"), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    toolkit::TOpenDialog::SetHook(
        [&](const toolkit::TOpenDialog&) { return std::optional<std::string>(Native(dir / "pick/new one.txt")); });
    const std::size_t one = SelectRow(form, "x\\one.txt");
    form.menu.replace.Click();
    Pump();
    EXPECT_EQ(form.list.CellText(one, kSizeColumn), "7 bytes");
    EXPECT_EQ(form.textPreview.Text(), "new one");
    form.AddFiles({{Native(dir / "pick/added.txt"), "mods\\added.txt"}});
    const std::size_t added = SelectRow(form, "mods\\added.txt");
    EXPECT_EQ(form.list.CellText(added, kOffsetColumn), "");
    // Menu items that cannot run are greyed when their menu opens.
    const HMENU fileMenu = GetSubMenu(form.menu.bar.Handle(), 0);
    SendMessageA(form.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(fileMenu), 0);
    EXPECT_TRUE(form.menu.bar.IsEnabled(form.menu.save));

    ASSERT_TRUE(form.SaveChanges());
    EXPECT_EQ(form.Running(), Job::Saving);
    EXPECT_NE(FindWindowA("TpProgress", nullptr), nullptr);
    SendMessageA(form.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(fileMenu), 0);
    EXPECT_FALSE(form.menu.bar.IsEnabled(form.menu.open));
    EXPECT_FALSE(form.menu.bar.IsEnabled(form.menu.extractAll));
    Settle(form);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(Cat(dir / "a.xpac", "mods\\added.txt"), "added");
    EXPECT_EQ(form.Model().Name(form.Model().Find(brv_hash("mods\\added.txt"))), "mods\\added.txt");
    EXPECT_NE(test::ReadFile(dir / "names.list").find("mods\\added.txt"), std::string::npos);
    EXPECT_EQ(form.statusBar.PanelText(4), "Added files' names put into " + (dir / "names.list") + ": 1");
    // The person who added the file named it: the name is confirmed.
    EXPECT_EQ(form.list.CellText(SelectRow(form, "mods\\added.txt"), kGradeColumn), "confirmed");
    SendMessageA(form.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(fileMenu), 0);
    EXPECT_FALSE(form.menu.bar.IsEnabled(form.menu.save));

    form.menu.compact.Click();
    EXPECT_EQ(form.Running(), Job::Compacting);
    Settle(form);
    EXPECT_EQ(boxes.back().rfind("Compacted away:", 0), 0u) << boxes.back();
    EXPECT_EQ(Cat(dir / "a.xpac", "x\\one.txt"), "new one");
}

// Cancel stops Save As and Compact, which write a new archive beside: the
// archive stays as it was, and so do the changes; Save in place runs to its
// end, its Cancel greyed.
TEST_F(ExplorerWindow, CancelStopsSaveAsAndCompactAndLeavesTheArchive)
{
    test::ArchiveBuilder builder;
    std::string names;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "e\\" + std::to_string(i) + ".dat";
        builder.Add(name, std::string(40 << 10, 'x'));
        names += name + "\n";
    }
    test::WriteFile(dir / "a.xpac", builder.Bytes());
    test::WriteFile(dir / "pick.dat", "picked");
    ExplorerForm form(List(names), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    const auto cancel = [] {
        const HWND progress = FindWindowA("TpProgress", nullptr);
        EXPECT_NE(progress, nullptr);
        const HWND button = FindWindowExA(progress, nullptr, "Button", nullptr);
        const bool enabled = IsWindowEnabled(button) != FALSE;
        SendMessageA(button, BM_CLICK, 0, 0);
        return enabled;
    };
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog&) { return std::optional<std::string>(Native(dir / "pick.dat")); });
    SelectRow(form, "e\\7.dat");
    form.menu.replace.Click();
    const std::string old = test::ReadFile(dir / "a.xpac");

    ASSERT_TRUE(form.SaveChanges(dir / "b.xpac"));
    EXPECT_TRUE(cancel());
    Settle(form);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "b.xpac"));
    EXPECT_EQ(test::ReadFile(dir / "a.xpac"), old);
    EXPECT_FALSE(form.Changes().Empty());
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    ASSERT_TRUE(form.SaveChanges());
    EXPECT_FALSE(cancel());
    Settle(form);
    EXPECT_TRUE(form.Changes().Empty());
    EXPECT_EQ(Cat(dir / "a.xpac", "e\\7.dat"), "picked");

    const std::string saved = test::ReadFile(dir / "a.xpac");
    form.menu.compact.Click();
    EXPECT_TRUE(cancel());
    Settle(form);
    EXPECT_EQ(test::ReadFile(dir / "a.xpac"), saved);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(form.Model().Path(), dir / "a.xpac");
    EXPECT_EQ(form.Model().Count(), 2000u);
}

// UTF-8 and UTF-16 show as their characters; text in the code page as it stands.
TEST_F(ExplorerWindow, TextPreviewShowsUnicodeAsItsCharacters)
{
    test::WriteFile(dir / "t.xpac", test::ArchiveBuilder()
                                        .Add("u8.txt", "caf\xC3\xA9 \xE2\x82\xAC")
                                        .Add("u16.txt", std::string("\xFF\xFEh\0\xE9\0", 6))
                                        .Add("ansi.txt", "plain words")
                                        .Bytes());
    ExplorerForm form(List("u8.txt\nu16.txt\nansi.txt\n"), {}, Settings());
    form.Show();
    Open(form, dir / "t.xpac");
    const struct {
        const char* name;
        std::wstring shown;
    } cases[] = {{"u8.txt", L"caf\u00E9 \u20AC"}, {"u16.txt", L"h\u00E9"}, {"ansi.txt", L"plain words"}};
    for (const auto& c : cases) {
        SelectRow(form, c.name);
        Pump();
        EXPECT_TRUE(form.textPreview.Visible()) << c.name;
        EXPECT_FALSE(form.hexPreview.Visible()) << c.name;
        EXPECT_EQ(WideText(form.textPreview.Handle()), c.shown) << c.name;
    }
}

// The colours of a window's client pixels inside rect, as they are on the screen.
std::vector<COLORREF> PixelsOf(HWND window, const RECT& rect)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const HDC screen = GetDC(window);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(memory, x, y));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return pixels;
}

// The folder chosen in the tree stays marked while the list has the focus;
// the check box keeps its caption when the window is maximized.
TEST_F(ExplorerWindow, TheChosenFolderAndTheCheckBoxStayDrawn)
{
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add("deep\\x.txt", "1").Add("y.txt", "2").Bytes());
    ExplorerForm form(List("deep\\x.txt\ny.txt\n"), {}, Settings());
    form.Show();
    SetForegroundWindow(form.Handle());
    Open(form, dir / "a.xpac");
    test::WriteFile(dir / "added.txt", "added");
    form.AddFiles({{Native(dir / "added.txt"), "added.txt"}});
    const HTREEITEM deep = ItemOfFolder(form, "deep\\");
    form.tree.Select(deep);
    form.list.SetFocus();
    Pump();
    // The item goes in where the rectangle comes out.
    RECT label{};
    std::memcpy(&label, &deep, sizeof deep);
    ASSERT_TRUE(SendMessageA(form.tree.Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
    // Marked in a colour that stands out from the white around it, as the
    // button face does not.
    const std::vector<COLORREF> pixels = PixelsOf(form.tree.Handle(), label);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const auto marked = std::count_if(pixels.begin(), pixels.end(),
                                      [&](COLORREF pixel) { return pixel != window && pixel != face; });
    EXPECT_GT(marked * 2, static_cast<std::ptrdiff_t>(pixels.size())) << marked << " of " << pixels.size();

    ShowWindow(form.Handle(), SW_MAXIMIZE);
    Pump();
    RECT box{};
    GetClientRect(form.wholeArchive.Handle(), &box);
    const std::vector<COLORREF> drawn = PixelsOf(form.wholeArchive.Handle(), box);
    EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [face](COLORREF pixel) { return pixel != face; }), 50);
}

// Opening another archive starts at its root; a long name shows its end.
TEST_F(ExplorerWindow, AnotherArchiveStartsAtItsRootAndALongNameShowsItsEnd)
{
    const std::string longName = "a\\" + std::string(80, 'f') + "\\the_end.txt";
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add(longName, "1").Add("deep\\x.txt", "2").Bytes());
    test::WriteFile(dir / "b.xpac",
                    test::ArchiveBuilder().Add("q\\one.txt", "1").Add("r\\two.txt", "2").Add("three.txt", "3").Bytes());
    ExplorerForm form(List(longName + "\ndeep\\x.txt\nq\\one.txt\nr\\two.txt\nthree.txt\n"), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    form.list.SetColumnWidth(kNameColumn, 120);
    const std::size_t row = SelectRow(form, longName);
    char shown[512] = {};
    LVITEMA item{};
    item.iSubItem = kNameColumn;
    item.pszText = shown;
    item.cchTextMax = sizeof shown;
    SendMessageA(form.list.Handle(), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    const std::string text = shown;
    EXPECT_EQ(text.rfind("...", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 11), "the_end.txt") << text;

    form.tree.Select(ItemOfFolder(form, "deep\\"));
    Pump();
    form.search.SetText("x");
    Open(form, dir / "b.xpac");
    EXPECT_EQ(form.tree.Data(form.tree.Selected()), explorer::kRootFolder);
    EXPECT_EQ(form.search.Text(), "");
    EXPECT_EQ(form.statusBar.PanelText(2), "3 shown");
}

// The words box gives {word} its words, as --words does for xpac guess.
TEST_F(ExplorerWindow, FindNamesTakesTheWordsOfAWordsFileWhileAnEntryIsPreviewed)
{
    test::WriteFile(dir / "voice.xpac",
                    test::ArchiveBuilder().Add("voice\\known.ogg", "OggS").Add("voice\\zz_secret.ogg", "OggS").Bytes());
    test::WriteFile(dir / "words.txt", "public\nsecret\n");
    ExplorerForm form(List("voice\\known.ogg\n"), {}, Settings());
    Open(form, dir / "voice.xpac");
    // A preview leaves the window's own reading handle open: it must not keep
    // the search from reading the archive.
    char byte = 0;
    EXPECT_EQ(const_cast<explorer::ArchiveModel&>(form.Model()).ReadData(0, 0, &byte, 1), 1u);
    FindNamesDialog dialog(form.Handle(), {{dir / "names.list"}, {}, {}, {}, {dir / "voice.xpac"}}, dir / "names.list");
    dialog.pattern.SetText("voice\\zz_{word}.ogg");
    dialog.words.SetText(dir / "words.txt");
    dialog.Start();
    for (int i = 0; i < 600 && dialog.Searching(); ++i)
        Pump();
    ASSERT_FALSE(dialog.Searching());
    ASSERT_EQ(dialog.list.Count(), 1u) << dialog.status.Text();
    EXPECT_EQ(dialog.list.CellText(0, 1), "voice\\zz_secret.ogg");
    EXPECT_EQ(dialog.list.CellText(0, 2), "pattern");
}

TEST_F(ExplorerWindow, RecentFilesKeepTheLastEightMostRecentFirst)
{
    for (int i = 0; i < 10; ++i)
        test::WriteFile(dir / (std::string("a") + std::to_string(i) + ".xpac"), test::ArchiveBuilder().Add("x", "1").Bytes());
    {
        ExplorerForm form(List(""), {}, Settings());
        for (int i = 0; i < 10; ++i)
            Open(form, dir / (std::string("a") + std::to_string(i) + ".xpac"));
        Open(form, dir / "A5.XPAC");
    }
    const std::vector<std::string> recent = ExplorerSettings(Settings()).RecentFiles();
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent[0], dir / "A5.XPAC");
    EXPECT_EQ(recent[1], dir / "a9.xpac");
    EXPECT_EQ(std::count_if(recent.begin(), recent.end(), [](const std::string& file) {
                  return file.find("a5.xpac") != std::string::npos || file.find("A5.XPAC") != std::string::npos;
              }),
              1);
    // a5 came up from the middle, so the oldest left is a2.
    EXPECT_EQ(recent[7], dir / "a2.xpac");
}

// A PCM WAV of samples bytes of 8-bit mono at 8000 Hz.
std::string Wav(std::uint32_t samples)
{
    const auto le32 = [](std::uint32_t value) {
        return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    };
    std::string wav = "RIFF" + le32(36 + samples) + "WAVEfmt " + le32(16);
    wav += std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(8000) + std::string("\x01\x00\x08\x00", 4);
    return wav + "data" + le32(samples) + std::string(samples, '\x80');
}

TEST_F(ExplorerWindow, PlayPlaysAWavOrFailsCleanlyWithoutASoundDevice)
{
    test::WriteFile(dir / "s.xpac", test::ArchiveBuilder()
                                        .Add("a.wav", Wav(8000))
                                        .Add("cut.wav", Wav(8000).substr(0, 40))
                                        .Add("b.txt", "text")
                                        .Bytes());
    {
        ExplorerForm form(List("a.wav\ncut.wav\nb.txt\n"), {}, Settings());
        form.Show();
        Open(form, dir / "s.xpac");
        for (std::size_t row = 0; row < 3; ++row) {
            form.list.SelectOnly(row);
            Pump();
            const std::string name = form.Model().Name(row);
            ASSERT_EQ(IsWindowVisible(form.play.Handle()) != FALSE, name != "b.txt") << name;
            if (name == "b.txt")
                continue;
            // Played twice: the second stops the first before its bytes go.
            form.play.Click();
            form.play.Click();
            Pump();
        }
        // Closed while it may still play.
        form.list.SelectOnly(0);
        Pump();
        form.play.Click();
    }
    Pump();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(ExplorerWindow, AFileDroppedOnTheWindowOpens)
{
    test::WriteFile(dir / "dropped.xpac", test::ArchiveBuilder().Add("x", "1").Add("y", "2").Bytes());
    ExplorerForm form(List(""), {}, Settings());
    form.Show();
    // A drop as the shell makes it: DROPFILES and the paths after it, each
    // ended by a zero byte and the list by another.
    const std::string paths = dir / "dropped.xpac" + std::string(1, '\0') + (dir / "second.xpac") + '\0' + '\0';
    const HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + paths.size());
    ASSERT_NE(drop, nullptr);
    auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = FALSE;
    std::copy(paths.begin(), paths.end(), reinterpret_cast<char*>(files) + sizeof(DROPFILES));
    GlobalUnlock(drop);
    ASSERT_TRUE(PostMessageA(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0));
    Pump();
    Settle(form);
    EXPECT_EQ(form.Model().Path(), dir / "dropped.xpac");
    EXPECT_EQ(form.Model().Count(), 2u);
    EXPECT_EQ(form.Caption(), "Brevanta 3 XPAC Explorer - [dropped.xpac]");
}

TEST_F(ExplorerWindow, PanesAndPlaceAreKeptForTheNextStart)
{
    RECT splitter{};
    {
        ExplorerForm form(List(""), {}, Settings());
        form.Show();
        SetWindowPos(form.Handle(), nullptr, 37, 41, 900, 560, SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
        // The tree's splitter dragged 60 pixels to the right.
        const HWND grip = form.treeSplitter.Handle();
        SendMessageA(grip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
        SendMessageA(grip, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(62, 10));
        SendMessageA(grip, WM_LBUTTONUP, 0, MAKELPARAM(62, 10));
        GetWindowRect(grip, &splitter);
        form.list.SetColumnWidth(kSizeColumn, 123);
        ShowWindow(form.Handle(), SW_MAXIMIZE);
        Pump();
        SendMessageA(form.Handle(), WM_CLOSE, 0, 0);
        Application.ClearTerminated();
    }
    ExplorerForm form(List(""), {}, Settings());
    EXPECT_EQ(form.FirstShow(SW_SHOWNORMAL), SW_SHOWMAXIMIZED);
    EXPECT_EQ(form.list.ColumnWidth(kSizeColumn), 123);
    form.Show();
    Pump();
    RECT place{};
    GetWindowRect(form.Handle(), &place);
    EXPECT_EQ(place.left, 37);
    EXPECT_EQ(place.top, 41);
    EXPECT_EQ(place.right - place.left, 900);
    EXPECT_EQ(place.bottom - place.top, 560);
    RECT kept{};
    GetWindowRect(form.treeSplitter.Handle(), &kept);
    EXPECT_EQ(kept.left, splitter.left);
    EXPECT_GT(kept.left - place.left, toolkit::Scale(200) + 40);
    // Without a test's own file, they are kept per user under %APPDATA%.
    char appData[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
    EXPECT_EQ(ExplorerSettings::DefaultPath(), std::string(appData) + "\\XPAC Unpacker\\Explorer.ini");
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    OleInitialize(nullptr);
    Application.Initialize(BRV_MAIN_ICON_NAME);
    Application.SetTitle("Brevanta 3 XPAC Explorer");
    const int result = RUN_ALL_TESTS();
    OleUninitialize();
    return result;
}
