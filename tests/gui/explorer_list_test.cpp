// The explorer's entry list under Wine: the filters beside the search, the
// sizes and their tips, File > Export List, Edit > Properties and the
// thumbnail view, driven through the real window's controls and menu.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "explorer_window.h"
#include "properties_dialog.h"
#include "test_support.h"

using namespace explorer_test;

namespace {

// A picture of width x height pixels the preview's decoders take.
std::string Ppm(int width, int height)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
           std::string(std::size_t(width) * height * 3, '\x7f');
}

std::vector<std::string> Shown(ExplorerForm& form)
{
    std::vector<std::string> names;
    for (std::size_t row = 0; row < form.list.Count(); ++row)
        names.push_back(form.list.CellText(row, 0));
    return names;
}

void Choose(toolkit::TComboBox& box, const std::string& item)
{
    for (std::size_t i = 0;; ++i) {
        const std::string text = box.ItemText(i);
        ASSERT_FALSE(text.empty()) << item << " is not offered";
        if (text == item) {
            box.Choose(i);
            // As the user's choice tells it.
            SendMessageA(GetParent(box.Handle()), WM_COMMAND, MAKEWPARAM(box.Id(), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(box.Handle()));
            return;
        }
    }
}

class ExplorerList : public ExplorerWindow {
protected:
    void SetUp() override
    {
        ExplorerWindow::SetUp();
        test::WriteFile(dir / "a.xpac", test::ArchiveBuilder()
                                            .Add("tex\\small.ppm", Ppm(2, 2))
                                            .Add("tex\\wide.ppm", Ppm(300, 20))
                                            .Add("snd\\boom.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(3000, '\0'))
                                            .Add("big.bin", std::string(3u << 20, '\x01'))
                                            .Add("odd,name.txt", "text")
                                            .Add("nameless", "?")
                                            .Bytes());
    }
    std::string Names() { return List("tex\\small.ppm\ntex\\wide.ppm\nsnd\\boom.wav\nbig.bin\nodd,name.txt\n"); }
};

TEST_F(ExplorerList, FiltersBesideTheSearchNarrowTheRows)
{
    ExplorerForm form(Names(), {}, Settings());
    Open(form, dir / "a.xpac");
    form.wholeArchive.SetChecked(true);
    form.search.SetText("");
    ASSERT_EQ(form.list.Count(), 6u);
    // Placed with the window, a filter's list keeps room to drop below it.
    RECT dropped{};
    SendMessageA(form.typeFilter.Handle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_GT(dropped.bottom - dropped.top, 100);

    Choose(form.typeFilter, "ppm");
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"tex\\small.ppm", "tex\\wide.ppm"}));
    EXPECT_EQ(form.statusBar.PanelText(2), "2 shown");
    // Sizes typed with a unit, both bounds kept.
    form.minSize.SetText("1k");
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"tex\\wide.ppm"}));
    Choose(form.typeFilter, "All types");
    form.maxSize.SetText("1 MiB");
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"tex\\wide.ppm", "snd\\boom.wav"}));
    // A size box that holds no size is no bound, and the status bar says so.
    form.maxSize.SetText("lots");
    EXPECT_EQ(form.list.Count(), 3u);
    EXPECT_EQ(form.statusBar.PanelText(4), "A size box holds no size: type bytes, or a number with K, M or G");
    form.maxSize.SetText("");
    form.minSize.SetText("");
    EXPECT_EQ(form.statusBar.PanelText(4), "");

    Choose(form.stateFilter, "Unknown");
    char fallback[24];
    std::snprintf(fallback, sizeof(fallback), "__Unknown\\%08X", brv_hash("nameless"));
    EXPECT_EQ(Shown(form), std::vector<std::string>{fallback});
    // Removed: shown only once the change is made, the filter kept.
    Choose(form.stateFilter, "Removed");
    EXPECT_EQ(form.list.Count(), 0u);
    Choose(form.stateFilter, "Any state");
    form.list.SelectOnly(3);
    form.list.SetFocus();
    form.menu.remove.Click();
    Choose(form.stateFilter, "Removed");
    EXPECT_EQ(Shown(form), std::vector<std::string>{"big.bin"});

    // Going to an entry the filters hide lets go of them.
    form.hashName.SetText("tex\\small.ppm");
    form.GoToHash();
    EXPECT_EQ(form.stateFilter.Chosen(), 0u);
    EXPECT_EQ(form.list.CellText(form.list.FocusedRow(), 0), "tex\\small.ppm");
}

TEST_F(ExplorerList, SizesShowInKiBAndMiBWithTheExactBytesInTheTipAndSortByBytes)
{
    ExplorerForm form(Names(), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    UpdateWindow(form.list.Handle());
    EXPECT_EQ(form.list.CellText(0, kSizeColumn), "23 bytes");
    EXPECT_EQ(form.list.CellText(1, kSizeColumn), "17.6 KiB");
    EXPECT_EQ(form.list.CellText(3, kSizeColumn), "3.0 MiB");

    // The tip of the cell under the mouse, asked for as the tooltip asks.
    RECT cell{};
    cell.top = kSizeColumn;
    cell.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(form.list.Handle(), LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell)));
    POINT place{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    EXPECT_EQ(form.Entries().Tips().TextAt(place), "18014 bytes");
    // The mouse moves there, the tooltip asks.
    SendMessageA(form.list.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(place.x, place.y));
    NMTTDISPINFOA ask{};
    ask.hdr.hwndFrom = form.Entries().Tips().Tooltip();
    ask.hdr.code = TTN_GETDISPINFOA;
    SendMessageA(form.list.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ask));
    ASSERT_NE(ask.lpszText, nullptr);
    EXPECT_STREQ(ask.lpszText, "18014 bytes");
    // No tip over the other columns.
    cell.top = kNameColumn;
    cell.left = LVIR_LABEL;
    SendMessageA(form.list.Handle(), LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
    EXPECT_EQ(form.Entries().Tips().TextAt({(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}), "");

    // Sorted by bytes, not by the text: 3 MiB after 17.6 KiB.
    form.list.OnColumnClick(kSizeColumn);
    std::vector<std::string> sizes;
    for (std::size_t row = 0; row < form.list.Count(); ++row)
        sizes.push_back(form.list.CellText(row, kSizeColumn));
    EXPECT_EQ(sizes, (std::vector<std::string>{"1 byte", "4 bytes", "23 bytes", "2.9 KiB", "17.6 KiB", "3.0 MiB"}));
}

TEST_F(ExplorerList, ExportListWritesTheRowsShownAsListFormatCsv)
{
    ExplorerForm form(Names(), {}, Settings());
    Open(form, dir / "a.xpac");
    form.search.SetText(".");
    form.list.OnColumnClick(kNameColumn);
    std::string offered;
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog& dialog) {
        offered = dialog.fileName;
        return std::optional<std::string>(dir / "shown.csv");
    });
    form.menu.exportList.Click();
    EXPECT_EQ(offered, dir / "a.csv");
    const auto line = [&](std::size_t index, const char* name, const char* type) {
        const explorer::Entry& entry = form.Model().At(index);
        char text[160];
        std::snprintf(text, sizeof(text), "%08X,%s,%u,%u,true,false,%s,listed,\n", entry.hash, name, entry.offset, entry.size,
                      type);
        return std::string(text);
    };
    EXPECT_EQ(test::ReadFile(dir / "shown.csv"), "hash,name,offset,size,known,refused,type,grade,rivals\n" + line(3, "big.bin", "data") +
                                                     line(4, "\"odd,name.txt\"", "text") + line(2, "snd\\boom.wav", "wav") +
                                                     line(0, "tex\\small.ppm", "ppm") + line(1, "tex\\wide.ppm", "ppm"));
    EXPECT_EQ(form.statusBar.PanelText(4), "Exported 5 rows to shown.csv");
}

// Read by the timer while the properties box is open, then closed.
std::vector<std::string> propertiesSeen;

void CALLBACK ReadPropertiesAndClose(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND box = FindWindowA("TpProperties", nullptr);
    if (box == nullptr)
        return;
    KillTimer(nullptr, timer);
    auto* dialog = dynamic_cast<PropertiesDialog*>(toolkit::TWindow::FromHandle(box));
    if (dialog == nullptr)
        return;
    for (std::size_t row = 0; row < dialog->fields.RowCount(); ++row)
        propertiesSeen.push_back(dialog->fields.Cell(row, 0) + "=" + dialog->fields.Cell(row, 1));
    dialog->Close();
}

TEST_F(ExplorerList, AltEnterShowsEveryFieldOfTheFocusedEntry)
{
    ExplorerForm form(Names(), {}, Settings());
    form.Show();
    Open(form, dir / "a.xpac");
    // Nothing focused: a beep.
    form.menu.properties.Click();
    EXPECT_EQ(beeps, 1);
    form.list.SelectOnly(2);
    form.list.SetFocus();
    propertiesSeen.clear();
    SetTimer(nullptr, 0, 20, ReadPropertiesAndClose);
    MSG key{form.list.Handle(), WM_SYSKEYDOWN, VK_RETURN, 0x20000000, 0, {}};
    EXPECT_TRUE(toolkit::TForm::PreTranslate(key));
    char hash[20];
    std::snprintf(hash, sizeof(hash), "Hash=%08X", brv_hash("snd\\boom.wav"));
    ASSERT_EQ(propertiesSeen.size(), 9u);
    EXPECT_EQ(propertiesSeen[0], "Name=snd\\boom.wav");
    EXPECT_EQ(propertiesSeen[2], hash);
    EXPECT_EQ(propertiesSeen[5], "Size=3016 bytes (2.9 KiB)");
    EXPECT_EQ(propertiesSeen[6], "Type=wav");
    EXPECT_EQ(propertiesSeen[8], "Pending change=none");
}

TEST_F(ExplorerList, ThumbnailsShowThePicturesInViewAndChooseTheirRows)
{
    // Enough pictures that most lie out of view.
    test::ArchiveBuilder archive;
    std::string names;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "pic\\" + std::to_string(1000 + i) + ".ppm";
        archive.Add(name, Ppm(40 + i % 7, 30));
        names += name + "\n";
    }
    archive.Add("pic\\zz.txt", "not a picture");
    test::WriteFile(dir / "pics.xpac", archive.Bytes());
    ExplorerForm form(List(names), {}, Settings());
    form.Show();
    Open(form, dir / "pics.xpac");
    const std::size_t threads = ThreadsOfThisProcess();
    form.menu.thumbnails.Click();
    EXPECT_FALSE(form.list.Visible());
    EXPECT_TRUE(form.thumbnails.Visible());
    EXPECT_EQ(form.thumbnails.Count(), 401u);
    const auto [first, last] = form.thumbnails.InView();
    EXPECT_EQ(first, 0u);
    EXPECT_GT(last, 4u);
    EXPECT_LT(last, 200u);
    EXPECT_GT(form.Thumbnails().Waiting(), 0u);
    for (int i = 0; i < 500 && form.Thumbnails().Waiting() > 0; ++i) {
        Application.ProcessMessages();
        Sleep(10);
    }
    EXPECT_EQ(form.Thumbnails().Waiting(), 0u);
    // Made on the maker's few threads, none started per picture.
    EXPECT_LE(ThreadsOfThisProcess(), threads + 1);
    SIZE size{};
    ASSERT_NE(form.thumbnails.Picture(0, size), nullptr);
    EXPECT_EQ(size.cx, 40);
    // Out of view: not made.
    EXPECT_EQ(form.thumbnails.Picture(399, size), nullptr);
    EXPECT_EQ(form.thumbnails.Placeholder(400), "text");

    // The last page: its pictures are made, the first ones' no longer asked.
    SendMessageA(form.thumbnails.Handle(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(form.list.SelectedRows(), std::vector<std::size_t>{400});
    EXPECT_GT(form.Thumbnails().Waiting(), 0u);
    for (int i = 0; i < 500 && form.Thumbnails().Waiting() > 0; ++i) {
        Application.ProcessMessages();
        Sleep(10);
    }
    ASSERT_NE(form.thumbnails.Picture(399, size), nullptr);
    // Choosing a cell selects its row: the preview and the commands take it.
    form.thumbnails.SetFocus();
    SendMessageA(form.thumbnails.Handle(), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(form.list.SelectedRows(), std::vector<std::size_t>{399});
    EXPECT_EQ(form.ChosenEntries(), std::vector<std::uint32_t>{399});
    // The list's keys work on the chosen cell: Delete removes its entry.
    MSG del{form.thumbnails.Handle(), WM_KEYDOWN, VK_DELETE, 0, 0, {}};
    EXPECT_TRUE(toolkit::TForm::PreTranslate(del));
    EXPECT_EQ(form.list.CellText(399, 5), "removed");

    // A filter shows in the grid too.
    Choose(form.typeFilter, "text");
    EXPECT_EQ(form.thumbnails.Count(), 1u);
    form.menu.details.Click();
    EXPECT_TRUE(form.list.Visible());
    EXPECT_FALSE(form.thumbnails.Visible());
}

}  // namespace

// The rows the list says are selected are the control's, however they came
// to be so (all at once, one by one, a new count), and asking for many is
// quick: Extract Selected of every row asks for all of them.
TEST_F(ExplorerList, TheSelectedRowsAreTheControlsEveryWayTheyChange)
{
    constexpr int kRows = 4000;
    test::ArchiveBuilder many;
    std::string list;
    for (int i = 0; i < kRows; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".bin";
        many.Add(name, "x");
        list += name + "\n";
    }
    test::WriteFile(dir / "many.xpac", many.Bytes());
    ExplorerForm form(List(list), {}, Settings());
    Open(form, dir / "many.xpac");
    ASSERT_EQ(form.list.Count(), std::size_t{kRows});
    const auto controls = [&] {
        std::vector<std::size_t> rows;
        for (std::size_t row = 0; row < form.list.Count(); ++row)
            if ((SendMessageA(form.list.Handle(), LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0)
                rows.push_back(row);
        return rows;
    };
    const auto setRow = [&](std::size_t row, bool selected) {
        LVITEMA item{};
        item.stateMask = LVIS_SELECTED;
        item.state = selected ? LVIS_SELECTED : 0;
        SendMessageA(form.list.Handle(), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    };

    form.list.SelectAll();
    EXPECT_EQ(form.list.SelectedRows().size(), std::size_t{kRows});
    EXPECT_EQ(form.ChosenEntries().size(), std::size_t{kRows});
    for (std::size_t row = 0; row < kRows; row += 7)
        setRow(row, false);
    EXPECT_EQ(form.list.SelectedRows(), controls());
    // Deselected all at once, as a click on one row does, then picked.
    form.list.SelectOnly(12);
    EXPECT_EQ(form.list.SelectedRows(), (std::vector<std::size_t>{12}));
    form.list.SelectRows({40, 3999, 7});
    setRow(3999, false);
    EXPECT_EQ(form.list.SelectedRows(), controls());
    EXPECT_EQ(form.list.SelectedRows(), (std::vector<std::size_t>{7, 12, 40}));
    // A new search gives the rows anew, none selected.
    form.search.SetText("f1");
    Pump();
    EXPECT_TRUE(form.list.SelectedRows().empty());
    form.list.SelectAll();
    EXPECT_EQ(form.list.SelectedRows(), controls());
    EXPECT_EQ(form.list.SelectedRows().size(), form.list.Count());
    // A change to every row that tells nothing of the selection (the focus
    // taken from all): the rows are still the control's, asked again.
    LVITEMA unfocused{};
    unfocused.stateMask = LVIS_FOCUSED;
    SendMessageA(form.list.Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&unfocused));
    EXPECT_EQ(form.list.SelectedRows(), controls());
    setRow(0, false);
    EXPECT_EQ(form.list.SelectedRows(), controls());
}
