// Names with their evidence: each grade reached the way a user reaches it
// (guess, Accept, a check against archives), merge and drop on real files,
// and evidence files that are damaged or hostile.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "names/evidence_store.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/name_base.h"
#include "xpac/name_evidence.h"
#include "xpac/name_grading.h"
#include "xpac/names_append.h"

namespace {

using namespace std::string_literals;
using brv::Evidence;
using brv::EvidenceKind;
using brv::NameGrade;

std::uint32_t Hash(const std::string& name) { return brv_hash(name.c_str()); }

const char* const kHeader = "xpac names evidence 1\n";

// The grade of each name as a program that shows names sees it.
struct Graded {
    explicit Graded(const std::string& list) : base(Loaded(list)), grades(base, {list}) {}
    NameGrade operator()(const std::string& name) const { return grades.GradeOfName(name); }
    static brv::NameBase Loaded(const std::string& list)
    {
        brv::NameBase base;
        base.LoadNameBase(list);
        return base;
    }
    brv::NameBase base;
    brv::NameGrades grades;
};

Evidence Guess(const std::string& run, const std::string& strategy = "numbers", std::uint32_t precision = 999000)
{
    Evidence guess;
    guess.kind = EvidenceKind::Guessed;
    guess.time = 1700000000;
    guess.run = run;
    guess.strategy = strategy;
    guess.tier = 0;
    guess.precision = precision;
    return guess;
}

class Evidenced : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir / name; }
    void Write(const std::string& name, const std::string& bytes) const { test::WriteFile(dir.Path() / name, bytes); }
    std::string Read(const std::string& name) const { return test::ReadFile(dir.Path() / name); }

    test::TempDir dir;
};

TEST_F(Evidenced, AListWithoutEvidenceHasEveryNameListed)
{
    Write("a.list", "a.txt\r\nb.txt\r\n");
    const Graded grade(Path("a.list"));
    EXPECT_FALSE(grade.grades.HasEvidence());
    EXPECT_EQ(grade("a.txt"), NameGrade::Listed);
    EXPECT_EQ(grade.grades.LinesPerGrade()[0], 2u);
}

// Appending records what was appended only: a name the list held keeps
// what it had, so taking the run back cannot take it away.
TEST_F(Evidenced, AppendingRecordsTheEvidenceOfTheNamesWritten)
{
    Write("a.list", "held.txt\r\n");
    const brv::AppendedNames appended = brv::AppendNamesWithEvidence(
        Path("a.list"), {{"HELD.TXT", {Guess("r1")}}, {"new name %.txt", {Guess("r1")}}, {"..\\bad", {Guess("r1")}}});
    EXPECT_EQ(appended.added, 1u);
    EXPECT_EQ(appended.unsafe, 1u);
    const Graded grade(Path("a.list"));
    EXPECT_EQ(grade("held.txt"), NameGrade::Listed);
    EXPECT_EQ(grade("new name %.txt"), NameGrade::Guessed);
    const std::vector<Evidence> recorded = grade.grades.EvidenceOf("NEW NAME %.TXT");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], Guess("r1"));
    EXPECT_EQ(Read("a.list.evidence"), kHeader + brv::FormatHash(Hash("new name %.txt")) +
                                           "\tguessed\t2023-11-14T22:13:20Z\t-\t"
                                           "run=r1 strategy=numbers tier=0 precision=0.999000\tnew name %.txt\n");
}

// A name is every byte of its line but the line end, a tab too; a source
// may hold anything, escaped.
TEST_F(Evidenced, EvidenceKeepsEveryByteOfNameAndSource)
{
    const std::string name = "a\tb %\xE9\x01-";
    Write("a.list", name + "\r\n");
    Evidence evidence = Guess("r1");
    evidence.source = "-";
    Evidence found;
    found.kind = EvidenceKind::Found;
    found.time = 0;
    found.source = "/x\t%\x7F\n\xFF";
    brv::evidence::LineArena arena;
    Write("a.list.evidence", brv::evidence::EvidenceText({&arena.Make(Hash(name), name, evidence),
                                                          &arena.Make(Hash(name), name, found)}));
    const Graded grade(Path("a.list"));
    EXPECT_EQ(grade.grades.EvidenceOf(name), (std::vector<Evidence>{evidence, found}));
    EXPECT_EQ(grade(name), NameGrade::Found);
    EXPECT_EQ(test::MessageOf([&] { arena.Make(Hash("a\nb"), "a\nb", evidence); }),
              "Cannot record evidence: a name holds a line end");
}

// A person's Accept confirms; the search's own verdict only guesses.
TEST_F(Evidenced, AcceptedByAPersonIsConfirmed)
{
    Write("a.list", "");
    Evidence accepted;
    accepted.kind = EvidenceKind::Accepted;
    accepted.run = "r1";
    accepted.source = "C:\\Games\\data%1.xpac";
    brv::AppendNamesWithEvidence(Path("a.list"), {{"picked.txt", {Guess("r1"), accepted}}, {"taken.txt", {Guess("r1")}}});
    const Graded grade(Path("a.list"));
    EXPECT_EQ(grade("picked.txt"), NameGrade::Confirmed);
    EXPECT_EQ(grade("taken.txt"), NameGrade::Guessed);
    EXPECT_EQ(grade.grades.EvidenceOf("picked.txt").at(1).source, "C:\\Games\\data%1.xpac");
}

// The hashes an archive holds make names found; another entry's data that
// spells a name (as it stands, or beside that entry's folder) confirms it;
// an entry spelling its own name, or a name written otherwise, does not.
TEST_F(Evidenced, GradingFindsHashesAndConfirmsWhatOtherEntriesRead)
{
    Write("a.list", "scripts\\main.lua\r\nscripts\\util.lua\r\nsfx\\boom.wav\r\nself.txt\r\nmissing.txt\r\n"
                    "sfx\\other.wav\r\n");
    Write("game.xpac", test::ArchiveBuilder()
                           .Add("scripts\\main.lua", "dofile(\"util.lua\")\nplay(\"/sfx/boom.wav\")\n")
                           .Add("scripts\\util.lua", "return {}\n")
                           .Add("sfx\\boom.wav", "RIFF")
                           .Add("self.txt", "I am self.txt\n")
                           .Add("sfx\\other.wav", "see other.ogg\n")
                           .Bytes());
    const brv::GradeSummary summary = brv::GradeNameList(Path("a.list"), {Path("game.xpac")});
    const Graded grade(Path("a.list"));
    EXPECT_EQ(grade("scripts\\util.lua"), NameGrade::Confirmed);  // beside the referring entry's folder
    EXPECT_EQ(grade("sfx\\boom.wav"), NameGrade::Confirmed);      // as it stands
    EXPECT_EQ(grade("scripts\\main.lua"), NameGrade::Found);
    EXPECT_EQ(grade("self.txt"), NameGrade::Found);
    EXPECT_EQ(grade("sfx\\other.wav"), NameGrade::Found);
    EXPECT_EQ(grade("missing.txt"), NameGrade::Listed);
    EXPECT_EQ(summary.lines, (std::array<std::size_t, brv::kNameGrades>{1, 0, 3, 2}));
    EXPECT_EQ(summary.raised, 5u);
    const std::vector<Evidence> util = grade.grades.EvidenceOf("scripts\\util.lua");
    ASSERT_EQ(util.size(), 2u);
    EXPECT_EQ(util[1].kind, EvidenceKind::Referenced);
    EXPECT_EQ(util[1].entry, Hash("scripts\\main.lua"));
    EXPECT_EQ(util[1].source, brv::platform::FullPath(Path("game.xpac")));
}

// A second check of the same archive speaks for it anew: what it no longer
// holds is taken back; other archives' evidence and a person's stay.
TEST_F(Evidenced, GradingAgainLowersWhatTheArchiveNoLongerBacks)
{
    Write("a.list", "a.txt\r\nb.txt\r\n");
    Write("one.xpac", test::ArchiveBuilder().Add("a.txt", "b.txt").Add("b.txt", "").Bytes());
    Write("two.xpac", test::ArchiveBuilder().Add("b.txt", "").Bytes());
    brv::GradeNameList(Path("a.list"), {Path("one.xpac")});
    brv::GradeNameList(Path("a.list"), {Path("two.xpac")});
    EXPECT_EQ(Graded(Path("a.list"))("b.txt"), NameGrade::Confirmed);
    Write("one.xpac", test::ArchiveBuilder().Add("b.txt", "").Bytes());
    const brv::GradeSummary summary = brv::GradeNameList(Path("a.list"), {Path("one.xpac")});
    const Graded grade(Path("a.list"));
    EXPECT_EQ(grade("a.txt"), NameGrade::Listed);
    EXPECT_EQ(grade("b.txt"), NameGrade::Found);
    EXPECT_EQ(summary.lowered, 2u);
    EXPECT_EQ(grade.grades.EvidenceOf("b.txt").size(), 2u);  // found in each archive
}

// A guess is made for a hash the archive holds: finding the hash there
// again tells nothing, and the name stays a guess, told apart from the
// names the game's data backs. Another archive that holds it makes it found.
TEST_F(Evidenced, AGuessFoundOnlyInTheArchiveItWasMadeForStaysGuessed)
{
    Write("a.list", "held.txt\r\n");
    Write("game.xpac", test::ArchiveBuilder().Add("held.txt", "").Add("guess.txt", "").Bytes());
    Write("other.xpac", test::ArchiveBuilder().Add("guess.txt", "").Bytes());
    Evidence guess = Guess("r1");
    guess.source = brv::platform::FullPath(Path("game.xpac"));
    brv::AppendNamesWithEvidence(Path("a.list"), {{"guess.txt", {guess}}});
    const brv::GradeSummary summary = brv::GradeNameList(Path("a.list"), {Path("game.xpac")});
    EXPECT_EQ(summary.lines, (std::array<std::size_t, brv::kNameGrades>{0, 1, 1, 0}));
    EXPECT_EQ(Graded(Path("a.list"))("guess.txt"), NameGrade::Guessed);
    EXPECT_EQ(Graded(Path("a.list"))("held.txt"), NameGrade::Found);
    brv::GradeNameList(Path("a.list"), {Path("other.xpac")});
    EXPECT_EQ(Graded(Path("a.list"))("guess.txt"), NameGrade::Found);
}

TEST_F(Evidenced, GradingRefusesWhatIsNoArchiveAndWritesNothing)
{
    Write("a.list", "a.txt\r\n");
    Write("no.xpac", "PACX and more");
    EXPECT_EQ(test::MessageOf([&] { brv::GradeNameList(Path("a.list"), {Path("no.xpac")}); }),
              Path("no.xpac") + ": Invalid XPAC archive!");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a.list.evidence"));
}

// The list goes into keeps its bytes (a byte-order mark, mixed line ends, a
// last line without one); the other list's names follow in its line end.
TEST_F(Evidenced, MergeKeepsTheListByteForByteAndAddsWhatItLacks)
{
    const std::string own = "\xEF\xBB\xBF" "a.txt\r\n\r\nb.txt\nA.TXT\rlast.txt";
    Write("own.list", own);
    Write("other.list", "b.txt\nc.txt\nC.TXT\nd.txt");
    const brv::MergeSummary summary = brv::MergeNameLists(Path("own.list"), {Path("other.list")}, Path("out.list"));
    EXPECT_EQ(Read("out.list"), own + "\r\nc.txt\r\nd.txt\r\n");
    EXPECT_EQ(Read("own.list"), own);
    EXPECT_EQ(summary.added, 2u);
    EXPECT_TRUE(summary.rivals.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.list.evidence"));
}

// Two names for one hash: the stronger evidence stands first, a tie keeps
// the first list's, and the other stays as a rival, reported.
TEST_F(Evidenced, MergeNeverReplacesANameSilently)
{
    // "xGAy" and "x\xC4By" share the hash 0BFE24D9.
    Write("own.list", "xGAy\nkeep.txt\n");
    Write("tie.list", "x\xC4" "By\n");
    Write("strong.list", "x\xC4" "By\n");
    Write("strong.list.evidence", std::string(kHeader) + "0BFE24D9\treferenced\t2024-01-01T00:00:00Z\t/g.xpac\t"
                                                          "entry=00000001\tx\xC4" "By\n");

    const brv::MergeSummary tie = brv::MergeNameLists(Path("own.list"), {Path("tie.list")}, Path("tie.out"));
    EXPECT_EQ(Read("tie.out"), "xGAy\nkeep.txt\nx\xC4" "By\n");
    ASSERT_EQ(tie.rivals.size(), 1u);
    EXPECT_EQ(tie.rivals[0].first, "xGAy");
    EXPECT_EQ(tie.rivals[0].rival, "x\xC4" "By");
    EXPECT_FALSE(tie.rivals[0].moved);

    const brv::MergeSummary strong = brv::MergeNameLists(Path("own.list"), {Path("strong.list")}, Path("strong.out"));
    EXPECT_EQ(Read("strong.out"), "x\xC4" "By\nxGAy\nkeep.txt\n");
    ASSERT_EQ(strong.rivals.size(), 1u);
    EXPECT_EQ(strong.rivals[0].first, "x\xC4" "By");
    EXPECT_EQ(strong.rivals[0].firstGrade, NameGrade::Confirmed);
    EXPECT_EQ(strong.rivals[0].rival, "xGAy");
    EXPECT_TRUE(strong.rivals[0].moved);
    const Graded grade(Path("strong.out"));
    EXPECT_EQ(grade.base.ResolveName(0x0BFE24D9), "x\xC4" "By");
    EXPECT_EQ(grade.grades.RivalsOf(0x0BFE24D9), std::vector<std::string_view>{"xGAy"});
}

// The second merge of the same lists, into the list itself, changes no byte.
TEST_F(Evidenced, MergingTwiceChangesNothing)
{
    Write("own.list", "a.txt\r\nxGAy\r\n");
    brv::AppendNamesWithEvidence(Path("own.list"), {{"g.txt", {Guess("r1")}}});
    Write("other.list", "g.txt\nb.txt\nx\xC4" "By\n");
    brv::AppendNamesWithEvidence(Path("other.list"), {{"a.txt", {Guess("r2")}}, {"c.txt", {Guess("r2")}}});
    brv::MergeNameLists(Path("own.list"), {Path("other.list")}, Path("own.list"));
    const std::string list = Read("own.list");
    const std::string evidence = Read("own.list.evidence");
    const brv::MergeSummary again = brv::MergeNameLists(Path("own.list"), {Path("other.list")}, Path("own.list"));
    EXPECT_EQ(Read("own.list"), list);
    EXPECT_EQ(Read("own.list.evidence"), evidence);
    EXPECT_EQ(again.added, 0u);
    EXPECT_EQ(again.joined, 0u);
    EXPECT_EQ(list, "a.txt\r\nxGAy\r\ng.txt\r\nb.txt\r\nx\xC4" "By\r\nc.txt\r\n");
}

// A name one list guessed and another only listed stays when the guess is
// taken back: the merge records the list it came in with.
TEST_F(Evidenced, DropTakesBackARunButNotWhatCameInOtherwise)
{
    Write("own.list", "a.txt\r\n");
    brv::AppendNamesWithEvidence(Path("own.list"), {{"g1.txt", {Guess("r1")}}, {"both.txt", {Guess("r1")}}});
    brv::AppendNamesWithEvidence(Path("own.list"), {{"g2.txt", {Guess("r2")}}, {"G1.TXT", {Guess("r2")}}});
    Write("community.list", "both.txt\n");
    brv::MergeNameLists(Path("own.list"), {Path("community.list")}, Path("own.list"));
    Write("archive.xpac", test::ArchiveBuilder().Add("g1.txt", "").Bytes());
    brv::GradeNameList(Path("own.list"), {Path("archive.xpac")});

    const brv::DropSummary summary = brv::DropGuesses(Path("own.list"), {"r1"});
    EXPECT_EQ(summary.dropped, std::vector<std::string>{"g1.txt"});  // found is no origin
    EXPECT_EQ(summary.kept, 1u);
    EXPECT_EQ(Read("own.list"), "a.txt\r\nboth.txt\r\ng2.txt\r\n");
    const Graded grade(Path("own.list"));
    EXPECT_EQ(grade("both.txt"), NameGrade::Listed);
    EXPECT_EQ(grade.grades.EvidenceOf("both.txt").size(), 1u);

    EXPECT_EQ(brv::DropGuesses(Path("own.list"), {"last"}).dropped, std::vector<std::string>{"g2.txt"});
    EXPECT_EQ(test::MessageOf([&] { brv::DropGuesses(Path("own.list"), {"r1"}); }),
              "No run \"r1\" in the evidence of \"" + Path("own.list.evidence") + "\"");
    EXPECT_TRUE(brv::GuessRuns(Path("own.list")).empty());
}

// What the explorer's Confirm Name and Drop Guess do: a person's word
// confirms a name once; a name's guesses go whatever their run, and the
// name with them unless something else brought it in.
TEST_F(Evidenced, APersonConfirmsANameOrDropsItsGuess)
{
    Write("own.list", "a.txt\r\n");
    brv::AppendNamesWithEvidence(Path("own.list"), {{"g1.txt", {Guess("r1")}}, {"g2.txt", {Guess("r2")}},
                                                    {"g3.txt", {Guess("r1")}}});
    EXPECT_EQ(brv::ConfirmNames(Path("own.list"), {"G1.TXT", "a.txt", "g1.txt", "missing.txt"}), 2u);
    EXPECT_EQ(brv::ConfirmNames(Path("own.list"), {"g1.txt"}), 0u);
    {
        const Graded grade(Path("own.list"));
        EXPECT_EQ(grade("g1.txt"), NameGrade::Confirmed);
        EXPECT_EQ(grade("a.txt"), NameGrade::Confirmed);
        EXPECT_EQ(grade("g2.txt"), NameGrade::Guessed);
    }
    const brv::DropSummary summary = brv::DropGuessedNames(Path("own.list"), {"g1.txt", "G2.txt", "a.txt"});
    EXPECT_EQ(summary.dropped, std::vector<std::string>{"g2.txt"});
    EXPECT_EQ(summary.kept, 1u);
    EXPECT_EQ(Read("own.list"), "a.txt\r\ng1.txt\r\ng3.txt\r\n");
    const Graded grade(Path("own.list"));
    EXPECT_EQ(grade("g1.txt"), NameGrade::Confirmed);
    EXPECT_EQ(grade.grades.EvidenceOf("g1.txt").size(), 1u);
    EXPECT_EQ(grade("g3.txt"), NameGrade::Guessed);
    EXPECT_EQ(brv::GuessRuns(Path("own.list")).size(), 1u);
}

TEST_F(Evidenced, RunsTellWhatEachRunGuessed)
{
    Write("own.list", "");
    brv::AppendNamesWithEvidence(Path("own.list"), {{"a.txt", {Guess("r1", "numbers")}}, {"b.txt", {Guess("r1", "tokens")}}});
    const std::vector<brv::GuessRun> runs = brv::GuessRuns(Path("own.list"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, "r1");
    EXPECT_EQ(runs[0].names, 2u);
    EXPECT_EQ(runs[0].strategies, (std::vector<std::string>{"numbers", "tokens"}));
    EXPECT_EQ(brv::FormatEvidenceTime(runs[0].time), "2023-11-14T22:13:20Z");
}

// A reference that the recovery accepted records the entry that holds it.
TEST_F(Evidenced, AGuessByReferenceRecordsItsEntry)
{
    Write("refs.xpac", test::ArchiveBuilder()
                           .Add("scripts\\main.lua", "dofile(\"scripts/util.lua\")\n")
                           .Add("scripts\\util.lua", "return {}\n")
                           .Bytes());
    const std::vector<std::string_view> known = {"scripts\\main.lua"};
    brv::RecoveryOptions options;
    options.archives = {Path("refs.xpac")};
    const brv::RecoveryResult result = brv::RecoverNames(known, brv::TargetSet({Hash("scripts\\util.lua")}), options);
    ASSERT_EQ(result.accepted, 1u);
    const brv::GuessRunInfo run({Path("refs.xpac")});
    const Evidence guessed = run.Guessed(result.names[0]);
    EXPECT_EQ(guessed.strategy, "references");
    EXPECT_EQ(guessed.entry, Hash("scripts\\main.lua"));
    EXPECT_EQ(guessed.source, brv::platform::FullPath(Path("refs.xpac")));
    EXPECT_EQ(guessed.run, run.Id());
}

// Every damaged or hostile file names its line, and the list still loads.
TEST_F(Evidenced, ADamagedEvidenceFileNamesItsLine)
{
    const std::string good = "E14DDAE0\tlisted\t-\t-\t-\treadme.txt\n";
    const struct {
        std::string text;
        std::size_t line;
        std::string fault;
    } cases[] = {
        {"", 1, "the first line must read \"xpac names evidence 1\""},
        {"xpac names evidence 2\n", 1, "the first line must read \"xpac names evidence 1\""},
        {kHeader + good + "E14DDAE0\tlisted\t-\t-\treadme.txt\n", 3,
         "it needs six fields separated by tabs: hash, kind, time, source, detail, name"},
        {kHeader + std::string("E14DDAE\tlisted\t-\t-\t-\treadme.txt\n"), 2,
         "the hash \"E14DDAE\" is not eight hexadecimal digits"},
        {kHeader + std::string("E14DDAE1\tlisted\t-\t-\t-\treadme.txt\n"), 2,
         "the hash E14DDAE1 is not the name's (E14DDAE0)"},
        {kHeader + std::string("E14DDAE0\tknown\t-\t-\t-\treadme.txt\n"), 2, "the kind \"known\" is not known"},
        {kHeader + std::string("E14DDAE0\tlisted\t2024-02-30T00:00:00Z\t-\t-\treadme.txt\n"), 2,
         "the time \"2024-02-30T00:00:00Z\" is not of the form 2025-01-31T12:00:00Z"},
        {kHeader + std::string("E14DDAE0\tlisted\t-\ta%2\t-\treadme.txt\n"), 2,
         "the source \"a%2\" is not written as evidence writes it"},
        {kHeader + std::string("E14DDAE0\tguessed\t-\t-\tstrategy=numbers precision=1.5\treadme.txt\n"), 2,
         "the precision \"1.5\" is not valid"},
        {kHeader + std::string("E14DDAE0\tguessed\t-\t-\tstrategy=numbers\treadme.txt\n"), 2,
         "a guess needs its strategy and precision"},
        {kHeader + std::string("E14DDAE0\tguessed\t-\t-\trun=a run=b\treadme.txt\n"), 2,
         "the detail gives \"run\" twice"},
        {kHeader + std::string("E14DDAE0\tguessed\t-\t-\trun=$(rm)\treadme.txt\n"), 2, "the run \"$(rm)\" is not valid"},
        {kHeader + std::string("E14DDAE0\tfound\t-\t/a.xpac\t-\treadme.txt\n"), 2,
         "a found name needs its archive and time"},
        {kHeader + std::string("E14DDAE0\tlisted\t-\t-\tcolour=red\treadme.txt\n"), 2,
         "the detail \"colour\" is not known"},
        {kHeader + std::string("E14DDAE0\tlisted\t-\t-\t-\t\n"), 2, "the name is empty"},
        {kHeader + good + "E14DDAE0\tlisted\t-\t-\t-\treadme\0.txt\n"s, 3, "it holds a zero byte"},
    };
    Write("a.list", "readme.txt\r\n");
    for (const auto& c : cases) {
        Write("a.list.evidence", c.text);
        const std::string message = "Cannot read the evidence \"" + Path("a.list.evidence") + "\", line " +
                                    std::to_string(c.line) + ": " + c.fault;
        EXPECT_EQ(test::MessageOf([&] { brv::CheckEvidenceTarget(Path("a.list")); }), message);
        brv::NameBase base;
        base.LoadNameBase(Path("a.list"));
        EXPECT_EQ(base.RecordCount(), 1u);
        std::vector<std::string> warnings;
        const brv::NameGrades grades = brv::NameGrades::Tolerant(base, {Path("a.list")}, warnings);
        EXPECT_EQ(warnings, std::vector<std::string>{message});
        EXPECT_EQ(grades.GradeOfName("readme.txt"), NameGrade::Listed);
        // What writes the evidence refuses to, and leaves list and file as they were.
        EXPECT_EQ(test::MessageOf([&] { brv::AppendNamesWithEvidence(Path("a.list"), {{"new.txt", {}}}); }), message);
        EXPECT_EQ(test::MessageOf([&] { brv::MergeNameLists(Path("a.list"), {Path("a.list")}, Path("a.list")); }),
                  message);
        EXPECT_EQ(Read("a.list"), "readme.txt\r\n");
        EXPECT_EQ(Read("a.list.evidence"), c.text);
    }
}

// The lists a merge rewrites are split exactly as the base splits them.
TEST(EvidenceLists, ListFilesReadTheLinesTheBaseReads)
{
    const test::TempDir dir;
    for (const std::string& text : {""s, "\xEF\xBB\xBF"s, "a"s, "a\n"s, "a\r\n\r\nb"s, "a\r\rb\n\n"s, "\n\r\n"s, "a\0b\nc"s}) {
        test::WriteFile(dir.Path() / "l.list", text);
        brv::NameBase base;
        base.LoadNameBase(dir / "l.list");
        const brv::evidence::ListFile file(dir / "l.list", false);
        ASSERT_EQ(file.Lines(), base.Lines().Count()) << text;
        for (std::size_t line = 0; line < file.Lines(); ++line) {
            EXPECT_EQ(file.Line(line), base.Lines()[line]);
            EXPECT_EQ(file.hashes[line], brv_hash(base.Lines()[line].data()));
        }
    }
}

}  // namespace
