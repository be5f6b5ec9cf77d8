#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

#include "archive/archive_lock.h"
#include "archive/pending_archive.h"
#include "archive/rollback_journal.h"
#include "archive_builder.h"
#include "brv_hash.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/archive_reader.h"
#include "xpac/archive_update.h"
#include "xpac/hash_text.h"
#include "xpac/pack.h"
#include "xpac/xpac_error.h"

namespace {

namespace fs = std::filesystem;

brv::ArchiveTable LayoutOf(const std::string& path)
{
    const auto layout = brv::ArchiveReader(path).ReadTable(brv::TableUse::Rewriting);
    EXPECT_TRUE(layout);
    return layout.value_or(brv::ArchiveTable{});
}

std::string DataOf(const std::string& bytes, const brv::XpacEntry& entry)
{
    return bytes.substr(entry.dataOffset, entry.dataSize);
}

std::size_t FilesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

brv::UpdateSummary Update(const std::string& archive, brv::UpdateOptions options)
{
    const auto summary = brv::UpdateArchive(archive, options);
    EXPECT_TRUE(summary);
    return summary.value_or(brv::UpdateSummary{});
}

// An archive whose data leaves room after the table (as aligned archives do),
// entries of every kind, reserved words everywhere.
test::ArchiveBuilder Game(bool bigEndian, std::uint32_t alignment)
{
    test::ArchiveBuilder game(bigEndian);
    game.Reserved(0xCAFE, 0xF00D)
        .Align(alignment)
        .Add("keep.txt", "kept as it was")
        .Reserve(1)
        .Add("change.bin", std::string(3000, 'c'))
        .Reserve(2)
        .Add(0x0011AD62, "who?")
        .Reserve(3)
        .Add("drop.txt", "dropped")
        .Reserve(4)
        .Add("same.txt", "same")
        .Reserve(5)
        .AddSharing(brv_hash("change.bin"), 1, 6);
    return game;
}

TEST(Update, ReplacesAddsAndRemovesAndKeepsEverythingElseByteForByte)
{
    struct Case {
        std::uint32_t alignment;
        // Whether the first entry's data lies where the table, one record
        // longer, now stands: not where the alignment left room after it.
        bool firstMoves;
    };
    // Where the archive stands (under its journal), and through a copy.
    for (const bool throughCopy : {false, true})
    for (const bool bigEndian : {true, false}) {
        for (const Case c : {Case{1, true}, Case{16, true}, Case{4096, false}}) {
            SCOPED_TRACE(testing::Message() << (throughCopy ? "copy, " : "in place, ") << (bigEndian ? "big" : "little")
                                            << " endian, aligned to " << c.alignment);
            const test::TempDir dir;
            const std::string old = Game(bigEndian, c.alignment).Bytes();
            test::WriteFile(dir.Path() / "game.xpac", old);
            test::WriteFile(dir.Path() / "old.xpac", old);
            test::WriteFile(dir.Path() / "mod" / "change.bin", "changed");
            test::WriteFile(dir.Path() / "mod" / "same.txt", "same");
            test::WriteFile(dir.Path() / "mod" / "__Unknown" / "0011ad62", "now known data");
            test::WriteFile(dir.Path() / "mod" / "new" / "b.txt", "added b");
            test::WriteFile(dir.Path() / "more" / "a.txt", "added a");
            brv::UpdateOptions options;
            options.sources = {dir / "mod", dir / "more"};
            options.removals = {"DROP.TXT"};
            options.throughCopy = throughCopy;
            const brv::UpdateSummary summary = Update(dir / "game.xpac", options);
            EXPECT_EQ(summary.replaced, 2u);
            EXPECT_EQ(summary.added, 2u);
            EXPECT_EQ(summary.removed, 1u);
            EXPECT_EQ(summary.unchanged, 1u);
            EXPECT_EQ(summary.bytes, 7u + 14 + 7 + 7);

            const std::string bytes = test::ReadFile(dir.Path() / "game.xpac");
            const brv::ArchiveTable before = LayoutOf(dir / "old.xpac");
            const brv::ArchiveTable after = LayoutOf(dir / "game.xpac");
            EXPECT_EQ(after.byteOrder, before.byteOrder);
            EXPECT_EQ(after.headerReserved, (std::array<std::uint32_t, 2>{0xCAFE, 0xF00D}));
            ASSERT_EQ(after.entries.size(), 7u);
            // Kept records in their places, the added ones after them by name.
            const std::vector<std::uint32_t> hashes = {brv_hash("keep.txt"), brv_hash("change.bin"), 0x0011AD62,
                                                       brv_hash("same.txt"), brv_hash("change.bin"),
                                                       brv_hash("a.txt"),    brv_hash("new\\b.txt")};
            const std::vector<std::uint32_t> reserved = {1, 2, 3, 5, 6, 0, 0};
            const std::vector<std::string> data = {"kept as it was", "changed", "now known data", "same",
                                                   "changed",        "added a", "added b"};
            for (std::size_t i = 0; i < after.entries.size(); ++i) {
                EXPECT_EQ(after.entries[i].nameHash, hashes[i]) << i;
                EXPECT_EQ(after.entries[i].reserved, reserved[i]) << i;
                EXPECT_EQ(DataOf(bytes, after.entries[i]), data[i]) << i;
                EXPECT_EQ(after.entries[i].dataOffset % c.alignment, 0u) << i;
            }
            // The records of one hash share the new data.
            EXPECT_EQ(after.entries[1].dataOffset, after.entries[4].dataOffset);
            // Every old byte past the new table stands where it stood; only
            // data the table now covers went after the old end.
            const std::size_t tableEnd = 16 + 16 * after.entries.size();
            EXPECT_EQ(bytes.substr(tableEnd, old.size() - tableEnd), old.substr(tableEnd));
            if (c.firstMoves)
                EXPECT_GE(after.entries[0].dataOffset, old.size());
            else
                EXPECT_EQ(after.entries[0].dataOffset, before.entries[0].dataOffset);
            EXPECT_EQ(after.entries[3].dataOffset, before.entries[4].dataOffset);
            // No file is left beside the archive: no journal, no copy.
            EXPECT_EQ(FilesIn(dir.Path()), 4u);
        }
    }
}

TEST(Update, IntoANewArchiveLeavesTheOldOneAlone)
{
    const test::TempDir dir;
    const std::string old = Game(true, 16).Bytes();
    test::WriteFile(dir.Path() / "game.xpac", old);
    test::WriteFile(dir.Path() / "mod" / "keep.txt", "new text");
    test::WriteFile(dir.Path() / "taken.xpac", "taken");
    brv::UpdateOptions options;
    options.sources = {dir / "mod"};
    options.outputPath = dir / "taken.xpac";
    const std::string message = test::MessageOf([&] { brv::UpdateArchive(dir / "game.xpac", options); });
    EXPECT_TRUE(message.starts_with("Cannot create file \"" + (dir / "taken.xpac") + "\". ")) << message;
    EXPECT_EQ(test::ReadFile(dir.Path() / "taken.xpac"), "taken");

    options.replaceExisting = true;
    EXPECT_EQ(Update(dir / "game.xpac", options).replaced, 1u);
    EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), old);
    const brv::ArchiveTable updated = LayoutOf(dir / "taken.xpac");
    EXPECT_EQ(DataOf(test::ReadFile(dir.Path() / "taken.xpac"), updated.entries[0]), "new text");
    EXPECT_EQ(FilesIn(dir.Path()), 3u);
}

TEST(Update, RemovingOnlyDropsTheRecordsOfThatHash)
{
    const test::TempDir dir;
    const std::string old = Game(false, 1).Bytes();
    test::WriteFile(dir.Path() / "game.xpac", old);
    brv::UpdateOptions options;
    options.removals = {"change.bin", "0011ad62"};
    EXPECT_EQ(Update(dir / "game.xpac", options).removed, 3u);
    const brv::ArchiveTable after = LayoutOf(dir / "game.xpac");
    const std::string bytes = test::ReadFile(dir.Path() / "game.xpac");
    ASSERT_EQ(after.entries.size(), 3u);
    EXPECT_EQ(DataOf(bytes, after.entries[0]), "kept as it was");
    EXPECT_EQ(DataOf(bytes, after.entries[1]), "dropped");
    EXPECT_EQ(DataOf(bytes, after.entries[2]), "same");
    // The shorter table leaves zero bytes before the old data, which stays where it was.
    EXPECT_EQ(bytes.substr(16 + 16 * 3, 16 * 3), std::string(48, '\0'));
    EXPECT_EQ(bytes.substr(16 + 16 * 6), old.substr(16 + 16 * 6));
}

// Two records of one hash with their own data: unpacking leaves the last
// one's data on disk, while a game's lookup reads the first. A file that
// matches one of them is the unchanged unpacking and changes no record; one
// that matches none replaces them all. Either way the summary says so.
TEST(Update, RecordsOfOneHashWithOtherDataAreChangedOnlyByAnEditedFile)
{
    struct Case {
        const char* file;
        std::array<const char*, 2> after;
        std::uint64_t replaced;
        std::uint64_t unchanged;
    };
    const std::vector<Case> cases = {
        {"last", {"first", "last"}, 0, 1},
        {"first", {"first", "last"}, 0, 1},
        {"edited", {"edited", "edited"}, 1, 0},
    };
    for (const Case& c : cases) {
        const test::TempDir dir;
        test::WriteFile(dir.Path() / "game.xpac",
                        test::ArchiveBuilder().Add("twice.txt", "first").Add("other.txt", "o").Add("twice.txt", "last").Bytes());
        test::WriteFile(dir.Path() / "tree" / "twice.txt", c.file);
        brv::UpdateOptions options;
        options.sources = {dir / "tree"};
        const brv::UpdateSummary summary = Update(dir / "game.xpac", options);
        EXPECT_EQ(summary.replaced, c.replaced) << c.file;
        EXPECT_EQ(summary.unchanged, c.unchanged) << c.file;
        ASSERT_EQ(summary.sharedHashes.size(), 1u) << c.file;
        EXPECT_EQ(summary.sharedHashes[0].name, "twice.txt");
        EXPECT_EQ(summary.sharedHashes[0].hash, brv_hash("twice.txt"));
        EXPECT_EQ(summary.sharedHashes[0].records, 2u);
        EXPECT_EQ(summary.sharedHashes[0].replaced, c.replaced != 0) << c.file;
        const brv::ArchiveTable after = LayoutOf(dir / "game.xpac");
        const std::string bytes = test::ReadFile(dir.Path() / "game.xpac");
        ASSERT_EQ(after.entries.size(), 3u);
        EXPECT_EQ(DataOf(bytes, after.entries[0]), c.after[0]) << c.file;
        EXPECT_EQ(DataOf(bytes, after.entries[2]), c.after[1]) << c.file;
    }
}

TEST(Update, RefusalsLeaveTheArchiveAsItWas)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> removals;
        std::string message;  // after the temporary folder's path
    };
    const std::string sep(1, brv::platform::kPathSeparator);
    const std::vector<Case> cases = {
        {"a removal the archive lacks", {}, {"keep.txt", "nothing.txt"}, "game.xpac: no entry \"nothing.txt\""},
        {"a removed entry given as a file",
         {"drop.txt"},
         {"DROP.TXT"},
         "\"drop.txt\" is both removed and given as a file (\"{DIR}" + sep + "mod" + sep + "drop.txt\")"},
        {"a name beside the fallback name of its hash",
         {"same.txt", "__Unknown" + sep + brv::FormatHash(brv_hash("same.txt"))},
         {},
         "\"__Unknown\\" + brv::FormatHash(brv_hash("same.txt")) + "\" and \"same.txt\" share the hash " +
             brv::FormatHash(brv_hash("same.txt")) + "; an archive can hold only one of them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir dir;
        const std::string old = Game(true, 16).Bytes();
        test::WriteFile(dir.Path() / "game.xpac", old);
        fs::create_directories(dir.Path() / "mod");
        for (const std::string& file : c.files)
            test::WriteFile(dir.Path() / "mod" / file, "x");
        brv::UpdateOptions options;
        options.sources = {dir / "mod"};
        options.removals = c.removals;
        std::string want = c.message;
        if (const std::size_t at = want.find("{DIR}"); at != std::string::npos)
            want.replace(at, 5, dir.Path().string());
        const std::string archive = c.message.starts_with("game.xpac") ? "game.xpac" : dir / "game.xpac";
        const fs::path before = fs::current_path();
        fs::current_path(dir.Path());
        EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(archive, options); }), want);
        fs::current_path(before);
        EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), old);
        EXPECT_EQ(FilesIn(dir.Path()), 2u);
    }

    const test::TempDir dir;
    test::WriteFile(dir.Path() / "no.xpac", "NOPE and more");
    EXPECT_FALSE(brv::UpdateArchive(dir / "no.xpac", {}));
    EXPECT_EQ(test::ReadFile(dir.Path() / "no.xpac"), "NOPE and more");
}

TEST(Update, FilesChosenByThemselvesGoInUnderTheirOwnNames)
{
    for (const bool throughCopy : {false, true}) {
        SCOPED_TRACE(throughCopy ? "through a copy" : "in place");
        const test::TempDir dir;
        test::WriteFile(dir.Path() / "game.xpac", Game(false, 16).Bytes());
        test::WriteFile(dir.Path() / "picked" / "anything.dat", "changed");
        test::WriteFile(dir.Path() / "picked" / "unknown.dat", "now known data");
        test::WriteFile(dir.Path() / "picked" / "c.txt", "added c");
        // A part of a larger file, as a mod package holds its entries' data.
        test::WriteFile(dir.Path() / "picked" / "package", "<head>part of it<tail>");
        brv::UpdateOptions options;
        options.files = {{dir / "picked/anything.dat", "change.bin", brv::StampOf(dir / "picked/anything.dat")},
                         {dir / "picked/unknown.dat", "__Unknown\\0011AD62", std::nullopt},
                         {dir / "picked/c.txt", "new\\c.txt", std::nullopt},
                         {dir / "picked/package", "new\\part.bin", brv::StampOf(dir / "picked/package"),
                          brv::UpdateFile::Part{6, 10}}};
        options.removals = {"drop.txt"};
        options.throughCopy = throughCopy;
        const brv::UpdateSummary summary = Update(dir / "game.xpac", options);
        EXPECT_EQ(summary.replaced, 2u);
        EXPECT_EQ(summary.added, 2u);
        EXPECT_EQ(summary.removed, 1u);
        const std::string bytes = test::ReadFile(dir.Path() / "game.xpac");
        const brv::ArchiveTable after = LayoutOf(dir / "game.xpac");
        ASSERT_EQ(after.entries.size(), 7u);
        EXPECT_EQ(DataOf(bytes, after.entries[1]), "changed");
        EXPECT_EQ(DataOf(bytes, after.entries[2]), "now known data");
        EXPECT_EQ(after.entries[5].nameHash, brv_hash("new\\c.txt"));
        EXPECT_EQ(DataOf(bytes, after.entries[5]), "added c");
        EXPECT_EQ(after.entries[6].nameHash, brv_hash("new\\part.bin"));
        EXPECT_EQ(DataOf(bytes, after.entries[6]), "part of it");
    }

    // A part the file no longer holds is no entry's data.
    const test::TempDir dir;
    const std::string old = Game(false, 16).Bytes();
    test::WriteFile(dir.Path() / "game.xpac", old);
    test::WriteFile(dir.Path() / "package", "short");
    brv::UpdateOptions options;
    options.files = {{dir / "package", "part.bin", std::nullopt, brv::UpdateFile::Part{2, 10}}};
    EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(dir / "game.xpac", options); }), "Stream read error");
    EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), old);
}

TEST(Update, AChosenFileGoneOrChangedSinceItWasChosenChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> afterChoosing;
        std::string message;  // {FILE}: the chosen file's full path, {ARCHIVE}: the archive's
    };
    const std::string reason = brv::platform::SystemErrorText(ENOENT);
    const std::vector<Case> cases = {
        {"gone", [](const fs::path& file) { fs::remove(file); }, "Cannot open file \"{FILE}\". " + reason},
        {"another size", [](const fs::path& file) { test::WriteFile(file, "longer than it was"); },
         "Cannot update \"{ARCHIVE}\": \"{FILE}\" changed after it was chosen"},
        {"same size, written since",
         [](const fs::path& file) {
             test::WriteFile(file, "CHANGED");
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
         },
         "Cannot update \"{ARCHIVE}\": \"{FILE}\" changed after it was chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir dir;
        const std::string old = Game(true, 16).Bytes();
        test::WriteFile(dir.Path() / "game.xpac", old);
        const fs::path file = dir.Path() / "picked.bin";
        test::WriteFile(file, "changed");
        test::WriteFile(dir.Path() / "added.txt", "added");
        brv::UpdateOptions options;
        options.files = {{dir / "added.txt", "added.txt", brv::StampOf(dir / "added.txt")},
                         {file.string(), "change.bin", brv::StampOf(file.string())}};
        c.afterChoosing(file);
        std::string want = c.message;
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{FILE}", file.string()},
                                          std::pair<std::string, std::string>{"{ARCHIVE}", dir / "game.xpac"}})
            if (const std::size_t at = want.find(mark); at != std::string::npos)
                want.replace(at, mark.size(), value);
        EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(dir / "game.xpac", options); }), want);
        EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), old);
    }

    const test::TempDir dir;
    const std::string old = Game(true, 16).Bytes();
    test::WriteFile(dir.Path() / "game.xpac", old);
    test::WriteFile(dir.Path() / "x.txt", "x");
    for (const std::string name : {"..\\x.txt", "a\\\\b.txt", "a\nb.txt", ""}) {
        brv::UpdateOptions options;
        options.files = {{dir / "x.txt", name, std::nullopt}};
        EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(dir / "game.xpac", options); }),
                  "Cannot pack \"" + (dir / "x.txt") + "\": the name \"" + name + "\" cannot be stored in an archive");
        EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), old);
    }
}

TEST(Update, AnEntryCutShortThatStaysIsRefusedAndOneReplacedIsNot)
{
    const test::TempDir dir;
    // The last entry claims 100 bytes where the file holds 3.
    const std::string damaged = test::ArchiveBuilder(true).Add("keep.txt", "kept").AddRaw(brv_hash("cut.bin"), 52, 100).Bytes() + "abc";
    test::WriteFile(dir.Path() / "game.xpac", damaged);
    test::WriteFile(dir.Path() / "mod" / "new.txt", "new data");
    brv::UpdateOptions options;
    options.sources = {dir / "mod"};
    for (const bool throughCopy : {false, true}) {
        options.throughCopy = throughCopy;
        EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(dir / "game.xpac", options); }),
                  "Cannot update \"" + (dir / "game.xpac") + "\": the data of entry " +
                      brv::FormatHash(brv_hash("cut.bin")) + " runs past the end of the archive; the archive is damaged");
        EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), damaged);
    }
    test::WriteFile(dir.Path() / "mod" / "cut.bin", "whole");
    EXPECT_EQ(Update(dir / "game.xpac", options).replaced, 1u);
    const std::string bytes = test::ReadFile(dir.Path() / "game.xpac");
    const brv::ArchiveTable after = LayoutOf(dir / "game.xpac");
    EXPECT_EQ(DataOf(bytes, after.entries[1]), "whole");
    EXPECT_EQ(DataOf(bytes, after.entries[2]), "new data");
}

// The state a run leaves when it is killed while it writes: its journal whole
// on the disk, part of the change in the archive.
TEST(Compact, RewritesTheArchiveInItsOwnLayoutWithEveryRecordsData)
{
    for (const bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        const test::TempDir dir;
        // Records of one hash with data of their own, and the old bytes an
        // update leaves unreferenced.
        test::ArchiveBuilder game = Game(bigEndian, 16);
        // And two hashes that share one range: each gets data of its own, as
        // Compact says and as pack --like lays out the unpacking.
        game.Add(0x12345678, "first").Add(0x12345678, "second, longer").Add("empty.txt", "").AddSharing(0x0BADF00D, 4, 9);
        test::WriteFile(dir.Path() / "game.xpac", game.Bytes());
        test::WriteFile(dir.Path() / "mod" / "keep.txt", std::string(5000, 'k'));
        brv::UpdateOptions options;
        options.sources = {dir / "mod"};
        Update(dir / "game.xpac", options);
        const std::string before = test::ReadFile(dir.Path() / "game.xpac");
        const brv::ArchiveTable old = LayoutOf(dir / "game.xpac");

        const auto notKept = brv::CompactArchive(dir / "game.xpac");
        ASSERT_TRUE(notKept);
        EXPECT_FALSE(notKept->empty());
        const std::string after = test::ReadFile(dir.Path() / "game.xpac");
        const brv::ArchiveTable now = LayoutOf(dir / "game.xpac");
        EXPECT_LT(after.size(), before.size());
        EXPECT_EQ(now.byteOrder, old.byteOrder);
        EXPECT_EQ(now.headerReserved, old.headerReserved);
        ASSERT_EQ(now.entries.size(), old.entries.size());
        for (std::size_t i = 0; i < now.entries.size(); ++i) {
            EXPECT_EQ(now.entries[i].nameHash, old.entries[i].nameHash) << i;
            EXPECT_EQ(now.entries[i].reserved, old.entries[i].reserved) << i;
            EXPECT_EQ(DataOf(after, now.entries[i]), DataOf(before, old.entries[i])) << i;
            // An empty entry takes the position the data has reached, as packing places it.
            if (now.entries[i].dataSize != 0) {
                EXPECT_EQ(now.entries[i].dataOffset % 16, 0u) << i;
            }
        }
        // The records that shared one range still do; nothing is left to compact.
        EXPECT_EQ(now.entries[1].dataOffset, now.entries[5].dataOffset);
        EXPECT_TRUE(brv::LayoutNotKept(now).empty());
        const auto again = brv::CompactArchive(dir / "game.xpac");
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->empty());
        EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), after);
        EXPECT_EQ(FilesIn(dir.Path()), 2u);
    }

    // Data past the end: refused, the archive as it was.
    const test::TempDir dir;
    const std::string cut = test::ArchiveBuilder().Add("a.txt", "aaaa").AddRaw(7, 40, 100).Tail("  ").Bytes();
    test::WriteFile(dir.Path() / "cut.xpac", cut);
    EXPECT_EQ(test::MessageOf([&] { brv::CompactArchive(dir / "cut.xpac"); }), "Stream read error");
    EXPECT_EQ(test::ReadFile(dir.Path() / "cut.xpac"), cut);
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// An archive of Compact's test, with old bytes an update left unreferenced.
std::string Compactable(const test::TempDir& dir)
{
    test::ArchiveBuilder game = Game(true, 16);
    game.Add(0x12345678, "first").Add(0x12345678, "second, longer").Add("empty.txt", "");
    test::WriteFile(dir.Path() / "game.xpac", game.Bytes());
    test::WriteFile(dir.Path() / "mod" / "keep.txt", std::string(5000, 'k'));
    brv::UpdateOptions options;
    options.sources = {dir / "mod"};
    Update(dir / "game.xpac", options);
    test::WriteFile(dir.Path() / "mod" / "keep.txt", std::string(6000, 'K'));
    return test::ReadFile(dir.Path() / "game.xpac");
}

// A window's progress bar and Cancel: the writing is told as it goes, and a
// stop asked ends a run that writes a new file beside its target, leaving
// the target as it was; a change in place runs to its end under its journal.
TEST(WriteWatch, TellsTheWritingAndAStopLeavesTheArchiveAsItWas)
{
    std::stop_source stop;
    stop.request_stop();
    enum class Run { IntoANewArchive, ThroughACopy, Compact, InPlace };
    for (const Run run : {Run::IntoANewArchive, Run::ThroughACopy, Run::Compact, Run::InPlace}) {
        SCOPED_TRACE(static_cast<int>(run));
        const test::TempDir dir;
        const std::string before = Compactable(dir);
        std::vector<std::uint64_t> told;
        brv::WriteWatch watch{[&told](std::uint64_t done, std::uint64_t whole) {
                                  told.push_back(done);
                                  EXPECT_LE(done, whole);
                              },
                              stop.get_token()};
        const auto write = [&] {
            if (run == Run::Compact) {
                brv::PackOptions options;
                options.watch = watch;
                brv::CompactArchive(dir / "game.xpac", options);
                return;
            }
            brv::UpdateOptions options;
            options.sources = {dir / "mod"};
            options.outputPath = run == Run::IntoANewArchive ? dir / "new.xpac" : std::string();
            options.throughCopy = run == Run::ThroughACopy;
            options.watch = watch;
            brv::UpdateArchive(dir / "game.xpac", options);
        };
        if (run == Run::InPlace) {
            write();
            EXPECT_NE(test::ReadFile(dir.Path() / "game.xpac"), before);
            continue;
        }
        EXPECT_THROW(write(), brv::Stopped);
        EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), before);
        EXPECT_EQ(FilesIn(dir.Path()), 2u);
        // Without a stop: told to the whole, piece by piece.
        watch.stop = {};
        write();
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_NE(test::ReadFile(dir.Path() / (run == Run::IntoANewArchive ? "new.xpac" : "game.xpac")), before);
    }
}

struct KilledRun {
    std::string archive;
    std::string journal;
};

// The archive and its journal as a run killed midway leaves them: the mark
// on, part of the new table and new data written.
KilledRun KillMidway(const std::string& archivePath)
{
    KilledRun killed;
    brv::platform::File archive = brv::platform::File::OpenForUpdating(archivePath);
    const std::string newStart = "XPAC" + std::string(60, 'n');
    const brv::RollbackJournal journal(archivePath, archive, newStart, archive.Size() + 108);
    archive.WriteAt(4, newStart.data() + 4, 30);
    archive.WriteAt(archive.Size() + 100, "new data", 8);
    killed = {test::ReadFile(archivePath), test::ReadFile(brv::JournalPath(archivePath))};
    return killed;  // the journal's end rolls back: a run that fails puts the old archive back
}

std::string HalfWritten(const std::string& archive)
{
    return archive + ": a run that did not finish left this archive half-written; the next update of it rolls it back";
}

std::string Unsettled(const std::string& archive)
{
    return archive + ": a run that did not finish left this archive half-written and no rollback journal beside it "
                     "fits it; an update through the name that run used rolls it back";
}

struct Told {
    std::vector<brv::LeftOverFile> files;
    brv::LeftOverReport Report()
    {
        return [this](const brv::LeftOverFile& file) { files.push_back(file); };
    }
};

TEST(RollbackJournal, AKilledRunIsRolledBackByTheNextWriterAndStopsReaders)
{
    const test::TempDir dir;
    const std::string game = dir / "game.xpac";
    const std::string old = Game(false, 16).Bytes();
    test::WriteFile(game, old);
    brv::UpdateOptions removal;
    removal.removals = {"drop.txt"};
    Update(game, removal);
    const std::string expected = test::ReadFile(game);

    test::WriteFile(game, old);
    const KilledRun killed = KillMidway(game);
    EXPECT_EQ(test::ReadFile(game), old);
    EXPECT_FALSE(brv::platform::PathExists(brv::JournalPath(game)));
    EXPECT_EQ(killed.archive.substr(0, 4), "XPW!");

    struct Case {
        const char* what;
        std::string archive;
        std::string journal;
        bool rolledBack;
    };
    const std::vector<Case> cases = {
        {"killed midway", killed.archive, killed.journal, true},
        // Cut short, it was never flushed: its run wrote nothing into the archive.
        {"a journal cut short", old, killed.journal.substr(0, killed.journal.size() - 1), false},
        {"a journal without its checksum", old, killed.journal.substr(0, 40), false},
        {"a hand-made journal", old, "XPACJRN2" + std::string(56, '\0'), false},
        // Killed after the change stood whole, before the journal went: rolled back too.
        {"killed before the journal's removal", expected, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.journal.empty()) {
            // The journal of the removal itself, over the archive it made.
            std::string journal;
            test::WriteFile(game, old);
            {
                brv::platform::File archive = brv::platform::File::OpenForUpdating(game);
                const brv::RollbackJournal written(game, archive, expected.substr(0, 200), expected.size());
                journal = test::ReadFile(brv::JournalPath(game));
            }
            test::WriteFile(game, c.archive);
            test::WriteFile(brv::JournalPath(game), journal);
        } else {
            test::WriteFile(game, c.archive);
            test::WriteFile(brv::JournalPath(game), c.journal);
        }
        // Readers go by the mark: a change that stood whole reads as it is.
        if (c.archive.compare(0, 4, "XPW!") == 0) {
            EXPECT_EQ(test::MessageOf([&] { brv::ArchiveReader(game).ReadTable(); }), HalfWritten(game));
        }
        Told told;
        removal.onLeftOver = told.Report();
        Update(game, removal);
        ASSERT_EQ(told.files.size(), 1u);
        EXPECT_EQ(told.files[0].path, brv::JournalPath(game));
        EXPECT_EQ(told.files[0].rolledBack, c.rolledBack);
        EXPECT_EQ(told.files[0].keptAs, "");
        EXPECT_EQ(test::ReadFile(game), expected);
        EXPECT_EQ(FilesIn(dir.Path()), 1u);
    }
}

// A journal is used only on the archive it was written for: whatever else
// stands at its name is set aside, named, and the archive is not touched.
TEST(RollbackJournal, AJournalThatFitsNothingIsSetAsideAndTheArchiveUntouched)
{
    const test::TempDir dir;
    const std::string game = dir / "game.xpac";
    const std::string other = dir / "other.xpac";
    const std::string old = Game(false, 16).Bytes();
    test::WriteFile(other, Game(true, 4).Bytes());
    const std::string foreign = KillMidway(other).journal;

    struct Case {
        const char* what;
        std::function<void()> make;
        // Readers refuse an archive whose journal stands beside it; one of
        // the format before identities might be its own.
        bool readable = true;
    };
    const std::vector<Case> cases = {
        {"another archive's journal", [&] { test::WriteFile(brv::JournalPath(game), foreign); }},
        {"an older format's", [&] { test::WriteFile(brv::JournalPath(game), "XPACJRN1" + std::string(24, '\0')); },
         false},
        {"a folder", [&] { std::filesystem::create_directory(brv::JournalPath(game)); }},
        // Sparse: read whole it would cost 2 GiB; what it claims is bounded by the archive.
        {"a journal that claims more than the archive holds",
         [&] {
             test::WriteFile(brv::JournalPath(game), "XPACJRN2");
             std::filesystem::resize_file(brv::JournalPath(game), std::uint64_t{2} << 30);
         }},
#ifndef _WIN32
        {"a dangling link", [&] { std::filesystem::create_symlink(dir / "nowhere", brv::JournalPath(game)); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(brv::JournalPath(game).c_str(), 0600), 0); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(game, old);
        c.make();
        if (c.readable) {
            EXPECT_TRUE(brv::ArchiveReader(game).ReadTable());
        } else {
            EXPECT_EQ(test::MessageOf([&] { brv::ArchiveReader(game).ReadTable(); }), HalfWritten(game));
        }
        Told told;
        brv::UpdateOptions nothing;
        nothing.onLeftOver = told.Report();
        Update(game, nothing);
        EXPECT_EQ(test::ReadFile(game), old);
        ASSERT_EQ(told.files.size(), 1u);
        EXPECT_FALSE(told.files[0].rolledBack);
        EXPECT_FALSE(brv::platform::PathExists(brv::JournalPath(game)));
        ASSERT_TRUE(brv::platform::PathExists(told.files[0].keptAs)) << told.files[0].keptAs;
        EXPECT_EQ(told.files[0].keptAs.rfind(brv::JournalPath(game) + ".", 0), 0u);
        std::filesystem::remove_all(told.files[0].keptAs);
    }

    // The archive killed midway, its journal damaged: nothing rolls it back.
    const KilledRun killed = KillMidway(game);
    test::WriteFile(game, killed.archive);
    std::string damaged = killed.journal;
    damaged[70] ^= 1;
    test::WriteFile(brv::JournalPath(game), damaged);
    brv::UpdateOptions nothing;
    EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(game, nothing); }), Unsettled(game));
    EXPECT_EQ(test::ReadFile(game), killed.archive);
    EXPECT_EQ(test::MessageOf([&] { brv::ArchiveReader(game).ReadTable(); }), HalfWritten(game));
}

// pack over an archive, -o onto one, and a new archive where a killed run's
// journal still lies: each deals with that journal first and says how.
TEST(RollbackJournal, WritersThatReplaceAnArchiveSettleItsJournalFirst)
{
    const test::TempDir dir;
    const std::string game = dir / "game.xpac";
    const std::string old = Game(false, 16).Bytes();
    test::WriteFile(dir.Path() / "tree" / "a.txt", "new archive");
    brv::PackOptions force;
    force.replaceExisting = true;
    Told told;
    force.onLeftOver = told.Report();

    const KilledRun killed = [&] {
        test::WriteFile(game, old);
        return KillMidway(game);
    }();
    test::WriteFile(game, killed.archive);
    test::WriteFile(brv::JournalPath(game), killed.journal);
    brv::PackFolder(dir / "tree", game, force);
    ASSERT_EQ(told.files.size(), 1u);
    EXPECT_TRUE(told.files[0].rolledBack);
    EXPECT_FALSE(brv::platform::PathExists(brv::JournalPath(game)));
    EXPECT_TRUE(brv::ArchiveReader(game).ReadTable());

    // The archive deleted and a new one packed: the journal fits no archive.
    told.files.clear();
    std::filesystem::remove(game);
    test::WriteFile(brv::JournalPath(game), killed.journal);
    brv::PackFolder(dir / "tree", game, force);
    ASSERT_EQ(told.files.size(), 1u);
    EXPECT_NE(told.files[0].keptAs, "");
    const std::string packed = test::ReadFile(game);
    brv::UpdateOptions nothing;
    Update(game, nothing);
    EXPECT_EQ(test::ReadFile(game), packed);
}

#ifndef _WIN32
// The journal belongs to the file, not to the name: a run killed through one
// hard link is seen through every other, and only its own name rolls it back.
TEST(RollbackJournal, AHardLinkSeesTheHalfWrittenArchive)
{
    const test::TempDir dir;
    const std::string game = dir / "game.xpac";
    const std::string linked = dir / "linked.xpac";
    const std::string old = Game(false, 16).Bytes();
    test::WriteFile(game, old);
    std::filesystem::create_hard_link(game, linked);
    const KilledRun killed = KillMidway(linked);
    {
        brv::platform::File archive = brv::platform::File::OpenForUpdating(linked);
        archive.WriteAt(0, killed.archive.data(), killed.archive.size());
    }
    test::WriteFile(brv::JournalPath(linked), killed.journal);
    EXPECT_EQ(test::MessageOf([&] { brv::ArchiveReader(game).ReadTable(); }), HalfWritten(game));
    brv::UpdateOptions change;
    test::WriteFile(dir.Path() / "mod" / "keep.txt", "v3");
    change.sources = {dir / "mod"};
    EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(game, change); }), Unsettled(game));
    EXPECT_EQ(test::ReadFile(game), killed.archive);
    Told told;
    brv::UpdateOptions nothing;
    nothing.onLeftOver = told.Report();
    Update(linked, nothing);
    ASSERT_EQ(told.files.size(), 1u);
    EXPECT_TRUE(told.files[0].rolledBack);
    EXPECT_EQ(test::ReadFile(game), old);
    EXPECT_EQ(Update(game, change).replaced, 1u);
}
#endif

TEST(ArchiveLock, ASecondWriterIsRefusedOrWaits)
{
    const test::TempDir dir;
    const std::string game = dir / "game.xpac";
    const std::string old = Game(true, 16).Bytes();
    test::WriteFile(game, old);
    test::WriteFile(dir.Path() / "mod" / "keep.txt", "new text");
    brv::UpdateOptions options;
    options.sources = {dir / "mod"};
    auto writer = std::make_unique<brv::platform::File>(brv::LockForWriting(game, "game.xpac", true, 0));
    // The live writer's journal is its own: the refused run must not roll it back.
    test::WriteFile(brv::JournalPath(game), "a live run's journal");
    for (const bool throughCopy : {false, true}) {
        options.throughCopy = throughCopy;
        EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(game, options); }),
                  game + ": another program is writing this archive");
        EXPECT_EQ(test::ReadFile(game), old);
        EXPECT_EQ(test::ReadFile(brv::JournalPath(game)), "a live run's journal");
    }
    // A reader waits for the writer a bounded time, and a stop ends its wait at once.
    brv::ReadOptions brief;
    brief.waitSeconds = 0.05;
    try {
        brv::ArchiveReader reader(game, brief);
        ADD_FAILURE() << "read while a writer held the archive";
    } catch (const brv::XpacError& failure) {
        EXPECT_EQ(std::string(failure.what()), game + ": another program is writing this archive");
        EXPECT_EQ(failure.Kind(), brv::ErrorKind::AnotherWriter);
    }
    std::stop_source stop;
    brv::ReadOptions stoppable;
    stoppable.waitSeconds = 600;
    stoppable.stop = stop.get_token();
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request_stop();
    });
    EXPECT_THROW(brv::ArchiveReader(game, stoppable), brv::Stopped);
    asker.join();

    // A writer killed while this one waited: its journal is rolled back
    // under the lock, through a handle that can write, whichever way this
    // run writes.
    brv::platform::RemoveFile(brv::JournalPath(game));
    options.waitSeconds = 60;
    for (const bool throughCopy : {true, false}) {
        options.throughCopy = throughCopy;
        test::WriteFile(game, old);
        writer.reset();
        writer = std::make_unique<brv::platform::File>(brv::LockForWriting(game, "game.xpac", true, 0));
        std::thread killedWriter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const KilledRun killed = KillMidway(game);
            writer->WriteAt(0, killed.archive.data(), killed.archive.size());
            test::WriteFile(brv::JournalPath(game), killed.journal);
            writer.reset();
        });
        Told told;
        options.onLeftOver = told.Report();
        EXPECT_EQ(Update(game, options).replaced, 1u);
        killedWriter.join();
        ASSERT_EQ(told.files.size(), 1u);
        EXPECT_TRUE(told.files[0].rolledBack);
        EXPECT_EQ(DataOf(test::ReadFile(game), LayoutOf(game).entries[0]), "new text");
    }
}

// A writer kept out by readers says so, and waits for them as for a writer.
TEST(ArchiveLock, AWriterToldOfReadersWaitsForThem)
{
    const test::TempDir dir;
    const std::string game = dir / "game.xpac";
    test::WriteFile(game, Game(false, 16).Bytes());
    test::WriteFile(dir.Path() / "mod" / "keep.txt", "new text");
    brv::UpdateOptions options;
    options.sources = {dir / "mod"};
    auto reader = std::make_unique<brv::ArchiveReader>(game);
    try {
        brv::UpdateArchive(game, options);
        ADD_FAILURE() << "wrote while a reader held the archive";
    } catch (const brv::XpacError& failure) {
        EXPECT_EQ(std::string(failure.what()), game + ": another program is reading this archive");
        EXPECT_EQ(failure.Kind(), brv::ErrorKind::AnotherReader);
    }
    options.waitSeconds = 60;
    std::thread done([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reader.reset();
    });
    EXPECT_EQ(Update(game, options).replaced, 1u);
    done.join();
}

#ifndef _WIN32
// A classic record lock on one byte, as the Wine server keeps the lock of a
// Windows build's LockFileEx: held by another process (a child here), since
// a process's own closes of the file would let go of it.
class RecordLockHolder {
public:
    RecordLockHolder(const std::string& path, short type)
    {
        int ready[2];
        int done[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(done), 0);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(done[1]);
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock range = Range(type);
            const char held = ::fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            char ignored;
            (void)!::read(done[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char held = 'n';
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(held, 'y');
    }
    ~RecordLockHolder()
    {
        ::close(done_);
        ::waitpid(child_, nullptr, 0);
    }
    RecordLockHolder(const RecordLockHolder&) = delete;
    RecordLockHolder& operator=(const RecordLockHolder&) = delete;

    static struct flock Range(short type)
    {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = 0x7FFFFFFFFFFFFFFE;
        range.l_len = 1;
        return range;
    }

private:
    pid_t child_ = -1;
    int done_ = -1;
};

// Windows builds under Wine and this one meet at the one lock: its record
// lock kept by another process keeps this side's writers out, and this
// side's lock is a record lock for that process too (tested for real against
// xpac.exe under Wine by tests/e2e/wine_native_lock.py).
TEST(ArchiveLock, TheLockOfWindowsBuildsUnderWineKeepsWritersOutHere)
{
    const test::TempDir dir;
    const std::string game = dir / "game.xpac";
    test::WriteFile(game, Game(false, 16).Bytes());
    brv::ReadOptions brief;
    brief.waitSeconds = 0;
    {
        const RecordLockHolder windowsWriter(game, F_WRLCK);
        EXPECT_EQ(test::MessageOf([&] { brv::LockForWriting(game, "game.xpac", true, 0); }),
                  "game.xpac: another program is writing this archive");
        EXPECT_EQ(test::MessageOf([&] { brv::ArchiveReader(game, brief); }),
                  game + ": another program is writing this archive");
    }
    {
        const RecordLockHolder windowsReader(game, F_RDLCK);
        EXPECT_EQ(test::MessageOf([&] { brv::LockForWriting(game, "game.xpac", true, 0); }),
                  "game.xpac: another program is reading this archive");
        EXPECT_NO_THROW(brv::ArchiveReader(game, brief));
    }
    // A writer here, even one that may only read the archive, keeps the
    // record lock for itself; a reader shares it.
    for (const bool writable : {true, false}) {
        std::optional<brv::platform::File> writer(brv::LockForWriting(game, "game.xpac", writable, 0));
        const pid_t probe = ::fork();
        if (probe == 0) {
            const int fd = ::open(game.c_str(), O_RDWR);
            struct flock range = RecordLockHolder::Range(F_WRLCK);
            ::_exit(::fcntl(fd, F_SETLK, &range) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(probe, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 1) << "writable " << writable;
        writer.reset();
    }
}
#endif

// An archive this user may not write is refused alike whether it would be
// changed in place or replaced by a new file renamed over it.
TEST(ArchiveLock, AnArchiveThisUserMayNotWriteIsNotReplacedEither)
{
    const test::TempDir dir;
    const std::string game = dir / "game.xpac";
    const std::string old = Game(false, 16).Bytes();
    test::WriteFile(game, old);
    test::WriteFile(dir.Path() / "mod" / "keep.txt", "new text");
    fs::permissions(game, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root's writes pass any permission: only the system's own refusal is under test.
    if (std::ofstream(game, std::ios::app).is_open())
        GTEST_SKIP() << "this user may write read-only files";
    brv::UpdateOptions options;
    options.sources = {dir / "mod"};
    brv::PackOptions force;
    force.replaceExisting = true;
    const std::string refused = test::MessageOf([&] { brv::UpdateArchive(game, options); });
    EXPECT_EQ(refused.rfind("Cannot open file \"" + game + "\". ", 0), 0u) << refused;
    options.throughCopy = true;
    EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(game, options); }), refused);
    EXPECT_EQ(test::MessageOf([&] { brv::PackFolder(dir / "mod", game, force); }), refused);
    EXPECT_EQ(test::ReadFile(game), old);
    EXPECT_EQ(FilesIn(dir.Path()), 2u);
    fs::permissions(game, fs::perms::owner_write, fs::perm_options::add);
}

TEST(PendingArchive, LeftOversOfKilledRunsAreKnownByNameAndRemoved)
{
    struct Case {
        std::string name;
        bool pending;
    };
    const std::vector<Case> cases = {
        {".game.xpac.0123ABCD.tmp", true},   {".game.xpac.0123ABCG.tmp", false}, {".game.xpac.0123ABC.tmp", false},
        {"game.xpac.0123ABCD.tmp", false},   {".game.xpac.0123ABCD.tmp2", false}, {".other.xpac.0123ABCD.tmp", false},
        {".game.xpacX0123ABCD.tmp", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brv::IsPendingFileName(c.name, "game.xpac"), c.pending) << c.name;
    // Only the names PendingArchive makes.
    EXPECT_FALSE(brv::IsPendingFileName(".game.xpac.0123abcd.tmp", "game.xpac"));

    const test::TempDir dir;
    for (const Case& c : cases)
        test::WriteFile(dir.Path() / c.name, "partial");
    test::WriteFile(dir.Path() / "game.xpac", "the archive");
    const auto leftOvers = brv::RemoveLeftOverFiles(dir / "game.xpac");
    ASSERT_EQ(leftOvers.size(), 1u);
    EXPECT_EQ(leftOvers[0].path, dir / ".game.xpac.0123ABCD.tmp");
    EXPECT_TRUE(leftOvers[0].removed);
    EXPECT_EQ(FilesIn(dir.Path()), cases.size());

    // Nor is one packed when it lies in the folder being packed.
    test::WriteFile(dir.Path() / ".game.xpac.FFFFFFFF.tmp", "partial");
    brv::PackOptions replace;
    replace.replaceExisting = true;
    const auto entries = brv::PackFolder(dir.Path().string(), dir / "game.xpac", replace);
    EXPECT_EQ(entries.size(), cases.size() - 1);
}

}  // namespace
