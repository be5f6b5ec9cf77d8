// The explorer's Mods menu: the pending changes saved as a mod package, mods
// checked and applied from the check's list, an applied mod reverted, and
// the Mod column; each through the engine's calls, checked with the engine.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "entry_list.h"
#include "explorer_texts.h"
#include "explorer_window.h"
#include "mod_dialogs.h"
#include "xpac/archive_reader.h"
#include "xpac/entry_name.h"
#include "xpac/mod_package.h"

namespace {

using namespace explorer_test;

// Drives a real ExplorerForm against a three-entry game.xpac that the fixture writes afresh for
// each test. File dialogs are replaced by a TOpenDialog hook, message boxes are collected in
// boxes, and a modal dialog is filled in by an Answering object that must exist before the click
// that opens it. Commands that start a job return while it runs, so Settle has to come before any
// check of the outcome. Results are then read from two sides: the bytes on disk through Cat and
// the engine, and the list's cells through RowOf and ModColumn.
std::string Native(const std::string& path) { return std::filesystem::path(path).make_preferred().string(); }

// Finds the entry by the hash of its name, so no name list is needed, and cuts its bytes from the
// raw file by offset and size, without decoding them. "(none)" tells a missing entry from an empty
// one, which gives an empty string.
std::string Cat(const std::string& archive, const std::string& name)
{
    const auto layout = brv::ArchiveReader(archive).ReadTable(brv::TableUse::Rewriting);
    const std::string bytes = test::ReadFile(archive);
    for (const brv::XpacEntry& entry : layout->entries)
        if (entry.nameHash == brv::StoredHash(name))
            return bytes.substr(entry.dataOffset, entry.dataSize);
    return "(none)";
}

// Searches the list anew on each call, because a reload or a sort moves rows. ADD_FAILURE doesn't
// stop the test: a missing name is recorded and the caller goes on with row 0.
std::size_t RowOf(ExplorerForm& form, const std::string& name)
{
    for (std::size_t row = 0; row < form.list.Count(); ++row)
        if (form.list.CellText(row, kNameColumn) == name)
            return row;
    ADD_FAILURE() << name << " is not in the list";
    return 0;
}

std::size_t SelectRow(ExplorerForm& form, const std::string& name)
{
    const std::size_t row = RowOf(form, name);
    form.list.SelectOnly(row);
    form.list.SetFocus();
    return row;
}

std::string ModColumn(ExplorerForm& form, const std::string& name)
{
    return form.list.CellText(RowOf(form, name), kModColumn);
}

// Answers the next modal window of this class once it is up, as the user
// would: the answer fills it in and presses its buttons.
class Answering {
public:
    // Template arguments of a constructor can't be written out, and Dialog can't be deduced from a
    // bare lambda. Callers therefore wrap theirs in std::function<void(SomeDialog&)>.
    template <typename Dialog>
    Answering(const char* className, std::function<void(Dialog&)> answer)
        : className_(className),
          answer_([answer = std::move(answer)](toolkit::TWindow& window) {
              // The window was found by its class name alone, so its type is checked here before
              // the typed answer touches any fields.
              auto* dialog = dynamic_cast<Dialog*>(&window);
              ASSERT_NE(dialog, nullptr);
              answer(*dialog);
          })
    {
        // Set before the timer starts, since Tick has no other way to reach the object. A newer
        // Answering takes over from an older one, so the older must have done its work by then.
        current_ = this;
        // With no window given, SetTimer ignores the id 0 and returns a new one, which KillTimer
        // needs. The ticks arrive through this thread's message loop, so a modal dialog's own loop
        // delivers them while the click that opened it is still blocked.
        timer_ = SetTimer(nullptr, 0, 20, &Answering::Tick);
    }
    // Ends the ticks before the locals captured by the answer go away, provided they are declared
    // ahead of this object.
    ~Answering()
    {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    // A copy would kill the same timer a second time and clear current_ under the original.
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

    bool Answered() const { return answered_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        // A timer callback gets no pointer of the caller's, hence the static.
        Answering* self = current_;
        if (self == nullptr || self->answered_)
            return;
        // Polls until the window exists and is visible; a tick that comes too early just returns
        // and the next one, 20 ms later, tries again.
        const HWND window = FindWindowA(self->className_, nullptr);
        if (window == nullptr || !IsWindowVisible(window))
            return;
        // Relies on the toolkit keeping the TWindow pointer in the window's user data; it may
        // still be null while the window is being set up.
        auto* form = reinterpret_cast<toolkit::TWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (form == nullptr)
            return;
        // Set before the answer runs: its clicks may pump messages, and a further tick would
        // otherwise answer the same dialog again.
        self->answered_ = true;
        self->answer_(*form);
    }

    static inline Answering* current_ = nullptr;
    const char* className_;
    std::function<void(toolkit::TWindow&)> answer_;
    UINT_PTR timer_ = 0;
    bool answered_ = false;
};

// Copies the cells out while the dialog is open, so that they can be compared after it has closed.
std::vector<std::vector<std::string>> Rows(const toolkit::TVirtualList& list, int columns)
{
    std::vector<std::vector<std::string>> rows;
    for (std::size_t row = 0; row < list.Count(); ++row) {
        rows.emplace_back();
        for (int column = 0; column < columns; ++column)
            rows.back().push_back(list.CellText(row, column));
    }
    return rows;
}

class ExplorerMods : public ExplorerWindow {
protected:
    void SetUp() override
    {
        ExplorerWindow::SetUp();
        test::WriteFile(dir / "game.xpac",
                        test::ArchiveBuilder().Add("a.txt", "aaaa").Add("b.txt", "bbbb").Add("x\\one.txt", "1").Bytes());
        // Kept to prove, byte for byte, that saving a mod leaves the archive alone.
        original = test::ReadFile(dir / "game.xpac");
        // c.txt is named although the archive lacks it, so the list can show it by name once a
        // test or a mod adds it.
        names = List("a.txt\nb.txt\nc.txt\nx\\one.txt\n");
    }

    // A package made as `xpac mod make` makes it, of a folder's files.
    void MakeMod(const std::string& name, const std::map<std::string, std::string>& files,
                 std::vector<std::string> removals = {})
    {
        // The key is the path below the mod's folder and becomes the entry's name, as in
        // "One/a.txt" for a.txt of the mod One.
        for (const auto& [file, bytes] : files)
            test::WriteFile(dir / (name + "/" + file), bytes);
        brv::MakeModOptions options;
        options.info.name = name;
        options.removals = std::move(removals);
        // The package is made against game.xpac as it is at this moment, so the order of this call
        // and any rewrite of the archive decides whether its entries apply or are stale.
        brv::MakeModFromFolder(dir / "game.xpac", dir / name, dir / (name + ".xmod"), options);
    }

    // Sends the message Windows sends before a popup opens, which lets the form update its items
    // without showing a menu. Call it again after a change of state, before asking IsEnabled.
    void OpenMenu(ExplorerForm& form, int menu)
    {
        SendMessageA(form.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(form.menu.bar.Handle(), menu)),
                     0);
    }

    std::string original;
    std::string names;
};

// Position in the menu bar, counted from 0 as GetSubMenu does.
constexpr int kModsMenu = 3;

TEST_F(ExplorerMods, SaveChangesAsModWritesThePendingChangesIntoAPackageAndLeavesThemPending)
{
    test::WriteFile(dir / "pick/one.txt", "one by me");
    test::WriteFile(dir / "pick/c.txt", "sea");
    ExplorerForm form(names, {}, Settings());
    form.Show();
    Open(form, dir / "game.xpac");
    // Nothing is pending and no mod is applied yet, so Apply alone is enabled.
    OpenMenu(form, kModsMenu);
    EXPECT_FALSE(form.menu.bar.IsEnabled(form.menu.saveAsMod));
    EXPECT_TRUE(form.menu.bar.IsEnabled(form.menu.applyMod));
    EXPECT_FALSE(form.menu.bar.IsEnabled(form.menu.appliedMods));

    std::string picked = Native(dir / "pick/one.txt");
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog&) { return std::optional<std::string>(picked); });
    SelectRow(form, "x\\one.txt");
    form.menu.replace.Click();
    // Given as a disk path and an entry name, so this step needs no file dialog.
    form.AddFiles({{Native(dir / "pick/c.txt"), "c.txt"}});
    SelectRow(form, "b.txt");
    form.menu.remove.Click();
    OpenMenu(form, kModsMenu);
    EXPECT_TRUE(form.menu.bar.IsEnabled(form.menu.saveAsMod));

    // The package's file, then its name and the rest.
    std::string offered;
    // Replaces the hook that served Replace; from here on the dialog asks for the package to
    // write.
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog& dialog) {
        offered = dialog.fileName;
        return std::optional<std::string>(Native(dir / "mine.xmod"));
    });
    std::string offeredName;
    Answering info("TpModInfo", std::function<void(ModInfoDialog&)>([&](ModInfoDialog& dialog) {
                       offeredName = dialog.name.Text();
                       dialog.name.SetText("Mine");
                       dialog.version.SetText("1.0");
                       dialog.author.SetText("me");
                       dialog.description.SetText("one and sea");
                       dialog.ok.Click();
                   }));
    form.menu.saveAsMod.Click();
    // The click returns after the dialog has closed but with the job still running, so the package
    // can't be read before Settle.
    EXPECT_EQ(form.Running(), Job::MakingMod);
    Settle(form);
    EXPECT_TRUE(info.Answered());
    EXPECT_EQ(offered, Native(dir / "game.xmod"));
    // The suggested name comes from the file picked, mine.xmod, and not from the offered
    // game.xmod.
    EXPECT_EQ(offeredName, "mine");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(),
              "Saved the mod \"Mine\" in \"" + Native(dir / "mine.xmod") + "\": 1 replaced, 1 added, 1 removed.");

    // The engine reads the package as one xpac made.
    const brv::ModManifest manifest = brv::ReadModManifest(dir / "mine.xmod");
    EXPECT_EQ(manifest.info.name, "Mine");
    EXPECT_EQ(manifest.info.version, "1.0");
    EXPECT_EQ(manifest.info.author, "me");
    EXPECT_EQ(manifest.info.description, "one and sea");
    EXPECT_EQ(manifest.targetFile, "game.xpac");
    // Keyed by name, so the comparison doesn't depend on the order of entries in the manifest.
    std::map<std::string, brv::ModAction> actions;
    for (const brv::ModEntry& entry : manifest.entries)
        actions[entry.name] = entry.action;
    const std::map<std::string, brv::ModAction> expected = {
        {"x\\one.txt", brv::ModAction::Replace}, {"c.txt", brv::ModAction::Add}, {"b.txt", brv::ModAction::Remove}};
    EXPECT_EQ(actions, expected);
    const auto checks = brv::CheckMods(dir / "game.xpac", {dir / "mine.xmod"});
    for (const brv::EntryCheck& check : checks)
        EXPECT_EQ(check.state, brv::EntryState::Applies) << check.entry.name;
    // The archive and the changes stay as they were.
    EXPECT_EQ(test::ReadFile(dir / "game.xpac"), original);
    EXPECT_EQ(form.Changes().All().size(), 3u);
    EXPECT_EQ(form.Caption(), "Brevanta 3 XPAC Explorer - [game.xpac*]");
}

TEST_F(ExplorerMods, TwoConflictingModsShowTheConflictBeforeApplyAndOneIsRevertedAgain)
{
    // Both packages are made from the same untouched archive and both replace a.txt, which gives
    // the one conflict; c.txt and b.txt belong to one mod each.
    MakeMod("One", {{"a.txt", "a by one"}, {"c.txt", "sea"}});
    MakeMod("Two", {{"a.txt", "a by two"}}, {"b.txt"});
    ExplorerForm form(names, {}, Settings());
    form.Show();
    Open(form, dir / "game.xpac");
    EXPECT_EQ(ModColumn(form, "a.txt"), "");

    // With changes pending Apply asks first: Cancel leaves everything.
    SelectRow(form, "x\\one.txt");
    form.menu.remove.Click();
    int chosen = 0;
    toolkit::TOpenDialog::SetHook([&](const toolkit::TOpenDialog& dialog) {
        ++chosen;
        EXPECT_NE(dialog.options & OFN_ALLOWMULTISELECT, 0u);
        return std::optional<std::string>(Native(dir / "One.xmod") + "\n" + Native(dir / "Two.xmod") + "\n");
    });
    answer = IDCANCEL;
    form.menu.applyMod.Click();
    EXPECT_EQ(boxes.back(), "Save the changes to \"game.xpac\"?");
    // Zero shows that the question comes before the file dialog, so Cancel never reaches the
    // choice of packages.
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(form.Changes().Empty());

    // Don't Save: the packages, then the check's list, as xpac mod check gives it.
    answer = IDNO;
    std::vector<std::vector<std::string>> listed;
    std::string tally;
    Answering check("TpModCheck", std::function<void(ModCheckDialog&)>([&](ModCheckDialog& dialog) {
                        listed = Rows(dialog.list, 3);
                        tally = dialog.summary.Text();
                        dialog.apply.Click();
                    }));
    form.menu.applyMod.Click();
    EXPECT_EQ(chosen, 1);
    Settle(form);
    EXPECT_TRUE(check.Answered());
    const std::vector<std::vector<std::string>> expected = {{"a.txt", "applies", "One"},
                                                            {"c.txt", "applies", "One"},
                                                            {"a.txt", "conflict (over One)", "Two"},
                                                            {"b.txt", "applies", "Two"}};
    EXPECT_EQ(listed, expected);
    // Counts rows, not distinct entries: a.txt is listed once for each mod, so 3 applies and 1
    // conflict make the four rows above.
    EXPECT_EQ(tally, "3 applies, 0 already applied, 1 conflict, 0 mergeable, 0 stale, 0 missing");
    EXPECT_TRUE(form.Changes().Empty());
    // Applied in the order chosen, the later winning; the window reads the
    // archive again and names the mod each entry comes from.
    EXPECT_EQ(Cat(dir / "game.xpac", "a.txt"), "a by two");
    EXPECT_EQ(Cat(dir / "game.xpac", "b.txt"), "(none)");
    EXPECT_EQ(Cat(dir / "game.xpac", "c.txt"), "sea");
    EXPECT_EQ(Cat(dir / "game.xpac", "x\\one.txt"), "1");
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(boxes.back().rfind(std::string("\"") + (dir / "game.xpac") + "\": ", 0), 0u) << boxes.back();
    EXPECT_EQ(ModColumn(form, "a.txt"), "Two");
    EXPECT_EQ(ModColumn(form, "c.txt"), "One");
    EXPECT_EQ(ModColumn(form, "x\\one.txt"), "");
    // Sorted by the column, the archive's own entries first.
    form.list.OnColumnClick(kModColumn);
    // Empty cells sort before "One" and "One" before "Two", so the last row is a.txt.
    EXPECT_EQ(form.list.CellText(form.list.Count() - 1, kModColumn), "Two");

    // Applied Mods: in order; Revert of the one chosen.
    OpenMenu(form, kModsMenu);
    EXPECT_TRUE(form.menu.bar.IsEnabled(form.menu.appliedMods));
    std::vector<std::vector<std::string>> applied;
    Answering revert("TpAppliedMods", std::function<void(AppliedModsDialog&)>([&](AppliedModsDialog& dialog) {
                         applied = Rows(dialog.list, 5);
                         // Row 1 is the second mod applied, Two.
                         dialog.list.SelectOnly(1);
                         dialog.revert.Click();
                     }));
    form.menu.appliedMods.Click();
    EXPECT_EQ(form.Running(), Job::RevertingMods);
    Settle(form);
    // The two middle cells are empty because MakeMod sets no more of the info than the name.
    const std::vector<std::vector<std::string>> order = {{"1", "One", "", "", "2"}, {"2", "Two", "", "", "2"}};
    EXPECT_EQ(applied, order);
    // The two are a.txt, which goes back to One's bytes and not to the original "aaaa", and b.txt,
    // which Two had removed.
    EXPECT_EQ(boxes.back(), std::string("\"") + (dir / "game.xpac") + "\": 2 entries written.");
    EXPECT_EQ(Cat(dir / "game.xpac", "a.txt"), "a by one");
    EXPECT_EQ(Cat(dir / "game.xpac", "b.txt"), "bbbb");
    EXPECT_EQ(ModColumn(form, "a.txt"), "One");
    EXPECT_EQ(ModColumn(form, "b.txt"), "");
    EXPECT_EQ(form.Model().Mods().mods.size(), 1u);
}

TEST_F(ExplorerMods, StaleEntriesStopApplyUnlessForced)
{
    // Must come before the archive is rewritten: the package is made while a.txt holds "aaaa", and
    // finding "patched" there later makes it stale.
    MakeMod("Old", {{"a.txt", "a by old"}});
    // The game changed the entry since the mod was made.
    test::WriteFile(dir / "game.xpac",
                    test::ArchiveBuilder().Add("a.txt", "patched").Add("b.txt", "bbbb").Add("x\\one.txt", "1").Bytes());
    ExplorerForm form(names, {}, Settings());
    form.Show();
    Open(form, dir / "game.xpac");
    toolkit::TOpenDialog::SetHook(
        [&](const toolkit::TOpenDialog&) { return std::optional<std::string>(Native(dir / "Old.xmod")); });
    std::vector<std::string> said;
    Answering check("TpModCheck", std::function<void(ModCheckDialog&)>([&](ModCheckDialog& dialog) {
                        EXPECT_EQ(dialog.Cell(0, 1), "stale");
                        // Refused without force, so the dialog stays open and the same answer can
                        // read the summary, tick the box and press Apply again.
                        dialog.apply.Click();
                        said.push_back(dialog.summary.Text());
                        dialog.force.SetChecked(true);
                        dialog.apply.Click();
                    }));
    form.menu.applyMod.Click();
    Settle(form);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], explorer_texts::kStaleRefused);
    // The single beep belongs to the refused Apply; the forced one adds none.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Cat(dir / "game.xpac", "a.txt"), "a by old");
    EXPECT_EQ(ModColumn(form, "a.txt"), "Old");
}

}  // namespace
