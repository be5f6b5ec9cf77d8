#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_table.h"
#include "brv_hash.h"
#include "hash_text.h"
#include "name_base.h"
#include "pack.h"
#include "platform/file.h"
#include "test_support.h"
#include "unpack.h"
#include "xpac_error.h"

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

class NoEvents : public brv::UnpackEvents {
public:
    void EntryStarted(std::uint32_t, std::int32_t) override {}
    void EntryResolved(const std::string&, std::uint32_t, std::uint32_t) override {}
    void EntryWritten() override {}
    void UnpackFinished() override {}
};

std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const brv::XpacError& error) {
        return error.what();
    }
    return "no error";
}

// The files of a folder, by path relative to it, with their bytes.
std::vector<std::pair<std::string, std::string>> TreeOf(const fs::path& root)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files.emplace_back(fs::relative(item.path(), root).generic_string(), test::ReadFile(item.path()));
    std::sort(files.begin(), files.end());
    return files;
}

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

    const std::vector<std::string> names = {"A2.bin", "a\\c.dat", "a\\deep\\empty", "b.txt"};
    ASSERT_EQ(entries.size(), names.size());
    const std::string bytes = test::ReadFile(dir.Path() / "out.xpac");
    EXPECT_EQ(bytes.substr(0, 16), std::string("XPAC\0\0\0\4\0\0\0\0\0\0\0\0", 16));
    std::uint32_t offset = 16 + 16 * 4;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].nameHash, brv_hash(names[i].c_str()));
        EXPECT_EQ(entries[i].dataOffset, offset);
        // The record's reserved word is zero.
        EXPECT_EQ(bytes.substr(16 + 16 * i + 12, 4), std::string(4, '\0'));
        offset += entries[i].dataSize;
    }
    EXPECT_EQ(bytes.size(), offset);

    const auto table = brv::ReadArchiveTable(dir / "out.xpac");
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
        for (const auto& entry : entries)
            list += entry.name + "\r\n";
        test::WriteFile(dir.Path() / "names.list", list);

        brv::NameBase base;
        base.LoadNameBase(dir / "names.list");
        NoEvents events;
        ASSERT_EQ(brv::UnpackArchive(dir / "out.xpac", base, events), brv::UnpackResult::Unpacked);
        EXPECT_EQ(TreeOf(dir.Path() / "out"), TreeOf(dir.Path() / "tree"));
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
    ASSERT_TRUE(brv::EnsureDirectoryPath(folder));
    for (const std::string name : {"AB", "\xBE" "C"}) {
        brv::platform::File file = brv::platform::File::Create(folder + brv::platform::kPathSeparator + name);
        ASSERT_EQ(file.Write("1", 1), 1u);
    }
    EXPECT_EQ(MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); }),
              std::string("\"x\\AB\" and \"x\\\xBE" "C\" share the hash ") + brv::FormatHash(brv_hash("x\\AB")) +
                  "; an archive can hold only one of them");
    EXPECT_FALSE(fs::exists(dir.Path() / "out.xpac"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(Pack, CaseTwinsAreRefused)
{
    if (kWindows)
        GTEST_SKIP() << "one folder cannot hold case twins on Windows";
    const test::TempDir dir;
    test::WriteFile(dir.Path() / "tree" / "Readme.txt", "1");
    test::WriteFile(dir.Path() / "tree" / "README.TXT", "2");
    EXPECT_EQ(MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); }),
              "\"README.TXT\" and \"Readme.txt\" share the hash " + brv::FormatHash(brv_hash("readme.txt")) +
                  "; an archive can hold only one of them");
}

TEST(Pack, AnExistingArchiveStaysUnlessReplacing)
{
    const test::TempDir dir;
    MakeTree(dir);
    test::WriteFile(dir.Path() / "out.xpac", "old archive");
    const std::string message = MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); });
    EXPECT_TRUE(message.starts_with("Cannot create file \"" + (dir / "out.xpac") + "\". ")) << message;
    EXPECT_EQ(test::ReadFile(dir.Path() / "out.xpac"), "old archive");
    // No new file is left behind beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);

    brv::PackOptions replace;
    replace.replaceExisting = true;
    brv::PackFolder(dir / "tree", dir / "out.xpac", replace);
    EXPECT_EQ(test::ReadFile(dir.Path() / "out.xpac").substr(0, 4), "XPAC");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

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
    for (const std::string name : {"a\\b", "drive:x", "two\nlines"}) {
        const test::TempDir dir;
        test::WriteFile(dir.Path() / "tree" / "sub" / name, "x");
        EXPECT_EQ(MessageOf([&] { brv::PackFolder(dir / "tree", dir / "out.xpac"); }),
                  "Cannot pack \"" + (dir / "tree") + "/sub/" + name + "\": its name cannot be stored in an archive");
        EXPECT_FALSE(fs::exists(dir.Path() / "out.xpac"));
    }
}

TEST(Pack, AMissingFolderSaysSo)
{
    const test::TempDir dir;
    EXPECT_EQ(MessageOf([&] { brv::PackFolder(dir / "none", dir / "out.xpac"); }),
              "Cannot open folder \"" + (dir / "none") + "\". Not a folder");
    EXPECT_FALSE(fs::exists(dir.Path() / "out.xpac"));

    // The archive's folder is missing: the message names the archive, not the
    // new file that would have been written beside it.
    test::WriteFile(dir.Path() / "tree" / "a.txt", "a");
    const std::string target = (dir / "none") + brv::platform::kPathSeparator + "out.xpac";
    const std::string message = MessageOf([&] { brv::PackFolder(dir / "tree", target); });
    EXPECT_TRUE(message.starts_with("Cannot create file \"" + target + "\". ")) << message;
}

TEST(Pack, AnEmptyFolderGivesAnArchiveWithoutEntries)
{
    const test::TempDir dir;
    fs::create_directories(dir.Path() / "tree" / "only" / "folders");
    EXPECT_TRUE(brv::PackFolder(dir / "tree", dir / "out.xpac").empty());
    EXPECT_EQ(test::ReadFile(dir.Path() / "out.xpac"), std::string("XPAC\0\0\0\0\0\0\0\0\0\0\0\0", 16));
}

}  // namespace
