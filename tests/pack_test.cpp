/*
 * Checks what packing a folder into an XPAC archive writes, what it refuses, and that unpacking
 * gives the same files back. The tests fill a folder, call PackFolder or PackFolderLike, and
 * compare the returned entries with the raw bytes, with the table ArchiveReader reads, or with the
 * tree UnpackArchive writes. An archive holds hashes instead of names, so a round trip first
 * writes a names list and loads it into a NameBase. Refusals are compared by message, and often by
 * what is left on disk. Tests that touch the disk make a TempDir of their own, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/archive_reader.h"
#include "xpac/archive_update.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/name_base.h"
#include "xpac/pack.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// A constant instead of an #ifdef around the tests, so that a body skipped on one platform is
// still compiled there.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// UnpackArchive reports its progress to an UnpackEvents object; these tests look at the result on
// disk, so every event is dropped.
class NoEvents : public brv::UnpackEvents {
public:
    void EntryStarted(std::uint32_t, std::int32_t) override {}
    void EntryResolved(const std::string&, std::uint32_t, std::uint32_t) override {}
    void EntryWritten() override {}
    void UnpackFinished() override {}
};

// The files of a folder, by path relative to it, with their bytes.
std::vector<std::pair<std::string, std::string>> TreeOf(const fs::path& root)
{
    // Only regular files are listed, so an empty folder on one side alone does not make two trees
    // differ.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files.emplace_back(fs::relative(item.path(), root).generic_string(), test::ReadFile(item.path()));
    // Directory iteration has no defined order; without the sort two equal trees could compare
    // unequal.
    std::sort(files.begin(), files.end());
    return files;
}

// A small tree with the shapes that matter to a packer: nested folders, an empty file, an
// upper-case name among lower-case ones, and data that starts with a zero byte. That last one
// needs its length given, because a plain literal would end at the zero.
void MakeTree(const test::TempDir& dir)
{
    test::WriteFile(dir.Path() / "tree" / "b.txt", "bee");
    test::WriteFile(dir.Path() / "tree" / "a" / "c.dat", std::string(70000, 'c'));
    test::WriteFile(dir.Path() / "tree" / "a" / "deep" / "empty", "");
    test::WriteFile(dir.Path() / "tree" / "A2.bin", std::string("\0\1\2", 3));
}

TEST(Pack, LaysOutTheTableAfterTheHeaderAndTheDataAfterTheTableInNameOrder)
{
    const test::TempDir dir;
    MakeTree(dir);
    const auto entries = brv::PackFolder(dir / "tree", dir / "out.xpac");

    // Stored names use '\' on every platform. 'A' (65) sorts before 'a' (97), and the result is
    // the same with case folded, since '2' (50) sorts before '\' (92).
    const std::vector<std::string> names = {"A2.bin", "a\\c.dat", "a\\deep\\empty", "b.txt"};
    ASSERT_EQ(entries.size(), names.size());
    const std::string bytes = test::ReadFile(dir.Path() / "out.xpac");
    // The header is 16 bytes: the magic, the entry count as a big-endian word, and two reserved
    // words that are zero. The length is given because the literal holds zero bytes.
    EXPECT_EQ(bytes.substr(0, 16), std::string("XPAC\0\0\0\4\0\0\0\0\0\0\0\0", 16));
    // Each record also takes 16 bytes, so with four entries the data starts at 80.
    std::uint32_t offset = 16 + 16 * 4;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].nameHash, brv_hash(names[i].c_str()));
        // For data sizes 3, 70000, 0 and 3 the offsets are 80, 83, 70083 and 70083, and the file
        // ends at 70086. There is no padding, and an empty file shares its offset with the entry
        // that follows.
        EXPECT_EQ(entries[i].dataOffset, offset);
        // The record's reserved word is zero.
        EXPECT_EQ(bytes.substr(16 + 16 * i + 12, 4), std::string(4, '\0'));
        offset += entries[i].dataSize;
    }
    EXPECT_EQ(bytes.size(), offset);

    // The checks above compare the table with the entries PackFolder returned; reading the archive
    // back shows that the records on disk say the same.
    const auto table = brv::ArchiveReader(dir / "out.xpac").ReadTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->byteOrder, brv::XpacByteOrder::BigEndian);
    EXPECT_EQ(table->entries[1].dataSize, 70000u);
}

TEST(Pack, RoundTripGivesBackTheTreeInEitherByteOrder)
{
    for (const auto order : {brv::XpacByteOrder::BigEndian, brv::XpacByteOrder::LittleEndian}) {
        const test::TempDir dir;
        MakeTree(dir);
        brv::PackOptions options;
        options.byteOrder = order;
        const auto entries = brv::PackFolder(dir / "tree", dir / "out.xpac", options);
        std::string list;
        // The archive keeps only hashes, so the names for the list come from the entries that
        // PackFolder returned. Without them the files would unpack under fallback names and the
        // trees would differ.
        for (const auto& entry : entries)
            list += entry.name + "\r\n";
        test::WriteFile(dir.Path() / "names.list", list);

        brv::NameBase base;
        base.LoadNameBase(dir / "names.list");
        NoEvents events;
        // With no output folder given, out.xpac unpacks into "out" beside it, which is the tree
        // compared next.
        ASSERT_EQ(brv::UnpackArchive(dir / "out.xpac", base, events), brv::UnpackResult::Unpacked);
        EXPECT_EQ(TreeOf(dir.Path() / "out"), TreeOf(dir.Path() / "tree"));
        // The magic follows the byte order like any other word, so its four letters appear
        // reversed in a little-endian archive.
        EXPECT_EQ(test::ReadFile(dir.Path() / "out.xpac").substr(0, 4),
                  order == brv::XpacByteOrder::BigEndian ? "XPAC" : "CAPX");
    }
}

TEST(Pack, NamesThatShareAHashAreRefusedNamingBoth)
{
    // 'A' (65) and the byte 0xBE (-66) differ by 131, the multiplier: "AB"
    // and "\xBE" "C" share a hash.
    ASSERT_EQ(brv_hash("AB"), brv_hash("\xBE" "C"));
    const test::TempDir dir;
    // Made through the engine's own 8-bit calls: the byte 0xBE is no UTF-8.
    const std::string folder = (dir / "tree") + brv::platform::kPathSeparator + "x";
    ASSERT_TRUE(brv::platform::MakeDirectory(dir / "tree") && brv::platform::MakeDirectory(folder));
    // The literal is split because a hex escape takes every hex digit after it, and 'C' is one.
    // Both files get the same single byte: equal data does not excuse a shared hash.
    for (const std::string name : {"AB", "\xBE" "C"}) {
        brv::platform::File file = brv::platform::File::Create(folder + brv::platform::kPathSeparator + name);
        ASSERT_EQ(file.Write("1", 1), 1u);
    }
    // The names are given in sorted order, and std::string compares bytes as unsigned, so 'A'
    // (0x41) comes before 0xBE. The message carries the whole stored path, including the folder
    // "x".
    EXPECT_EQ(test::MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); }),
              std::string("\"x\\AB\" and \"x\\\xBE" "C\" share the hash ") + brv::FormatHash(brv_hash("x\\AB")) +
                  "; an archive can hold only one of them");
    EXPECT_FALSE(fs::exists(dir.Path() / "out.xpac"));
    // Only "tree" is left in the folder, so no partly written archive stays behind under another
    // name either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// The hash folds ASCII case, so two names that differ only in case cannot both be stored.
TEST(Pack, CaseTwinsAreRefused)
{
    if (kWindows)
        GTEST_SKIP() << "one folder cannot hold case twins on Windows";
    const test::TempDir dir;
    test::WriteFile(dir.Path() / "tree" / "Readme.txt", "1");
    test::WriteFile(dir.Path() / "tree" / "README.TXT", "2");
    // README.TXT is named first because 'E' (69) sorts before 'e' (101). The expected hash is
    // taken from a third spelling, all in lower case, which gives the same value.
    EXPECT_EQ(test::MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); }),
              "\"README.TXT\" and \"Readme.txt\" share the hash " + brv::FormatHash(brv_hash("readme.txt")) +
                  "; an archive can hold only one of them");
}

TEST(Pack, AnExistingArchiveStaysUnlessReplacing)
{
    const test::TempDir dir;
    MakeTree(dir);
    test::WriteFile(dir.Path() / "out.xpac", "old archive");
    // Only the start of the message is compared below, since the reason after it comes from the
    // system and differs between platforms.
    const std::string message = test::MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); });
    EXPECT_TRUE(message.starts_with("Cannot create file \"" + (dir / "out.xpac") + "\". ")) << message;
    EXPECT_EQ(test::ReadFile(dir.Path() / "out.xpac"), "old archive");
    // No new file is left behind beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);

    brv::PackOptions replace;
    replace.replaceExisting = true;
    brv::PackFolder(dir / "tree", dir / "out.xpac", replace);
    EXPECT_EQ(test::ReadFile(dir.Path() / "out.xpac").substr(0, 4), "XPAC");
    // Still just "tree" and "out.xpac": replacing leaves neither the old archive nor a working
    // file beside the new one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

// When the target lies in the folder being packed, the old archive is there while the files are
// listed. If it were taken as an input, each repacking would store the previous archive inside the
// new one.
TEST(Pack, TheArchiveInsideItsOwnFolderIsNotPacked)
{
    const test::TempDir dir;
    test::WriteFile(dir.Path() / "a.txt", "a");
    test::WriteFile(dir.Path() / "self.xpac", "old");
    brv::PackOptions replace;
    replace.replaceExisting = true;
    const auto entries = brv::PackFolder(dir.Path().string(), dir / "self.xpac", replace);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "a.txt");
}

TEST(Pack, NamesThatWouldNotComeBackAreRefused)
{
    if (kWindows)
        GTEST_SKIP() << "Windows file names hold no '\\', ':' or line end";
    // A '\' would be read as a folder separator on the way back, so "a\b" would return as file "b"
    // in folder "a". A ':' has a meaning of its own in Windows paths, and a line end would split
    // the name in a names list, which holds one name per line.
    for (const std::string name : {"a\\b", "drive:x", "two\nlines"}) {
        const test::TempDir dir;
        test::WriteFile(dir.Path() / "tree" / "sub" / name, "x");
        // The expected path can use '/' outright, because this part is not reached on Windows.
        EXPECT_EQ(test::MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); }),
                  "Cannot pack \"" + (dir / "tree") + "/sub/" + name + "\": its name cannot be stored in an archive");
        EXPECT_FALSE(fs::exists(dir.Path() / "out.xpac"));
    }
}

TEST(Pack, AMissingFolderSaysSo)
{
    const test::TempDir dir;
    EXPECT_EQ(test::MessageOf([&] { brv::PackFolder(dir / "none", dir / "out.xpac"); }),
              "Cannot open folder \"" + (dir / "none") + "\". Not a folder");
    EXPECT_FALSE(fs::exists(dir.Path() / "out.xpac"));

    // The archive's folder is missing: the message names the archive, not the
    // new file that would have been written beside it.
    test::WriteFile(dir.Path() / "tree" / "a.txt", "a");
    const std::string target = (dir / "none") + brv::platform::kPathSeparator + "out.xpac";
    const std::string message = test::MessageOf([&] { brv::PackFolder(dir / "tree", target); });
    EXPECT_TRUE(message.starts_with("Cannot create file \"" + target + "\". ")) << message;
}

// Only files become entries. Folders alone leave an archive that is just the 16-byte header with a
// count of zero, and empty folders do not come back from an unpacking.
TEST(Pack, AnEmptyFolderGivesAnArchiveWithoutEntries)
{
    const test::TempDir dir;
    fs::create_directories(dir.Path() / "tree" / "only" / "folders");
    EXPECT_TRUE(brv::PackFolder(dir / "tree", dir / "out.xpac").empty());
    EXPECT_EQ(test::ReadFile(dir.Path() / "out.xpac"), std::string("XPAC\0\0\0\0\0\0\0\0\0\0\0\0", 16));
}

}  // namespace

namespace {

// A modder's unpacking of an archive, with the names list it was unpacked with.
void UnpackInto(const std::string& archive, const std::string& listPath, const std::string& folder)
{
    brv::NameBase base;
    base.LoadNameBase(listPath);
    NoEvents events;
    brv::UnpackOptions options;
    options.outputRoot = folder;
    // In a helper, ASSERT_EQ leaves only the helper and the calling test goes on, so a failed
    // unpacking also shows up in the caller's later checks. The macro needs a function that
    // returns void.
    ASSERT_EQ(brv::UnpackArchive(archive, base, events, options), brv::UnpackResult::Unpacked);
}

#ifdef _WIN32
// Names whose '\' byte is the second byte of a double-byte character: "ソ"
// (83 5C) and "表" (95 5C) in code page 932. Unpacking writes them, so packing
// and updating must take them back. CTest runs this under Wine with a
// Japanese locale and XPAC_EXPECT_ACP=932; elsewhere it has nothing to show.
TEST(DoubleByte, NamesWhoseTrailByteReadsAsASeparatorPackAndComeBack)
{
    const char* expected = std::getenv("XPAC_EXPECT_ACP");
    if (::GetACP() != 932) {
        // With the variable set, another code page is a failure and not a skip; otherwise a
        // wrongly set up run would look like a pass.
        if (expected != nullptr)
            FAIL() << "code page " << ::GetACP() << ", expected " << expected;
        GTEST_SKIP() << "not code page 932";
    }
    const std::string so = "\x83\x5C";
    const std::string hyo = "\x95\x5C";
    const test::TempDir dir;
    // Narrow paths throughout: they reach the system as ANSI text, like the engine's.
    const std::string tree = dir / "tree";
    // The 5C byte stands in three places: at the end of a folder name just before a real
    // separator, inside a file name, and as the last byte of a name. Splitting byte by byte would
    // cut each of them wrongly.
    const std::vector<std::pair<std::string, std::string>> files = {{so + "\\" + hyo + ".txt", "1"}, {hyo, "2"}};
    ASSERT_TRUE(brv::platform::MakeDirectory(tree));
    ASSERT_TRUE(brv::platform::MakeDirectory(tree + "\\" + so));
    for (const auto& [name, data] : files)
        brv::platform::File::Create(tree + "\\" + name).Write(data.data(), data.size());

    const auto entries = brv::PackFolder(tree, dir / "out.xpac");
    ASSERT_EQ(entries.size(), files.size());
    std::string list;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.nameHash, brv_hash(entry.name.c_str())) << entry.name;
        list += entry.name + "\r\n";
    }
    test::WriteFile(dir.Path() / "names.list", list);
    UnpackInto(dir / "out.xpac", dir / "names.list", dir / "out");
    for (const auto& [name, data] : files) {
        auto file = brv::platform::File::OpenForReading(dir / "out\\" + name, brv::platform::Sharing::Exclusive);
        // The buffer is larger than the one byte expected, so extra bytes in the file would show
        // up in the comparison too.
        std::string bytes(8, '\0');
        bytes.resize(file.Read(bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, data) << name;
    }
    // The unpacked files go back in as update sources. They count as unchanged only if each name
    // on disk leads to the hash it was stored under and the data is equal.
    brv::UpdateOptions update;
    update.sources = {dir / "out"};
    const auto summary = brv::UpdateArchive(dir / "out.xpac", update);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->unchanged, files.size());
}
#endif

// Reads an archive's table for a test to compare or to use as a model. It returns a value, so it
// cannot use ASSERT_TRUE; a failed read is recorded and an empty table handed back, which keeps
// the caller from reading an empty optional.
brv::ArchiveTable LayoutOf(const std::string& path)
{
    const auto layout = brv::ArchiveReader(path).ReadTable();
    EXPECT_TRUE(layout);
    return layout.value_or(brv::ArchiveTable{});
}

}  // namespace

TEST(Pack, AFallbackNameStandsForItsHash)
{
    struct Case {
        std::string name;
        std::uint32_t hash;
    };
    // A fallback name is the folder "__Unknown" at the root, then exactly eight hex digits in
    // either case and nothing more. The cases after the first three each break one part of that:
    // too few or too many digits, a digit that is not hex, an extension, or a different folder.
    const std::vector<Case> cases = {
        {"__Unknown\\0011AD62", 0x0011AD62},
        {"__Unknown\\deadBEEF", 0xDEADBEEF},
        // The hash folds ASCII case, so the folder's case cannot matter.
        {"__UNKNOWN\\00000000", 0},
        // Anything else is a name like any other.
        {"__Unknown\\0011AD6", brv_hash("__Unknown\\0011AD6")},
        {"__Unknown\\0011AD620", brv_hash("__Unknown\\0011AD620")},
        {"__Unknown\\0011AD6G", brv_hash("__Unknown\\0011AD6G")},
        {"__Unknown\\0011AD62.txt", brv_hash("__Unknown\\0011AD62.txt")},
        {"x\\__Unknown\\0011AD62", brv_hash("x\\__Unknown\\0011AD62")},
        {"__Unknown\\sub\\0011AD62", brv_hash("__Unknown\\sub\\0011AD62")},
        {"_Unknown\\0011AD62", brv_hash("_Unknown\\0011AD62")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brv::StoredHash(c.name), c.hash) << c.name;
    // What a user types for cat and --remove: eight digits are a hash.
    EXPECT_EQ(brv::HashOfNameOrHash("0011ad62"), 0x0011AD62u);
    // Six digits are too few for a hash, so this is taken as a file name and hashed.
    EXPECT_EQ(brv::HashOfNameOrHash("11AD62"), brv_hash("11AD62"));
    EXPECT_EQ(brv::HashOfNameOrHash("__Unknown\\0011AD62"), 0x0011AD62u);

    const test::TempDir dir;
    test::WriteFile(dir.Path() / "tree" / "__Unknown" / "0011ad62", "who");
    test::WriteFile(dir.Path() / "tree" / "__Unknown" / "not-a-hash", "x");
    const auto entries = brv::PackFolder(dir / "tree", dir / "out.xpac");
    ASSERT_EQ(entries.size(), 2u);
    // '0' sorts before 'n', so the fallback name is entry 0. Its hash is read from the digits;
    // hashing the text would store the entry under a different number at each unpack and repack.
    EXPECT_EQ(entries[0].nameHash, 0x0011AD62u);
    EXPECT_EQ(entries[1].nameHash, brv_hash("__Unknown\\not-a-hash"));
    EXPECT_EQ(LayoutOf(dir / "out.xpac").entries[0].nameHash, 0x0011AD62u);
}

TEST(Pack, ANameAndTheFallbackNameOfItsHashAreRefusedNamingBoth)
{
    const test::TempDir dir;
    const std::string fallback = brv::FallbackName(brv_hash("x.txt"));
    test::WriteFile(dir.Path() / "tree" / "x.txt", "1");
    // "__Unknown\" is 10 characters long, so substr(10) leaves the eight digits, and the path is
    // built with the platform's own separator. The fallback name comes first in the message
    // because '_' (95) sorts before 'x' (120).
    test::WriteFile(dir.Path() / "tree" / "__Unknown" / fallback.substr(10), "2");
    EXPECT_EQ(test::MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); }),
              "\"" + fallback + "\" and \"x.txt\" share the hash " + brv::FormatHash(brv_hash("x.txt")) +
                  "; an archive can hold only one of them");
    EXPECT_FALSE(fs::exists(dir.Path() / "out.xpac"));
}

// Offsets are words and a reader adds the size: data must end at or below
// 2^32, the one rule that pack, update and Compact all place data by.
TEST(Offsets, EveryWriterKeepsDataWithinWhatOffsetsReach)
{
    constexpr std::uint64_t kEnd = std::uint64_t{1} << 32;
    struct Case {
        std::uint64_t offset, size;
        bool fits;
    };
    // The end may be exactly 2^32, but the offset itself must fit a 32-bit word, so even an empty
    // entry at 2^32 is refused. The last case is the archive packed below: 58 + (2^32 - 50) is 8
    // bytes past the limit.
    const std::vector<Case> cases = {
        {0, 0, true},          {kEnd - 1, 0, true}, {kEnd - 1, 1, true}, {kEnd - 1, 2, false},
        {kEnd, 0, false},      {1, kEnd - 1, true}, {58, kEnd - 50, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brv::FitsOffsets(c.offset, c.size), c.fits) << c.offset << " + " << c.size;

    // A last file that starts below 4 GiB but ends past it: refused before
    // any byte is written (a sparse file, so nothing large is read).
    const test::TempDir dir;
    test::WriteFile(dir.Path() / "tree" / "a.bin", std::string(10, 'a'));
    test::WriteFile(dir.Path() / "tree" / "b.bin", "");
    // Two records put the table's end at 16 + 32 = 48, and the 10 bytes of a.bin bring b.bin to
    // offset 58.
    fs::resize_file(dir.Path() / "tree" / "b.bin", kEnd - 50);
    const std::string folder = (dir.Path() / "tree").string();
    EXPECT_EQ(test::MessageOf([&] { brv::PackFolder(folder, dir / "out.xpac"); }),
              "Cannot pack \"" + brv::platform::FullPath(folder) +
                  "\": the files pass the 4 GiB that an archive's offsets reach");
    EXPECT_FALSE(fs::exists(dir.Path() / "out.xpac"));

    test::WriteFile(dir.Path() / "game.xpac", test::ArchiveBuilder().Add("a.bin", "aaaa").Bytes());
    const std::string game = test::ReadFile(dir.Path() / "game.xpac");
    brv::UpdateOptions add;
    add.sources = {folder};
    EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(dir / "game.xpac", add); }),
              "Cannot update \"" + brv::platform::FullPath(dir / "game.xpac") +
                  "\": the data would pass the 4 GiB that an archive's offsets reach");
    // The refused update must leave the archive as it was, byte for byte.
    EXPECT_EQ(test::ReadFile(dir.Path() / "game.xpac"), game);
}

TEST(PackLike, TheUnchangedUnpackingPacksToTheSameBytes)
{
    // Longer than the largest alignment tried, 65536, so this entry's data crosses an aligned
    // boundary in every round.
    const std::string model(70000, 'm');
    for (const bool bigEndian : {true, false}) {
        for (const std::uint32_t alignment : {1u, 16u, 2048u, 65536u}) {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "big" : "little") << " endian, aligned to " << alignment);
            const test::TempDir dir;
            // Known, unknown, refused and empty entries; one hash twice with
            // one range, another twice with a copy each.
            test::ArchiveBuilder old(bigEndian);
            // Nine records over seven hashes: data\model.bin and twice.txt have two each. The
            // unpacking holds one file per hash, so the repeated records, their order and their
            // reserved words can only come from the model.
            old.Reserved(0x01020304, 0xA0B0C0D0)
                .Align(alignment)
                .Add("readme.txt", "Read me.\n")
                .Reserve(7)
                .Add("data\\model.bin", model)
                .Add(0x0011AD62, "who?")
                .Reserve(0xFFFFFFFF)
                .Add("empty.dat", "")
                .Add("..\\evil.txt", "refused")
                .AddSharing(brv_hash("data\\model.bin"), 1, 9)
                .Add("twice.txt", "same")
                .Add("twice.txt", "same")
                .Add("last.bin", std::string("\0\1\2", 3));
            test::WriteFile(dir.Path() / "old.xpac", old.Bytes());
            test::WriteFile(dir.Path() / "names.list", "readme.txt\r\ndata\\model.bin\r\nempty.dat\r\n..\\evil.txt\r\n"
                                                       "twice.txt\r\nlast.bin\r\n");
            UnpackInto(dir / "old.xpac", dir / "names.list", dir / "mod");
            ASSERT_TRUE(fs::exists(dir.Path() / "mod" / "__Unknown" / brv::FormatHash(brv_hash("..\\evil.txt"))));

            // The old archive's path goes in beside its table because the table holds offsets and
            // sizes but no data, and otherData depends on comparing data.
            const auto result =
                brv::PackFolderLike(dir / "mod", dir / "new.xpac", LayoutOf(dir / "old.xpac"), {}, dir / "old.xpac");
            EXPECT_TRUE(result.leftOut.empty());
            EXPECT_TRUE(result.otherData.empty()) << "twice.txt had the same data in both records";
            // One entry per file, not per record: seven here, although the archive written has
            // nine records.
            EXPECT_EQ(result.entries.size(), 7u);
            const std::string packed = test::ReadFile(dir.Path() / "new.xpac");
            EXPECT_EQ(packed.size(), old.Bytes().size());
            // Compared inside EXPECT_TRUE so that a mismatch does not print two large binary
            // strings; the size check before it gives a readable first hint.
            EXPECT_TRUE(packed == old.Bytes());
        }
    }
}

// Two records of one hash with their own data: the unpacking leaves the
// last one's on disk, and the new archive can only give both that file's
// data. The records whose data that changes are told, never changed silently.
TEST(PackLike, RecordsOfOneHashWithOtherDataThanTheFileAreTold)
{
    const test::TempDir dir;
    test::WriteFile(dir.Path() / "old.xpac",
                    test::ArchiveBuilder().Add("twice.txt", "first").Add("same.txt", "s").Add("same.txt", "s")
                        .Add("twice.txt", "last").Bytes());
    test::WriteFile(dir.Path() / "mod" / "twice.txt", "last");
    test::WriteFile(dir.Path() / "mod" / "same.txt", "s");
    const auto result =
        brv::PackFolderLike(dir / "mod", dir / "new.xpac", LayoutOf(dir / "old.xpac"), {}, dir / "old.xpac");
    // The first record held "first" and the file holds "last", so its hash is told, and told once.
    // The two records of same.txt agree with their file and are not mentioned.
    EXPECT_EQ(result.otherData, std::vector<std::uint32_t>{brv_hash("twice.txt")});
}

TEST(PackLike, FollowsTheModelForTheFilesItHasAndPutsNewFilesAfter)
{
    const test::TempDir dir;
    test::WriteFile(dir.Path() / "old.xpac", test::ArchiveBuilder(false)
                                                 .Reserved(5, 6)
                                                 .Align(512)
                                                 .Add("gone.txt", "gone")
                                                 .Add("b.txt", "bee")
                                                 .Reserve(0xB)
                                                 .Add(0x0011AD62, "who")
                                                 .Reserve(0xC)
                                                 .Bytes());
    // b.txt grew; the unknown entry comes back under its fallback name; two new files.
    test::WriteFile(dir.Path() / "mod" / "b.txt", std::string(1000, 'b'));
    test::WriteFile(dir.Path() / "mod" / "__Unknown" / "0011AD62", "who");
    test::WriteFile(dir.Path() / "mod" / "z.txt", "zed");
    test::WriteFile(dir.Path() / "mod" / "a" / "new.txt", "");

    // No archive path is passed here: the byte order, reserved words, record order and alignment
    // all follow from the table alone.
    const auto result = brv::PackFolderLike(dir / "mod", dir / "new.xpac", LayoutOf(dir / "old.xpac"));
    EXPECT_EQ(result.leftOut, std::vector<std::uint32_t>{brv_hash("gone.txt")});
    const brv::ArchiveTable packed = LayoutOf(dir / "new.xpac");
    EXPECT_EQ(packed.byteOrder, brv::XpacByteOrder::LittleEndian);
    EXPECT_EQ(packed.headerReserved, (std::array<std::uint32_t, 2>{5, 6}));
    // Fields are hash, offset, size and reserved word. Four records end the table at 80, which
    // rounds up to 512. b.txt ends at 1512, so the next entry starts at 1536 and ends at 1539. The
    // empty file stays at 1539, since it has no data to align, and z.txt moves on to 2048. New
    // files follow in name order with a reserved word of zero.
    const std::vector<brv::XpacEntry> want = {
        {brv_hash("b.txt"), 512, 1000, 0xB},
        {0x0011AD62, 1536, 3, 0xC},
        {brv_hash("a\\new.txt"), 1539, 0, 0},
        {brv_hash("z.txt"), 2048, 3, 0},
    };
    EXPECT_EQ(packed.entries, want);
    const std::string bytes = test::ReadFile(dir.Path() / "new.xpac");
    EXPECT_EQ(bytes.size(), 2051u);
    // The padding between the table's end at 80 and the first data at 512 is 432 zero bytes.
    EXPECT_EQ(bytes.substr(80, 432), std::string(432, '\0'));
    EXPECT_EQ(bytes.substr(2048), "zed");
}

TEST(PackLike, SaysWhatOfTheModelsLayoutItDoesNotKeep)
{
    // An empty notKept means that packing like this model loses nothing of its layout.
    struct Case {
        const char* what;
        std::vector<brv::XpacEntry> entries;
        std::uint64_t fileSize;
        std::vector<std::string> notKept;
    };
    const std::uint32_t a = brv_hash("a.txt");
    const std::uint32_t b = brv_hash("b.txt");
    // Two records end the table at 48. In the first case the gap from 58 to 64 is what an
    // alignment of 16 gives, so it is not reported. With b at 100 no alignment that also fits 48
    // explains the gap, and 100 - 58 = 42 bytes are told. In the last case the file ends at 80, so
    // only 80 - 58 = 22 of those bytes exist.
    const std::vector<Case> cases = {
        {"laid out as packing lays out", {{a, 48, 10, 0}, {b, 64, 5, 0}}, 69, {}},
        {"one hash's records sharing one range", {{a, 48, 10, 0}, {a, 48, 10, 0}}, 58, {}},
        {"an empty entry anywhere", {{a, 48, 10, 0}, {b, 9999, 0, 0}}, 58, {}},
        {"a gap the alignment does not explain", {{a, 48, 10, 0}, {b, 100, 5, 0}}, 105,
         {"42 bytes in gaps between entries' data"}},
        {"two hashes overlapping", {{a, 48, 10, 0}, {b, 50, 10, 0}}, 60,
         {"the shared or overlapping data of 1 entry; each has data of its own now"}},
        {"two hashes sharing one range", {{a, 48, 10, 0}, {b, 48, 10, 0}}, 58,
         {"the shared or overlapping data of 1 entry; each has data of its own now"}},
        {"data inside the table", {{a, 16, 8, 0}, {b, 48, 4, 0}}, 52,
         {"the data inside the table of 1 entry; each has data of its own now"}},
        {"bytes after the data", {{a, 48, 10, 0}, {b, 58, 5, 0}}, 70, {"7 bytes after the last entry's data"}},
        {"a damaged archive's data past its end", {{a, 0xFFFFFFFF, 4, 0}}, 32, {}},
        {"a gap up to the end of a damaged archive", {{a, 48, 10, 0}, {b, 100, 5, 0}}, 80,
         {"22 bytes in gaps between entries' data"}},
    };
    for (const Case& c : cases) {
        // The model is filled in by hand with no archive on disk, which allows damaged layouts
        // that would be awkward to build as files.
        brv::ArchiveTable model;
        model.entries = c.entries;
        model.fileSize = c.fileSize;
        EXPECT_EQ(brv::LayoutNotKept(model), c.notKept) << c.what;
    }
}
