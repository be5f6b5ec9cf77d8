/*
 * Builds small archives in memory, saves them to a temporary folder, unpacks them with the real
 * engine and compares the outcome: the order of notifications, the files on disk, the error text
 * and whether the archive is closed again. Most tests go through one workspace, whose name list,
 * output folder and event log have to match the archive the test builds. Others call the helpers
 * for names, paths and files directly. Expected offsets follow from the layout: a 16-byte header,
 * 16 bytes for each record, then the data in the order added. The sharing and double-byte tests
 * are for Windows, the disk-full test for other systems.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "archive/entry_writer.h"
#include "archive_builder.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/name_base.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;
using brv::platform::kPathSeparator;

#ifdef _WIN32
// A constant beside the macro lets a test pick its expectation with an ordinary if or ?:, so both
// branches are compiled on every system. The macro itself is still needed where code uses calls
// that exist on one system.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Gives the hash under which a record stores a name. Tests need it for AddRaw, which takes a hash,
// and for working out the fallback name of a refused entry.
std::uint32_t Hash(const std::string& name) { return brv_hash(name.c_str()); }

// An archive-side name as the path it lands on under root.
std::string Native(const std::string& name) { return brv::platform::NativeEntryPath(name); }

// Bytes without a pattern, so that a piece copied twice, left out or put in the wrong place shows
// up in a comparison; a run of one letter would hide it.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    // The standard fixes the sequence this generator gives for a seed, so a failing test fails
    // with the same bytes on the next run and on another system.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    // Each step draws a 32-bit number and keeps its low 8 bits.
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A temporary folder with a names list and one archive, b.xpac, in it.
class Workspace : public test::UnpackWorkspace {
public:
    // The default list covers a name in one folder, a name in none and a name three folders deep.
    // An entry whose hash is not in the list comes out under __Unknown. The empty archive folder
    // puts b.xpac directly in the temporary folder, so the output goes to the folder b beside it.
    explicit Workspace(const std::string& names = "x\\y.dat\nz.dat\na\\b\\c\\deep.txt\n")
        : UnpackWorkspace(names, "", "b")
    {
    }

    // Saves the archive, replacing an earlier one, and unpacks it with the workspace's own base
    // and recorder. The recorder is not emptied here, so a second call on the same workspace adds
    // to the first one's log.
    brv::UnpackResult Unpack(const test::ArchiveBuilder& builder, const brv::UnpackOptions& options = {})
    {
        test::WriteFile(Archive(), builder.Bytes());
        return brv::UnpackArchive(Archive(), base, events, options);
    }

    // The message of the failure that stops the unpacking.
    std::string UnpackFailure(const test::ArchiveBuilder& builder)
    {
        // An unpacking that succeeds gives "no error" here, so a test that expects a failure shows
        // that text instead of passing unnoticed. The result value is dropped.
        return test::MessageOf([&] { Unpack(builder); });
    }
};

TEST(UnpackArchive, WritesEachEntryUnderItsNameInTableOrder)
{
    Workspace w;
    // 200000 bytes are more than three of the 61440-byte pieces the copy works in, so the
    // comparison below also covers the joins between pieces.
    const std::string data = RandomBytes(200000, 1);
    const auto builder = test::ArchiveBuilder().Add("x\\y.dat", data).Add("z.dat", "zz").Add(0xFFFFFFF0u, "?");
    ASSERT_EQ(w.Unpack(builder), brv::UnpackResult::Unpacked);
    // Three records end the table at 16 + 3 * 16 = 64, which is 00000040. The 200000 bytes of the
    // first entry are 30D40 in hexadecimal, so the second starts at 00030D80 and, being 2 bytes
    // long, puts the third at 00030D82.
    const std::vector<std::string> expected = {
        "started 1/3", "resolved x\\y.dat 00000040 200000", "written",
        "started 2/3", "resolved z.dat 00030D80 2",           "written",
        "started 3/3", "resolved __Unknown\\FFFFFFF0 00030D82 1", "written",
        "finished"};
    EXPECT_EQ(w.events.log, expected);
    EXPECT_EQ(test::ReadFile(w.Out("x\\y.dat")), data);
    EXPECT_EQ(test::ReadFile(w.Out("z.dat")), "zz");
    EXPECT_EQ(test::ReadFile(w.Out("__Unknown\\FFFFFFF0")), "?");
    // Opening with exclusive sharing checks that the engine let go of the archive when it
    // returned.
    EXPECT_TRUE(w.ArchiveIsClosed());
}

TEST(UnpackArchive, BothByteOrdersWriteTheSameFiles)
{
    for (const bool bigEndian : {true, false}) {
        // A new workspace for each byte order: files left by the first pass could otherwise
        // satisfy the checks of the second.
        Workspace w;
        const auto builder = test::ArchiveBuilder(bigEndian).Add("a\\b\\c\\deep.txt", "deep").Add("z.dat", "");
        ASSERT_EQ(w.Unpack(builder), brv::UnpackResult::Unpacked);
        EXPECT_EQ(test::ReadFile(w.Out("a\\b\\c\\deep.txt")), "deep") << "big endian: " << bigEndian;
        // Reading a file that is not there also gives an empty string, so an empty entry is
        // checked by existence and size instead of by content.
        EXPECT_TRUE(fs::exists(w.Out("z.dat")));
        EXPECT_EQ(fs::file_size(w.Out("z.dat")), 0u);
        // Two entries with three notifications each, and the final "finished".
        EXPECT_EQ(w.events.log.size(), 7u);
    }
}

TEST(UnpackArchive, NoEntriesMakesNoFolder)
{
    // The count is signed: a negative one means no entries. Taken as unsigned, -1 would ask for
    // 4294967295 of them.
    for (const std::int32_t count : {0, -1, INT_MIN}) {
        Workspace w;
        // The builder still adds a real record and its data, so an engine that disregarded the
        // count would find something to write. The negative counts also use the big-endian form,
        // the zero the other one.
        EXPECT_EQ(w.Unpack(test::ArchiveBuilder(count < 0).Count(count).Add("z.dat", "data")), brv::UnpackResult::Unpacked);
        EXPECT_EQ(w.events.log, std::vector<std::string>{"finished"}) << count;
        EXPECT_FALSE(fs::exists(w.Root())) << count;
    }
}

TEST(UnpackArchive, NoArchiveGivesNoNotificationAndMakesNothing)
{
    // The cases are a full 16-byte header with the signature in lower case, a file too short for
    // the four signature bytes, and an empty file. All three are answered with a result value, not
    // with an exception, and without the "finished" that an archive of no entries gives.
    for (const std::string& bytes : {std::string("xpac") + std::string(12, '\0'), std::string("XP"), std::string()}) {
        Workspace w;
        test::WriteFile(w.Archive(), bytes);
        EXPECT_EQ(brv::UnpackArchive(w.Archive(), w.base, w.events), brv::UnpackResult::InvalidSignature);
        EXPECT_TRUE(w.events.log.empty());
        EXPECT_FALSE(fs::exists(w.Root()));
        EXPECT_TRUE(w.ArchiveIsClosed());
    }
}

TEST(UnpackArchive, MissingArchiveCannotBeOpened)
{
    Workspace w;
    // The message carries the full path, so the expected text is built from FullPath and not from
    // the path as passed in.
    const std::string expected = "Cannot open file \"" + brv::platform::FullPath(w.Archive()) + "\". ";
    std::string message;
    try {
        brv::UnpackArchive(w.Archive(), w.base, w.events);
    } catch (const brv::XpacError& error) {
        message = error.what();
    }
    // The reason after the path comes from the system and differs with system and language, so
    // just the fixed beginning is compared. A message that is too short simply compares unequal,
    // since substr cuts to what is there.
    EXPECT_EQ(message.substr(0, expected.size()), expected);
    EXPECT_GT(message.size(), expected.size()) << "the system's reason follows";
    EXPECT_TRUE(w.events.log.empty());
}

TEST(UnpackArchive, ReplacesAnExistingLongerFileWithoutTail)
{
    Workspace w;
    // WriteFile also makes the output folder, so the unpacking starts with the folder and the old
    // file already in place.
    test::WriteFile(w.Out("z.dat"), std::string(5000, 'o'));
    w.Unpack(test::ArchiveBuilder().Add("z.dat", "new"));
    EXPECT_EQ(test::ReadFile(w.Out("z.dat")), "new");
}

TEST(UnpackArchive, TwoEntriesWithOneNameLeaveTheLaterOne)
{
    Workspace w;
    // The first entry is the longer one, so a second write that did not cut the file would leave
    // part of the first text behind "second".
    w.Unpack(test::ArchiveBuilder().Add("z.dat", "first, and longer").Add("z.dat", "second"));
    EXPECT_EQ(test::ReadFile(w.Out("z.dat")), "second");
}

TEST(UnpackArchive, SizeZeroNeverLooksAtTheOffset)
{
    Workspace w;
    // The offset lies far past the end of this 32-byte archive. An empty entry still gets its
    // file, and seeking or checking the range first would turn it into a read error.
    EXPECT_EQ(w.Unpack(test::ArchiveBuilder().AddRaw(Hash("z.dat"), 0xFFFFFFFFu, 0)), brv::UnpackResult::Unpacked);
    EXPECT_TRUE(fs::exists(w.Out("z.dat")));
    EXPECT_EQ(fs::file_size(w.Out("z.dat")), 0u);
}

TEST(UnpackArchive, RangesUpToFourGigabytesAreNotCutTo32Bits)
{
    // Offset + size overflows 32 bits: the data runs past the end, never wraps
    // around to the start of the file.
    Workspace w;
    // FFFFFFF0 + 20 is 100000010 in hexadecimal; cut to 32 bits it would be 10, which lies inside
    // this archive of 16 + 16 + 100 bytes and would pass a check of the end against the file size.
    const auto builder = test::ArchiveBuilder().AddRaw(Hash("z.dat"), 0xFFFFFFF0u, 0x20).Tail(RandomBytes(100, 2));
    EXPECT_EQ(w.UnpackFailure(builder), "Stream read error");
    // The output file is made before its data is read, so a failed entry leaves an empty file and
    // not none.
    EXPECT_EQ(fs::file_size(w.Out("z.dat")), 0u);
}

// Failures stop the unpacking at the failing entry: its EntryResolved is the
// last notification, the archive is closed, and what was written stays.
TEST(UnpackArchive, DataPastTheEndKeepsTheWholePiecesRead)
{
    Workspace w;
    const std::string data = RandomBytes(70000, 3);
    // Three records end the table at 64, "kept" fills 64 to 68, the tail follows.
    const std::uint32_t start = 68;
    test::ArchiveBuilder builder;
    // The second record asks for 100000 bytes where 70000 remain. The third is valid by itself and
    // shows that entries after the failing one are not touched.
    builder.Add("z.dat", "kept").AddRaw(Hash("x\\y.dat"), start, 100000).AddRaw(Hash("a\\b\\c\\deep.txt"), start, 1).Tail(data);
    EXPECT_EQ(w.UnpackFailure(builder), "Stream read error");
    EXPECT_EQ(w.events.log.back(), "resolved x\\y.dat " + brv::FormatOffset(start) + " 100000");
    // The copy goes in pieces of 61440 bytes. The first is read whole and written; the second
    // wants 38560 bytes but finds 70000 - 61440 = 8560, and a piece that comes up short is dropped
    // whole.
    EXPECT_EQ(test::ReadFile(w.Out("x\\y.dat")), data.substr(0, 61440));
    EXPECT_EQ(test::ReadFile(w.Out("z.dat")), "kept");
    EXPECT_FALSE(fs::exists(w.Out("a")));
    EXPECT_TRUE(w.ArchiveIsClosed());
}

TEST(UnpackArchive, DataLessThanOnePieceBeforeTheEndLeavesAnEmptyFile)
{
    Workspace w;
    // One record ends the table at 32, where the tail starts. The first piece needs 61440 bytes
    // and the tail has 61439, so it falls one byte short and nothing is written.
    const auto builder = test::ArchiveBuilder().AddRaw(Hash("z.dat"), 16 + 16, 61441).Tail(std::string(61439, 'd'));
    EXPECT_EQ(w.UnpackFailure(builder), "Stream read error");
    EXPECT_EQ(fs::file_size(w.Out("z.dat")), 0u) << "the one piece could not be read whole";
}

TEST(UnpackArchive, AFolderInTheWayStopsWithCannotCreateFile)
{
    // Writing a\b turns "a" into a folder, so the next entry cannot become a file of that name.
    // The third entry is there to show that the unpacking stops instead of skipping the one that
    // failed.
    Workspace w("a\\b\na\nz.dat\n");
    const std::string expected = "Cannot create file \"" + w.Out("a") + "\". ";
    const std::string message = w.UnpackFailure(test::ArchiveBuilder().Add("a\\b", "1").Add("a", "2").Add("z.dat", "3"));
    EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    EXPECT_GT(message.size(), expected.size());
    EXPECT_EQ(w.events.log.back(), "resolved a 00000041 1");
    EXPECT_EQ(test::ReadFile(w.Out("a\\b")), "1");
    EXPECT_FALSE(fs::exists(w.Out("z.dat")));
    EXPECT_TRUE(w.ArchiveIsClosed());
}

// Folders made once are not looked at again, but one that goes away
// meanwhile (here moved aside when the next entry is read) is made again.
TEST(UnpackArchive, AFolderThatGoesAwayIsMadeAgain)
{
    Workspace w("x\\y.dat\nx\\w.dat\n");
    bool moved = false;
    brv::UnpackOptions options;
    // The filter is called for each entry before its file is made, which gives the test a moment
    // between two entries to move the folder the first one created.
    options.filter = [&](const std::string& name, std::uint32_t) {
        if (name == "x\\w.dat") {
            std::error_code error;
            // The error_code form keeps a refused rename from throwing through the engine. Whether
            // it worked is kept in moved, and the checks at the end depend on it.
            fs::rename(w.Out("x"), w.Root() + "moved", error);
            moved = !error;
        }
        return true;
    };
    ASSERT_EQ(w.Unpack(test::ArchiveBuilder().Add("x\\y.dat", "1").Add("x\\w.dat", "2"), options),
              brv::UnpackResult::Unpacked);
    // The engine has already made x for the first entry. If it relied on that alone, creating
    // x\w.dat would fail after the move.
    EXPECT_EQ(test::ReadFile(w.Out("x\\w.dat")), "2");
    // Windows keeps a folder whose file is open where it is.
    if (!kWindows) {
        ASSERT_TRUE(moved);
    }
    if (moved) {
        EXPECT_EQ(test::ReadFile(w.Root() + "moved" + kPathSeparator + "y.dat"), "1");
    }
}

// The window's Reload Base runs nested in a notification: the entries after
// it take their names from the new list, and nothing made for them under the
// old names stays behind.
TEST(UnpackArchive, ABaseLoadedAgainMidwayNamesTheRestByTheNewList)
{
    // The first list knows z.dat alone, so before the reload the other two entries can only be
    // named by their hashes, under __Unknown.
    Workspace w("z.dat\n");
    bool reloaded = false;
    w.events.onWritten = [&] {
        // The callback runs after each of the three entries; exchange returns the old value, so
        // the list is replaced after the first one and left alone after the others.
        if (std::exchange(reloaded, true))
            return;
        // The new list no longer holds z.dat. That entry is already written and keeps its name, as
        // the log below shows.
        test::WriteFile(w.dir.Path() / "names.list", "new\\name.bin\nx\\y.dat\n");
        w.base.LoadNameBase(w.dir / "names.list");
    };
    const auto builder = test::ArchiveBuilder().Add("z.dat", "1").Add("new\\name.bin", "2").Add("x\\y.dat", "3");
    ASSERT_EQ(w.Unpack(builder), brv::UnpackResult::Unpacked);
    const std::vector<std::string> expected = {
        "started 1/3", "resolved z.dat 00000040 1",        "written",
        "started 2/3", "resolved new\\name.bin 00000041 1", "written",
        "started 3/3", "resolved x\\y.dat 00000042 1",     "written",
        "finished"};
    EXPECT_EQ(w.events.log, expected);
    EXPECT_EQ(test::ReadFile(w.Out("new\\name.bin")), "2");
    EXPECT_EQ(test::ReadFile(w.Out("x\\y.dat")), "3");
    EXPECT_FALSE(fs::exists(w.Out("__Unknown"))) << "made under the old names, then taken back";
}

TEST(UnpackArchive, AFileInTheWayOfAFolderStopsWithCannotCreateFile)
{
    // The reverse of a folder in the way: "a" is written as a file first, so the folder a\b cannot
    // be made below it. The error names the file that was wanted, not the folder that failed.
    Workspace w("a\na\\b\\c\n");
    const std::string expected = "Cannot create file \"" + w.Out("a\\b\\c") + "\". ";
    const std::string message = w.UnpackFailure(test::ArchiveBuilder().Add("a", "1").Add("a\\b\\c", "2"));
    EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    EXPECT_TRUE(fs::is_regular_file(w.Out("a")));
    EXPECT_TRUE(w.ArchiveIsClosed());
}

TEST(UnpackArchive, TableCutShortStopsWithAReadError)
{
    Workspace w;
    // The header claims three records, but after the first there are just 8 bytes, half of a
    // 16-byte record. The first entry reads 4 bytes from offset 0, so its data is the archive's
    // own signature.
    const std::string bytes = test::ArchiveBuilder().Count(3).AddRaw(Hash("z.dat"), 0, 4).Bytes() + "12345678";
    test::WriteFile(w.Archive(), bytes);
    // The inner catch compares the message and throws the error on, because EXPECT_THROW checks
    // the type alone.
    EXPECT_THROW(
        {
            try {
                brv::UnpackArchive(w.Archive(), w.base, w.events);
            } catch (const brv::XpacError& error) {
                EXPECT_STREQ(error.what(), "Stream read error");
                throw;
            }
        },
        brv::XpacError);
    // The first entry is complete although the table is cut, so a short table does not stop the
    // entries before the cut. "started 2/3" comes before that entry's record turns out to be
    // short.
    const std::vector<std::string> expected = {"started 1/3", "resolved z.dat 00000000 4", "written", "started 2/3"};
    EXPECT_EQ(w.events.log, expected);
    EXPECT_EQ(test::ReadFile(w.Out("z.dat")), "CAPX");
    EXPECT_TRUE(w.ArchiveIsClosed());
}

TEST(UnpackArchive, OptionsChooseTheFolderAndTheEntries)
{
    Workspace w;
    brv::UnpackOptions options;
    // An output root given in the options takes the place of the folder named after the archive,
    // which is then not made at all.
    options.outputRoot = w.dir / "elsewhere";
    // The filter gets both name and hash, so an entry that no list names can still be chosen, here
    // by the hash 7.
    options.filter = [](const std::string& name, std::uint32_t hash) { return name == "z.dat" || hash == 7; };
    w.Unpack(test::ArchiveBuilder().Add("x\\y.dat", "1").Add("z.dat", "2").Add(7, "3"), options);
    EXPECT_EQ(test::ReadFile(w.dir / Native("elsewhere\\z.dat")), "2");
    EXPECT_EQ(test::ReadFile(w.dir / Native("elsewhere\\__Unknown\\00000007")), "3");
    EXPECT_FALSE(fs::exists(w.dir / Native("elsewhere\\x")));
    EXPECT_FALSE(fs::exists(w.Root()));
    // An entry the filter turns down is still counted: it gives "started" but neither "resolved"
    // nor "written". Its byte still takes up offset 00000040, so z.dat is at 00000041.
    const std::vector<std::string> expected = {"started 1/3", "started 2/3", "resolved z.dat 00000041 1", "written",
                                               "started 3/3", "resolved __Unknown\\00000007 00000042 1", "written",
                                               "finished"};
    EXPECT_EQ(w.events.log, expected);
}

TEST(UnpackArchive, ADroppedFolderLeavesThePathsBelowIt)
{
    Workspace w("sfx\\boom\\big.wav\nsfxtra.wav\nmusic\\sfx\\a.ogg\n");
    brv::UnpackOptions options;
    options.outputRoot = w.dir / "out";
    // The closing '\' is part of the value: it keeps sfxtra.wav, which merely begins with the same
    // letters, from being cut.
    options.dropFolder = "sfx\\";
    w.Unpack(test::ArchiveBuilder().Add("sfx\\boom\\big.wav", "1").Add("sfxtra.wav", "2").Add("music\\sfx\\a.ogg", "3"),
             options);
    EXPECT_EQ(test::ReadFile(w.dir / Native("out\\boom\\big.wav")), "1");
    // Only a whole leading folder is dropped.
    EXPECT_EQ(test::ReadFile(w.dir / Native("out\\sfxtra.wav")), "2");
    EXPECT_EQ(test::ReadFile(w.dir / Native("out\\music\\sfx\\a.ogg")), "3");
    // Dropping the folder changes the path on disk alone; the notification still carries the full
    // archive-side name.
    EXPECT_NE(std::find(w.events.log.begin(), w.events.log.end(), "resolved sfx\\boom\\big.wav 00000040 1"),
              w.events.log.end());
}

TEST(UnpackArchive, ASecondLayeredListNamesWhatTheFirstLacks)
{
    Workspace w("z.dat\n");
    // The second list's own name for z.dat loses to the first list's.
    test::WriteFile(w.dir / "second.list", "second\\y.dat\nZ.DAT\n");
    // Both spellings of z.dat have the same hash, so the order of the lists decides between them.
    // Where file names are case-sensitive, reading z.dat below would fail if Z.DAT had won.
    w.base.LoadNameBases({w.NamesPath().string(), w.dir / "second.list"});
    w.Unpack(test::ArchiveBuilder().Add("z.dat", "1").Add("second\\y.dat", "2").Add(9, "3"));
    EXPECT_EQ(test::ReadFile(w.Out("z.dat")), "1");
    EXPECT_EQ(test::ReadFile(w.Out("second\\y.dat")), "2");
    EXPECT_EQ(test::ReadFile(w.Out("__Unknown\\00000009")), "3");
}

// The files an unpacking would change are found before it writes: only
// those already there with other bytes, by the unpacking's own paths (the
// filter, the drop folder, the fallback name of a refused name).
TEST(FindChangedOutputs, GivesTheFilesThereWithOtherBytes)
{
    Workspace w("same.txt\nother.txt\nlonger.txt\nmissing.txt\nleft.txt\nsfx\\dropped.txt\nempty.txt\n..\\up.txt\ntwice.txt\n");
    // Records count from 0 in the result, in the order added here: other.txt is 1 and the second
    // twice.txt is 9. The notifications of an unpacking count from 1.
    const test::ArchiveBuilder archive = test::ArchiveBuilder()
                                             .Add("same.txt", "same")
                                             .Add("other.txt", "1234")
                                             .Add("longer.txt", "12")
                                             .Add("missing.txt", "x")
                                             .Add("left.txt", "new")
                                             .Add("sfx\\dropped.txt", "new")
                                             .Add("empty.txt", "")
                                             .Add("..\\up.txt", "new")
                                             .Add("twice.txt", "old")
                                             .Add("twice.txt", "new");
    test::WriteFile(w.Archive(), archive.Bytes());
    const fs::path out = w.dir / "out";
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"same.txt", "same"}, {"other.txt", "abcd"}, {"longer.txt", "123"}, {"left.txt", "old"},
             {"dropped.txt", "old"}, {"empty.txt", ""}, {"__Unknown\\" + brv::FormatHash(Hash("..\\up.txt")), "old"},
             {"twice.txt", "old"}})
        test::WriteFile(out / Native(name), bytes);
    brv::UnpackOptions options;
    options.outputRoot = out.string();
    options.dropFolder = "sfx\\";
    // left.txt differs on disk, but an unpacking with this filter would not write it, so it must
    // not be reported.
    options.filter = [](const std::string& name, std::uint32_t) { return name != "left.txt"; };
    std::vector<std::string> found;
    // Cuts the output folder and one separator from the front of each path, leaving the record
    // number and the path below the folder.
    for (const brv::ChangedOutput& changed : brv::FindChangedOutputs(w.Archive(), w.base, options))
        found.push_back(std::to_string(changed.record) + " " + changed.path.substr(out.string().size() + 1));
    // twice.txt appears once, for record 9: record 8 holds the bytes already on disk. Records 0
    // and 6 match their files, 3 has no file and 4 is filtered out.
    const std::vector<std::string> expected = {
        "1 " + Native("other.txt"), "2 " + Native("longer.txt"), "5 " + Native("dropped.txt"),
        "7 " + Native("__Unknown\\" + brv::FormatHash(Hash("..\\up.txt"))), "9 " + Native("twice.txt")};
    EXPECT_EQ(found, expected);
    // Only looked: nothing was written.
    EXPECT_EQ(test::ReadFile(out / "other.txt"), "abcd");
    EXPECT_FALSE(fs::exists(out / "missing.txt"));
}

// Every file below dir, as paths relative to it with '/' between folders.
std::vector<std::string> FilesBelow(const fs::path& dir)
{
    // Folders are left out, so an empty one does not show up in the result. The iterator gives no
    // fixed order, hence the sort; a caller has to sort the list it compares with as well.
    std::vector<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(dir))
        if (item.is_regular_file())
            files.push_back(fs::relative(item.path(), dir).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(UnpackArchive, UnsafeNamesAreWrittenUnderTheirFallbackNames)
{
    // These would climb out of the output folder, start at a root or a drive, or name a server.
    // Both '\' and '/' forms are covered, since either may separate folders on the system that
    // unpacks.
    std::vector<std::string> unsafe = {"..\\..\\escape.txt", "\\rooted.txt", "/rooted.txt", "C:drive.txt",
                                       "a\\..\\..\\up.txt",  "a/../../up.txt", "ok\\..",   "\\\\server\\share\\x"};
    // Names that cannot be written as they stand, or that would pack back
    // under another hash: one of them must not stop the archive either.
    unsafe.insert(unsafe.end(), {"snd/a.wav", "snd\\\\a.wav", "snd\\", "snd\\.\\a.wav", std::string(256, 'n') + "\\x",
                                 "__Unknown\\0000002A"});
    // Windows reserves device names even with an extension or in a subfolder, and drops dots and
    // blanks at the end of a name. Elsewhere these would be ordinary names and would not be
    // refused.
    if (kWindows)
        unsafe.insert(unsafe.end(), {"CON", "sub\\aux.txt", "com1.dat", "dots.", "trail \\x"});
    std::string names;
    for (const std::string& name : unsafe)
        names += name + "\n";
    Workspace w(names + "fine\\name.txt\n");
    test::ArchiveBuilder builder;
    // Each entry holds its own name as data, so the content of a fallback file shows which entry
    // it came from.
    for (const std::string& name : unsafe)
        builder.Add(name, name);
    builder.Add("fine\\name.txt", "fine");
    ASSERT_EQ(w.Unpack(builder), brv::UnpackResult::Unpacked);

    std::vector<std::string> expectedFiles = {"b.xpac", "b/fine/name.txt", "names.list"};
    for (std::size_t k = 0; k < unsafe.size(); ++k) {
        const std::string fallback = brv::FallbackName(Hash(unsafe[k]));
        EXPECT_EQ(test::ReadFile(w.Out(fallback)), unsafe[k]);
        const std::vector<std::string> expectedEvents = {"started " + std::to_string(k + 1) + "/" +
                                                             std::to_string(unsafe.size() + 1),
                                                         "refused " + unsafe[k] + " " + brv::FormatHash(Hash(unsafe[k])),
                                                         "resolved " + fallback};
        for (std::size_t e = 0; e < expectedEvents.size(); ++e)
            EXPECT_EQ(w.events.log.at(4 * k + e).substr(0, expectedEvents[e].size()), expectedEvents[e]);
        expectedFiles.push_back("b/__Unknown/" + brv::FormatHash(Hash(unsafe[k])));
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(FilesBelow(w.dir.Path()), expectedFiles) << "nothing lands outside the output folder";
}

// A character no Windows file name may hold makes a name unsafe there, like
// a device name: one stray line in a shared list must not stop an unpacking.
// Elsewhere the same names are ordinary file names.
TEST(UnpackArchive, CharactersWindowsNeverAllowsAreRefusedThereOnly)
{
    // In the C++ text "tab\there" is a tab followed by "here", and \x07 ends at the dot because a
    // dot is no hexadecimal digit. The last name has its '?' in the folder, so folder parts are
    // checked too.
    const std::vector<std::string> names = {"what?.txt", "a<b>.txt", "say \"hi\".txt", "pipe|x.txt",
                                            "star*.bin", "tab\there.txt", "bell\x07.txt", "dir?\\in.txt"};
    std::string list;
    test::ArchiveBuilder builder;
    for (const std::string& name : names) {
        list += name + "\n";
        builder.Add(name, "data of " + name);
    }
    builder.Add("after.txt", "after");
    Workspace w(list + "after.txt\n");
    ASSERT_EQ(w.Unpack(builder), brv::UnpackResult::Unpacked);
    for (const std::string& name : names) {
        // The same data is expected on every system; only the place differs, and with it whether a
        // "refused" line is logged.
        const std::string written = kWindows ? brv::FallbackName(Hash(name)) : name;
        EXPECT_EQ(test::ReadFile(w.Out(written)), "data of " + name) << name;
        const bool refused = std::find(w.events.log.begin(), w.events.log.end(),
                                       "refused " + name + " " + brv::FormatHash(Hash(name))) != w.events.log.end();
        EXPECT_EQ(refused, kWindows) << name;
    }
    EXPECT_EQ(test::ReadFile(w.Out("after.txt")), "after");
    EXPECT_EQ(w.events.log.back(), "finished");
}

TEST(IsSafeEntryName, RefusesWhatCouldLeaveTheFolder)
{
    struct Case {
        const char* name;
        bool safe;
        bool safeOnWindows;
    };
    // Two dots matter only as a whole part: ..x is fine and a\.. is not. Device names count as the
    // whole text before the first dot, so COM1.tar.gz is refused on Windows and CONSOLE.txt is
    // not. The form __Unknown\0000002A passes here, though an unpacking refuses it when the hash
    // does not match.
    const std::vector<Case> cases = {
        {"data\\file.bin", true, true},     {"a\\..b\\c..", true, false},   {"..x", true, true},
        {"a/b.txt", false, false},          {"a\\\\b", false, false},      {"__Unknown\\0000002A", true, true},
        {"a\\", false, false},              {".", false, false},           {"a\\.\\b", false, false},
        {"", false, false},                 {"..", false, false},          {"a\\..", false, false},
        {"..\\x", false, false},            {"a/../b", false, false},      {"\\x", false, false},
        {"/x", false, false},               {"C:\\x", false, false},       {"C:x", false, false},
        {"x:y", false, false},              {"\\\\?\\C:\\x", false, false}, {"\\\\.\\PhysicalDrive0", false, false},
        {"CON", true, false},               {"dir\\nul.txt", true, false}, {"Lpt9", true, false},
        {"COM1.tar.gz", true, false},       {"name.", true, false},        {"name \\x", true, false},
        {"CONSOLE.txt", true, true},        {"COM0", true, true},
        {"what?.txt", true, false},         {"dir*\\x", true, false},      {"a\\<b>", true, false},
        {"say \"hi\"", true, false},        {"pipe|x", true, false},       {"tab\there", true, false},
        {"bell\x07", true, false},          {"unit\x1F", true, false},     {"del\x7F", true, true},
        {"caf\xE9 [1] #2", true, true},
    };
    // The second column holds for systems other than Windows, the third for Windows.
    for (const Case& c : cases)
        EXPECT_EQ(brv::IsSafeEntryName(c.name), kWindows ? c.safeOnWindows : c.safe) << c.name;
    // The longest part every file system here takes, and one byte more.
    EXPECT_TRUE(brv::IsSafeEntryName("a\\" + std::string(255, 'n')));
    EXPECT_FALSE(brv::IsSafeEntryName("a\\" + std::string(256, 'n')));
}

TEST(OutputRoot, CutsOnlyTheFileNameAtItsFirstDot)
{
    // '|' stands for the native separator.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"|Games|Data|sound.xpac", "|Games|Data|sound|"},
        {"|Games|Data|pack.big.xpac", "|Games|Data|pack|"},
        {"|Work|rev2.5|ui.xpac", "|Work|rev2.5|ui|"},
        {"|Work|rev2.5|noext", "|Work|rev2.5|noext_unpacked|"},
        {"|Work|.hidden.xpac", "|Work|.hidden.xpac_unpacked|"},
        {"plain.xpac", "plain|"},
        // Windows drops blanks and dots from the end of a folder's name, so
        // they are dropped here too, on every system.
        {"|Mods|my mod .xpac", "|Mods|my mod|"},
        {"|Mods| lead  .big.xpac", "|Mods| lead|"},
        {"|Mods| .xpac", "|Mods| .xpac_unpacked|"},
        {"|Mods|  .  .xpac", "|Mods|  .  .xpac_unpacked|"},
        {"|Mods|noext ", "|Mods|noext_unpacked|"},
        {"|Mods|.hidden. ", "|Mods|.hidden_unpacked|"},
        {"|Mods|. .", "|Mods|_unpacked|"},
    };
    // Takes the path by value, so the replacement works on a copy and the table stays as written.
    const auto native = [](std::string path) {
        std::replace(path.begin(), path.end(), '|', kPathSeparator);
        return path;
    };
    for (const auto& [archive, root] : cases)
        EXPECT_EQ(brv::OutputRoot(native(archive)), native(root));
    if (kWindows) {
        EXPECT_EQ(brv::OutputRoot("C:\\Games\\Data\\sound.xpac"), "C:\\Games\\Data\\sound\\");
        EXPECT_EQ(brv::OutputRoot("D:\\Work\\rev2.5\\ui.xpac"), "D:\\Work\\rev2.5\\ui\\");
        // With a drive but no separator, the file name starts after the colon, and the result
        // stays relative to that drive's current folder.
        EXPECT_EQ(brv::OutputRoot("D:ui.xpac"), "D:ui\\");
    }
}

TEST(EnsureDirectoryPath, MakesMissingFoldersWithTheirParents)
{
    const test::TempDir dir;
    // The trailing separator marks c as a folder to be made too.
    const std::string deep = brv::platform::FullPath(dir / Native("a\\b\\c")) + kPathSeparator;
    std::vector<std::string> made;
    EXPECT_TRUE(brv::EnsureDirectoryPath(deep, &made));
    EXPECT_TRUE(brv::platform::IsExistingDirectory(dir / Native("a\\b\\c")));
    const std::string a = brv::platform::FullPath(dir / "a");
    const std::string b = a + kPathSeparator + "b";
    // The list holds the folders this call made, without trailing separators; the temporary folder
    // was there before and is not in it. Parents come first, so removing them again has to go from
    // the end of the list.
    EXPECT_EQ(made, (std::vector<std::string>{a, b, b + kPathSeparator + "c"})) << "top down";
    EXPECT_TRUE(brv::EnsureDirectoryPath(deep, nullptr)) << "an existing folder is fine";
    EXPECT_TRUE(brv::EnsureDirectoryPath("", nullptr));
    test::WriteFile(dir / "file", "x");
    // A file where a parent folder should be gives false, not an exception, and the file is not
    // replaced by a folder.
    EXPECT_FALSE(brv::EnsureDirectoryPath(dir / Native("file\\below\\deeper"), nullptr));
    EXPECT_FALSE(brv::platform::IsExistingDirectory(dir / "file"));
}

// The file layer's appending open, which names lists are extended with:
// what is there stays, new bytes go to the end, and a cut goes back to a size
// given. A missing file is made.
TEST(FileLayer, AppendingKeepsTheFileAndTruncateCutsItBack)
{
    test::TempDir dir;
    const std::string path = dir / "names.list";
    test::WriteFile(path, "one\r\n");
    {
        brv::platform::File file = brv::platform::File::OpenForAppending(path);
        // "one\r\n" is 5 bytes, so the position starts at the end of what is there and not at 0.
        EXPECT_EQ(file.Position(), 5u);
        EXPECT_EQ(file.Write("two\r\n", 5), 5u);
    }
    EXPECT_EQ(test::ReadFile(path), "one\r\ntwo\r\n");
    {
        brv::platform::File file = brv::platform::File::OpenForAppending(path);
        // The file holds 10 bytes and grows to 15; cutting it back to 10 removes exactly what this
        // write added.
        EXPECT_EQ(file.Write("three", 5), 5u);
        file.Truncate(10);
        EXPECT_EQ(file.Size(), 10u);
    }
    EXPECT_EQ(test::ReadFile(path), "one\r\ntwo\r\n");
    const std::string fresh = dir / "fresh.list";
    // The temporary File is closed at the end of the statement, before the file is read.
    brv::platform::File::OpenForAppending(fresh).Write("x", 1);
    EXPECT_EQ(test::ReadFile(fresh), "x");
}

// A closed file stands for any the system cannot answer for: a 0 from either
// call would pass a broken archive off as an empty one.
TEST(File, SizeAndPositionThrowAReadErrorWhenTheSystemCannotTell)
{
    const brv::platform::File closed;
    using Query = std::uint64_t (brv::platform::File::*)() const;
    // Size and Position share one signature, so a pointer to member runs the same check on both.
    for (const Query query : {&brv::platform::File::Size, &brv::platform::File::Position}) {
        try {
            (void)(closed.*query)();
            // Reached only if the call returns. ADD_FAILURE records the failure without throwing,
            // so the loop still goes on to the other query.
            ADD_FAILURE() << "a closed file answered";
        } catch (const brv::XpacError& error) {
            EXPECT_STREQ(error.what(), brv::kStreamReadError);
        }
    }
}

}  // namespace

namespace {

#ifdef _WIN32

// Another program's handle on a file, closed when the test is done with it.
class ForeignHandle {
public:
    // OPEN_ALWAYS creates the file if it is not there, so a wrong path would give an open handle
    // and not an error. A refused open leaves the object closed, which the caller asks about with
    // IsOpen.
    ForeignHandle(const std::string& path, DWORD access, DWORD share)
        : handle_(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~ForeignHandle()
    {
        if (IsOpen())
            ::CloseHandle(handle_);
    }
    // A copy would close the same handle a second time.
    ForeignHandle(const ForeignHandle&) = delete;
    ForeignHandle& operator=(const ForeignHandle&) = delete;
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not with a null handle.
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(Sharing, TheArchiveIsSharedWithNobodyWhileItIsUnpacked)
{
    Workspace w;
    std::vector<DWORD> errors;
    // Runs inside the unpacking, while the engine still has the archive open.
    w.events.onWritten = [&] {
        for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
            // The second opening shares everything itself, so a refusal can only come from the way
            // the engine holds the file. Reading and writing are tried apart, because sharing for
            // reading alone would let the first one through.
            const ForeignHandle other(w.Archive(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
            // The error is read at once, before another system call can replace it. A successful
            // open is recorded as 0, since OPEN_ALWAYS sets a last error even when it succeeds on
            // an existing file.
            errors.push_back(other.IsOpen() ? 0 : ::GetLastError());
        }
    };
    w.Unpack(test::ArchiveBuilder().Add("z.dat", "1"));
    EXPECT_EQ(errors, (std::vector<DWORD>{ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION}));
    // Asks for both kinds of access and shares nothing, which succeeds only if no other handle on
    // the file is left open.
    EXPECT_TRUE(ForeignHandle(w.Archive(), GENERIC_READ | GENERIC_WRITE, 0).IsOpen()) << "closed afterwards";
}

TEST(Sharing, AnArchiveOpenElsewhereCannotBeOpened)
{
    Workspace w;
    test::WriteFile(w.Archive(), test::ArchiveBuilder().Add("z.dat", "1").Bytes());
    // This reader would let others read as well, so the opening fails because the engine does not
    // accept another handle beside its own.
    const ForeignHandle reader(w.Archive(), GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.IsOpen());
    const std::string expected = "Cannot open file \"" + w.Archive() + "\". " +
                                 brv::platform::SystemErrorText(ERROR_SHARING_VIOLATION);
    try {
        brv::UnpackArchive(w.Archive(), w.base, w.events);
        ADD_FAILURE() << "opened a file another program holds";
    } catch (const brv::XpacError& error) {
        EXPECT_EQ(error.what(), expected);
    }
    EXPECT_TRUE(w.events.log.empty());
}

TEST(Sharing, AnOutputFileOpenElsewhereCannotBeCreated)
{
    Workspace w;
    test::WriteFile(w.Out("z.dat"), "old");
    // The holder shares reading but not writing, so the old file cannot be opened to be replaced.
    const ForeignHandle holder(w.Out("z.dat"), GENERIC_READ, FILE_SHARE_READ);
    const std::string expected = "Cannot create file \"" + w.Out("z.dat") + "\". " +
                                 brv::platform::SystemErrorText(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(w.UnpackFailure(test::ArchiveBuilder().Add("x\\y.dat", "1").Add("z.dat", "2")), expected);
    // Two records end the table at 48, which is 00000030; x\y.dat takes one byte there, so z.dat
    // is at 00000031.
    EXPECT_EQ(w.events.log.back(), "resolved z.dat 00000031 1");
    EXPECT_TRUE(w.ArchiveIsClosed());
}

// A name whose '\' byte is the second byte of a double-byte character: the
// characters are "ソ" (83 5C) and "表" (95 5C) in code page 932. CTest runs this under Wine with a
// Japanese locale and XPAC_EXPECT_ACP=932; elsewhere the system's code page
// has no such character and the test has nothing to show.
TEST(DoubleByte, ATrailByteIsNoSeparator)
{
    const char* expected = std::getenv("XPAC_EXPECT_ACP");
    if (::GetACP() != 932) {
        // With the variable set, the test was meant to run under that code page, so a different
        // one is a failure; without it the test is skipped.
        if (expected != nullptr)
            FAIL() << "code page " << ::GetACP() << ", expected " << expected;
        GTEST_SKIP() << "not code page 932";
    }
    ASSERT_TRUE(brv::platform::IsLeadByte(0x83));
    const std::string so = "\x83\x5C";
    const std::string hyo = "\x95\x5C";
    // The three names put the character where it matters: as a whole name, at the end of a file
    // name below a folder, and as a folder followed by a real separator.
    Workspace w(so + "\ndir\\" + so + ".txt\n" + hyo + "\\in.txt\n");
    EXPECT_EQ(brv::EntryFolderLength(so), 0u);
    // The length includes the separator: "dir\" is 4 bytes. A plain search for the last '\' byte
    // would stop inside the character and give 6.
    EXPECT_EQ(brv::EntryFolderLength("dir\\" + so + ".txt"), 4u);
    const auto builder = test::ArchiveBuilder().Add(so, "1").Add("dir\\" + so + ".txt", "2").Add(hyo + "\\in.txt", "3");
    ASSERT_EQ(w.Unpack(builder), brv::UnpackResult::Unpacked);
    EXPECT_EQ(w.events.log.at(1), "resolved " + so + " 00000040 1");
    // Narrow paths throughout: they reach the system as ANSI text, like the engine's.
    const auto content = [&](const std::string& name) {
        auto file = brv::platform::File::OpenForReading(w.Root() + name, brv::platform::Sharing::Exclusive);
        // The buffer is larger than any content here, and is cut to the number of bytes read, so
        // extra bytes in a file would show up in the comparison.
        std::string bytes(16, '\0');
        bytes.resize(file.Read(bytes.data(), bytes.size()));
        return bytes;
    };
    EXPECT_EQ(content(so), "1");
    EXPECT_EQ(content("dir\\" + so + ".txt"), "2");
    EXPECT_EQ(content(hyo + "\\in.txt"), "3");
    EXPECT_FALSE(brv::platform::IsExistingDirectory(w.Root() + "dir\\" + so)) << "no folder made from the character";
    EXPECT_TRUE(brv::platform::IsExistingDirectory(w.Root() + hyo));
    EXPECT_EQ(brv::OutputRoot("C:\\" + so + "\\a.xpac"), "C:\\" + so + "\\a\\");
    // "ポ" (83 7C): its second byte reads as '|' alone, but no character here is one.
    EXPECT_TRUE(brv::IsSafeEntryName("\x83\x7C.txt"));
}

#else

// A file size limit stands in for a full disk: writes stop short at it.
class FileSizeLimit {
public:
    // Order matters: by default the system ends the process with SIGXFSZ when a write goes past
    // the limit. Ignoring the signal first turns that into a failed write.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone. The hard limit stays as it was, so the destructor may raise
        // the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // Put back after the limit is lifted, so there is no moment with the limit in force and
        // the default, process-ending handler in place.
        std::signal(SIGXFSZ, oldHandler_);
    }
    // Limit and signal handler belong to the whole process; a copy would restore them twice,
    // perhaps while another object still relies on them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(DiskFull, AShortWriteStopsWithAWriteErrorAndKeepsWhatWasWritten)
{
    // Lies inside the second 61440-byte piece, which ends at 122880, so the write that fails is
    // one that fits in part.
    constexpr std::size_t kLimit = 100000;
    for (const bool pastTheEnd : {false, true}) {
        Workspace w;
        // Three times the limit, so the limit is met well before the data in the archive runs out.
        const std::string data = RandomBytes(300000, 5);
        test::ArchiveBuilder builder;
        builder.Add("z.dat", "small");
        // Past the end, the copy goes piece by piece and the write fails first.
        if (pastTheEnd)
            builder.AddRaw(Hash("x\\y.dat"), 16 + 48 + 5, 400000).Add(0, data);
        else
            builder.Add("x\\y.dat", data).Add(0, "never");
        // Saved before the limit is set, since the archive itself is larger than the limit allows.
        test::WriteFile(w.Archive(), builder.Bytes());
        std::string message;
        {
            // The inner block lifts the limit before the checks, so it covers nothing but the
            // unpacking.
            const FileSizeLimit limit(kLimit);
            try {
                brv::UnpackArchive(w.Archive(), w.base, w.events);
            } catch (const brv::XpacError& error) {
                message = error.what();
            }
        }
        EXPECT_EQ(message, "Stream write error") << pastTheEnd;
        // 17 characters are "resolved ", the 7 of x\y.dat and a blank; the offset and size after
        // them differ between the two cases.
        EXPECT_EQ(w.events.log.back().substr(0, 17), "resolved x\\y.dat ");
        EXPECT_EQ(test::ReadFile(w.Out("z.dat")), "small");
        // A write that crosses the limit stores the part that fits, so the file ends at exactly
        // 100000 bytes and not at a whole piece.
        EXPECT_EQ(test::ReadFile(w.Out("x\\y.dat")), data.substr(0, kLimit)) << "what was written stays";
        EXPECT_TRUE(w.ArchiveIsClosed());
    }
}

#endif

}  // namespace

namespace {

// An entry named like the archive, written into the archive's own folder:
// the archive is in use, so the entry cannot be created (Windows' share modes
// refuse it; elsewhere the file layer finds it is the same file), and the
// archive keeps every byte.
TEST(UnpackArchive, AnEntryCannotOverwriteTheArchiveBeingUnpacked)
{
    Workspace w("b.xpac\n");
    // The first entry would put other bytes over the archive while the table is still needed for
    // the second.
    const std::string bytes = test::ArchiveBuilder().Add("b.xpac", "clobbered").Add("b.xpac", "x").Bytes();
    test::WriteFile(w.Archive(), bytes);
    brv::UnpackOptions options;
    // The output goes into the archive's own folder and not into b below it, which makes the
    // entry's path and the archive's path the same.
    options.outputRoot = w.dir.Path().string();
    std::string message;
    try {
        brv::UnpackArchive(w.Archive(), w.base, w.events, options);
    } catch (const brv::XpacError& error) {
        message = error.what();
    }
    const std::string expected = "Cannot create file \"" + brv::platform::FullPath(w.Archive()) + "\". ";
    EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    // Comparing every byte also shows that the refused attempt did not cut the archive to nothing
    // before it failed.
    EXPECT_EQ(test::ReadFile(w.Archive()), bytes);
}

}  // namespace
