// The explorer and the names' evidence: the Grade column, the Name Evidence
// box's text, Confirm Name and Drop Guess through the Edit menu, and what
// Find Names' Accept records.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "entry_list.h"
#include "explorer_form.h"
#include "explorer_window.h"
#include "find_names_dialog.h"
#include "test_support.h"
#include "xpac/hash_text.h"
#include "xpac/system_files.h"

namespace {

using explorer_test::ExplorerWindow;
using explorer_test::Open;
using explorer_test::Pump;
using explorer_test::Settle;

std::string Hex(const std::string& name) { return brv::FormatHash(brv_hash(name.c_str())); }

// A list whose evidence says: a.wav guessed by a run, b.wav found in an
// archive, c.wav accepted by a person; "xGAy" and "x\xC4By" share a hash.
class EvidenceWindow : public ExplorerWindow {
protected:
    void SetUp() override
    {
        ExplorerWindow::SetUp();
        test::WriteFile(dir / "game.xpac", test::ArchiveBuilder()
                                               .Add("sfx\\a.wav", "RIFF")
                                               .Add("sfx\\b.wav", "RIFF")
                                               .Add("sfx\\c.wav", "RIFF")
                                               .Add("xGAy", "x")
                                               .Add("d.wav", "RIFF")
                                               .Bytes());
        List("sfx\\a.wav\r\nsfx\\b.wav\r\nsfx\\c.wav\r\nxGAy\r\nx\xC4" "By\r\n");
        test::WriteFile(dir / "names.list.evidence",
                        "xpac names evidence 1\n" + Hex("sfx\\a.wav") +
                            "\tguessed\t2024-05-01T10:00:00Z\t-\trun=r1 strategy=numbers tier=0 precision=0.999000\t"
                            "sfx\\a.wav\n" +
                            Hex("sfx\\b.wav") + "\tfound\t2024-05-01T10:00:00Z\t/g/game.xpac\t-\tsfx\\b.wav\n" +
                            Hex("sfx\\c.wav") + "\taccepted\t2024-05-01T10:00:00Z\t-\t-\tsfx\\c.wav\n");
    }

    // The row that shows the entry of this name, or the list's count.
    static std::size_t RowOf(ExplorerForm& form, const std::string& name)
    {
        for (std::size_t row = 0; row < form.list.Count(); ++row)
            if (form.list.CellText(row, kNameColumn) == name)
                return row;
        return form.list.Count();
    }

    static std::string GradeOf(ExplorerForm& form, const std::string& name)
    {
        const std::size_t row = RowOf(form, name);
        return row < form.list.Count() ? form.list.CellText(row, kGradeColumn) : "(no row)";
    }

    static void Choose(ExplorerForm& form, const std::string& name)
    {
        const std::size_t row = RowOf(form, name);
        ASSERT_LT(row, form.list.Count()) << name;
        form.list.SelectOnly(row);
        Pump();
    }
};

TEST_F(EvidenceWindow, TheGradeColumnTellsGuessesApartAndCountsRivals)
{
    ExplorerForm form(dir / "names.list", {}, Settings());
    Open(form, dir / "game.xpac");
    EXPECT_EQ(GradeOf(form, "sfx\\a.wav"), "? guessed");
    EXPECT_EQ(GradeOf(form, "sfx\\b.wav"), "found");
    EXPECT_EQ(GradeOf(form, "sfx\\c.wav"), "confirmed");
    EXPECT_EQ(GradeOf(form, "xGAy"), "listed, 1 rival");
    EXPECT_EQ(GradeOf(form, "__Unknown\\" + Hex("d.wav")), "");
    // Its header sorts by it: the unnamed entry first, then the guesses.
    form.list.OnColumnClick(kGradeColumn);
    ASSERT_EQ(form.list.Count(), 5u);
    EXPECT_EQ(form.list.CellText(0, kGradeColumn), "");
    EXPECT_EQ(form.list.CellText(1, kGradeColumn), "? guessed");
    EXPECT_EQ(form.list.CellText(4, kGradeColumn), "listed, 1 rival");
}

TEST_F(EvidenceWindow, TheNameEvidenceBoxShowsEveryPieceAndTheRivals)
{
    ExplorerForm form(dir / "names.list", {}, Settings());
    Open(form, dir / "game.xpac");
    const explorer::ArchiveModel& model = form.Model();
    const std::string guessed = form.Evidence().Details(model, static_cast<std::uint32_t>(model.Find(brv_hash("sfx\\a.wav"))));
    EXPECT_NE(guessed.find("Grade: guessed"), std::string::npos) << guessed;
    EXPECT_NE(guessed.find("guessed  2024-05-01T10:00:00Z  run=r1 strategy=numbers tier=0 precision=0.999000"),
              std::string::npos)
        << guessed;
    const std::string rival = form.Evidence().Details(model, static_cast<std::uint32_t>(model.Find(brv_hash("xGAy"))));
    EXPECT_NE(rival.find("Rivals (other names of this hash in the lists; the first line wins):\r\n  x\xC4" "By  (listed)"),
              std::string::npos)
        << rival;
    EXPECT_NE(rival.find("none: the name came in with its list"), std::string::npos) << rival;
}

// Edit > Confirm Name and Drop Guess write beside the list as xpac names
// does, and the window shows the lists read again.
TEST_F(EvidenceWindow, ConfirmNameAndDropGuessChangeTheListAndTheWindowShowsIt)
{
    ExplorerForm form(dir / "names.list", {}, Settings());
    Open(form, dir / "game.xpac");

    Choose(form, "xGAy");
    form.menu.confirmName.Click();
    Settle(form);
    EXPECT_EQ(GradeOf(form, "xGAy"), "confirmed, 1 rival");
    EXPECT_NE(test::ReadFile(dir / "names.list.evidence").find("\taccepted\t"), std::string::npos);

    // No guess to drop: a beep, nothing written.
    const std::string evidence = test::ReadFile(dir / "names.list.evidence");
    Choose(form, "sfx\\b.wav");
    const int beeps = this->beeps;
    form.menu.dropGuess.Click();
    EXPECT_EQ(this->beeps, beeps + 1);
    EXPECT_EQ(test::ReadFile(dir / "names.list.evidence"), evidence);

    // A guess nothing else brought in goes, and its name with it.
    Choose(form, "sfx\\a.wav");
    form.menu.dropGuess.Click();
    Settle(form);
    EXPECT_EQ(test::ReadFile(dir / "names.list"), "sfx\\b.wav\r\nsfx\\c.wav\r\nxGAy\r\nx\xC4" "By\r\n");
    EXPECT_EQ(RowOf(form, "sfx\\a.wav"), form.list.Count());
    EXPECT_EQ(GradeOf(form, "__Unknown\\" + Hex("sfx\\a.wav")), "");
}

// A damaged evidence file is told in a box and its names show as listed;
// the list still names every entry.
TEST_F(EvidenceWindow, ADamagedEvidenceFileIsToldAndItsNamesShowAsListed)
{
    test::WriteFile(dir / "names.list.evidence", "xpac names evidence 1\nbroken\n");
    ExplorerForm form(dir / "names.list", {}, Settings());
    Open(form, dir / "game.xpac");
    EXPECT_EQ(form.Model().NamedCount(), 4u);
    EXPECT_EQ(GradeOf(form, "sfx\\a.wav"), "listed");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot read the evidence \"" + brv::FullPath(dir / "names.list.evidence") +
                            "\", line 2: it needs six fields separated by tabs: hash, kind, time, source, detail, name. "
                            "The names of its list show as listed.");
}

// Accept All Accepted records each name as the search's guess; Accept
// Selected, a person's pick, as accepted too.
TEST_F(ExplorerWindow, FindNamesRecordsTheEvidenceOfWhatItAdds)
{
    test::ArchiveBuilder builder;
    std::string list;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "sfx\\hit_" + std::to_string(i) + ".wav";
        builder.Add(name, "RIFF\x24\0\0\0WAVEfmt ");
        if (i % 3 == 0)
            list += name + "\n";
    }
    test::WriteFile(dir / "sfx.xpac", builder.Bytes());
    ExplorerForm form(List(list), {}, Settings());
    Open(form, dir / "sfx.xpac");
    FindNamesDialog dialog(form.Handle(), {{dir / "names.list"}, {}, {}, {}, {dir / "sfx.xpac"}}, dir / "names.list");
    dialog.Start();
    for (int i = 0; i < 600 && dialog.Searching(); ++i)
        Pump();
    ASSERT_FALSE(dialog.Searching());
    ASSERT_GT(dialog.list.Count(), 1u);
    dialog.list.SelectOnly(0);
    const std::string picked = dialog.list.CellText(0, 1);
    dialog.acceptSelected.Click();
    dialog.acceptAll.Click();
    const std::string evidence = test::ReadFile(dir / "names.list.evidence");
    EXPECT_NE(evidence.find("\taccepted\t"), std::string::npos);
    EXPECT_NE(evidence.find("\tguessed\t"), std::string::npos);
    // The picked name: its guess and a person's word, one line each.
    const std::string pickedLine = "\t" + picked + "\n";
    const std::size_t first = evidence.find(pickedLine);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(evidence.find(pickedLine, first + 1), std::string::npos);
    Settle(form);
}

}  // namespace
