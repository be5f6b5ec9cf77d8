#include "explorer_model.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_lock.h"
#include "archive_builder.h"
#include "brv_hash.h"
#include "preview_text.h"
#include "test_support.h"
#include "typed_name.h"
#include "xpac/xpac_error.h"

namespace {

using explorer::ArchiveModel;
using explorer::Column;
using explorer::EntryState;
using explorer::EntryView;

// A small archive and its names list: folders two deep, one entry no list
// names and one whose listed name would climb out of the output folder.
class Explorer : public testing::Test {
protected:
    void SetUp() override
    {
        test::ArchiveBuilder archive;
        archive.Add("sound\\sfx\\boom.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16))
            .Add("sound\\music.ogg", "OggS-music")
            .Add("ReadMe.txt", "Hello, modder\r\n")
            .Add("secret\\hidden.bin", "xyz")
            .Add("..\\evil.txt", "outside");
        test::WriteFile(dir / "game.xpac", archive.Bytes());
        WriteList("main.list", "sound\\sfx\\boom.wav\nsound\\music.ogg\nReadMe.txt\n..\\evil.txt\n");
        main = Load({dir / "main.list"});
    }
    static explorer::SharedNames Load(const std::vector<std::string>& lists)
    {
        auto names = std::make_shared<brv::NameBase>();
        names->LoadNameBases(lists);
        return names;
    }
    void WriteList(const std::string& name, const std::string& text) { test::WriteFile(dir / name, text); }
    void Open() { model.Open(dir / "game.xpac", main); }
    std::vector<std::string> Names(const EntryView& view) const
    {
        std::vector<std::string> names;
        for (std::size_t row = 0; row < view.Size(); ++row)
            names.push_back(model.Name(view[row]));
        return names;
    }
    std::string FallbackOf(const char* name) const
    {
        char text[20];
        std::snprintf(text, sizeof(text), "__Unknown\\%08X", brv_hash(name));
        return text;
    }

    test::TempDir dir;
    explorer::SharedNames main;
    ArchiveModel model;
};

TEST_F(Explorer, NamesMakeTheFolderTreeWithCountsAndStates)
{
    Open();
    ASSERT_TRUE(model.IsArchive());
    EXPECT_EQ(model.ReadError(), "");
    ASSERT_EQ(model.Count(), 5u);
    EXPECT_EQ(model.NamedCount(), 3u);
    EXPECT_EQ(model.At(0).state, EntryState::Known);
    EXPECT_EQ(model.At(3).state, EntryState::Unknown);
    EXPECT_EQ(model.At(4).state, EntryState::Refused);
    // A refused name is never shown as a path: it goes under its fallback name.
    EXPECT_EQ(model.Name(4), FallbackOf("..\\evil.txt"));

    const auto& folders = model.Folders();
    EXPECT_EQ(folders[explorer::kRootFolder].name, "game.xpac");
    EXPECT_EQ(folders[explorer::kRootFolder].entries, 5u);
    std::vector<std::string> seen;
    for (const auto& folder : folders)
        seen.push_back(folder.path + "=" + std::to_string(folder.entries));
    EXPECT_EQ(seen, (std::vector<std::string>{"=5", "sound\\=2", "sound\\sfx\\=1", "__Unknown\\=2"}));
    EXPECT_EQ(folders[2].name, "sfx");
    EXPECT_EQ(folders[2].parent, 1u);
    EXPECT_TRUE(model.IsInFolder(0, 1));
    EXPECT_FALSE(model.IsInFolder(1, 2));
}

TEST_F(Explorer, TheAddedListNamesOnlyWhatTheMainOneLacks)
{
    WriteList("extra.list", "secret\\hidden.bin\nother\\boom.wav\n");
    WriteList("main.list", "other\\boom.wav\n");
    main = Load({dir / "main.list"});
    Open();
    EXPECT_EQ(model.Name(3), FallbackOf("secret\\hidden.bin"));
    // Layered as xpac layers --names main --names extra.
    main = Load({dir / "main.list", dir / "extra.list"});
    model.Resolve(main);
    EXPECT_EQ(model.Name(3), "secret\\hidden.bin");
    EXPECT_EQ(model.NamedCount(), 1u);
}

// A base goes only once no model points into it: the window may load
// another while the list still paints names of the one before.
TEST_F(Explorer, ABaseLivesAsLongAsAModelPointsIntoIt)
{
    const std::weak_ptr<const brv::NameBase> first = main;
    Open();
    main.reset();
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(model.Name(0), "sound\\sfx\\boom.wav");
    EXPECT_EQ(model.Folders()[model.At(0).folder].path, "sound\\sfx\\");

    // Named anew on another thread from a copy, while this one is read.
    ArchiveModel renamed = model.Copy();
    EXPECT_FALSE(renamed.IsPending(0));
    WriteList("other.list", "ReadMe.txt\nsecret\\hidden.bin\n");
    std::thread worker([&renamed, other = Load({dir / "other.list"})] { renamed.Resolve(other); });
    std::size_t named = 0;
    for (int i = 0; i < 1000; ++i)
        named += model.Name(i % model.Count()).rfind("__Unknown", 0) != 0;
    worker.join();
    EXPECT_EQ(named, 600u);
    EXPECT_FALSE(first.expired());
    model = std::move(renamed);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(model.Name(3), "secret\\hidden.bin");
    EXPECT_EQ(model.NamedCount(), 2u);
    EXPECT_EQ(model.FindFolder("secret\\"), model.At(3).folder);
    EXPECT_EQ(model.FindFolder("sound\\"), model.Folders().size());
    EXPECT_EQ(model.FindFolder(""), explorer::kRootFolder);
}

// Another writer of this project holds the archive: the opening says so by
// its kind after the wait it was given, and a stop ends the wait at once.
TEST_F(Explorer, AnArchiveAnotherWriterHoldsIsNotTakenForDamage)
{
    const brv::platform::File held = brv::LockForWriting(dir / "game.xpac", dir / "game.xpac", true, 0);
    try {
        model.Open(dir / "game.xpac", main, {}, {0.05, {}});
        ADD_FAILURE() << "opened";
    } catch (const brv::XpacError& failure) {
        EXPECT_EQ(failure.Kind(), brv::ErrorKind::AnotherWriter) << failure.what();
    }
    EXPECT_FALSE(model.IsOpen());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(model.Open(dir / "game.xpac", main, {}, {3600, stop.get_token()}), brv::Stopped);
    EXPECT_FALSE(model.IsOpen());
}

// The model knows the file its table came from: written in place (same
// size, another time) or replaced by another file, it is changed; read
// again, it is not. A copy to name anew knows it alike.
TEST_F(Explorer, AnArchiveWrittenSinceItWasReadIsToldChanged)
{
    const std::string path = dir / "game.xpac";
    const std::string bytes = test::ReadFile(path);
    for (const bool sameSize : {true, false}) {
        Open();
        EXPECT_FALSE(model.ChangedOnDisk());
        if (sameSize) {
            test::WriteFile(path, bytes);
            std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
        } else {
            test::WriteFile(dir / "new.xpac", test::ArchiveBuilder().Add("ReadMe.txt", "new").Bytes());
            std::filesystem::rename(dir / "new.xpac", path);
        }
        EXPECT_TRUE(model.ChangedOnDisk()) << sameSize;
        EXPECT_TRUE(model.Copy().ChangedOnDisk()) << sameSize;
    }
    Open();
    EXPECT_FALSE(model.ChangedOnDisk());
    EXPECT_EQ(model.Count(), 1u);
    model.Close();
    EXPECT_FALSE(model.ChangedOnDisk());
}

TEST_F(Explorer, OpeningTellsHowFarItIsAndStopsWhenTheProgressThrows)
{
    test::ArchiveBuilder archive;
    for (int i = 0; i < 40000; ++i)
        archive.Add(std::to_string(i), "");
    test::WriteFile(dir / "many.xpac", archive.Bytes());
    std::vector<unsigned> told;
    model.Open(dir / "many.xpac", main, [&](unsigned thousandths) { told.push_back(thousandths); });
    EXPECT_EQ(model.Count(), 40000u);
    ASSERT_GE(told.size(), 4u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_LE(told.back(), 1000u);

    struct Stop {};
    EXPECT_THROW(model.Open(dir / "many.xpac", main,
                            [](unsigned thousandths) {
                                if (thousandths > 500)
                                    throw Stop{};
                            }),
                 Stop);
    EXPECT_FALSE(model.IsOpen());
    EXPECT_EQ(model.Count(), 0u);
    EXPECT_EQ(model.Path(), "");
}

TEST_F(Explorer, ADamagedTableOpensAsFarAsItReads)
{
    std::string bytes = test::ReadFile(dir / "game.xpac");
    // The count says 5; the file ends inside the third record.
    bytes.resize(16 + 2 * 16 + 7);
    test::WriteFile(dir / "cut.xpac", bytes);
    model.Open(dir / "cut.xpac", main);
    EXPECT_TRUE(model.IsArchive());
    EXPECT_EQ(model.ReadError(), "Stream read error");
    EXPECT_EQ(model.Count(), 2u);
    EXPECT_EQ(model.Name(1), "sound\\music.ogg");

    test::WriteFile(dir / "notes.xpac", "just some text");
    model.Open(dir / "notes.xpac", main);
    EXPECT_FALSE(model.IsArchive());
    EXPECT_EQ(model.Count(), 0u);

    EXPECT_NE(test::MessageOf([&] { model.Open(dir / "missing.xpac", main); }), "no error");
    EXPECT_FALSE(model.IsOpen());
}

TEST_F(Explorer, SearchNarrowsByAPieceOrAGlobInTheFolderOrEverywhere)
{
    Open();
    struct Case {
        std::uint32_t folder;
        std::string search;
        bool wholeArchive;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {explorer::kRootFolder, "", false, {"sound\\sfx\\boom.wav", "sound\\music.ogg", "ReadMe.txt",
                                            FallbackOf("secret\\hidden.bin"), FallbackOf("..\\evil.txt")}},
        {1, "", false, {"sound\\sfx\\boom.wav", "sound\\music.ogg"}},
        {2, "", false, {"sound\\sfx\\boom.wav"}},
        {explorer::kRootFolder, "README", false, {"ReadMe.txt"}},
        {explorer::kRootFolder, "*.wav", false, {"sound\\sfx\\boom.wav"}},
        // A pattern that takes a folder takes what is under it.
        {explorer::kRootFolder, "sound\\*", false, {"sound\\sfx\\boom.wav", "sound\\music.ogg"}},
        {explorer::kRootFolder, "sound/**/*.wav", false, {"sound\\sfx\\boom.wav"}},
        {2, "music", false, {}},
        {2, "music", true, {"sound\\music.ogg"}},
    };
    for (const Case& c : cases) {
        EntryView view;
        view.Fill(model, c.folder, c.search, c.wholeArchive);
        EXPECT_EQ(Names(view), c.names) << c.search << " in folder " << c.folder;
    }
}

TEST_F(Explorer, RowsSortByEachColumnAndKeepTheOrderAcrossSearches)
{
    Open();
    EntryView view;
    view.Fill(model, explorer::kRootFolder, "", false);
    view.Sort(model, Column::Size, false);
    EXPECT_EQ(Names(view).front(), "sound\\sfx\\boom.wav");
    EXPECT_EQ(Names(view).back(), FallbackOf("secret\\hidden.bin"));
    view.Sort(model, Column::Type, true);
    EXPECT_EQ(model.TypeOf(view[0]).name, "ogg");
    EXPECT_EQ(model.TypeOf(view[view.Size() - 1]).name, "wav");
    view.Sort(model, Column::Name, true);
    view.Fill(model, explorer::kRootFolder, "m", false);
    EXPECT_EQ(Names(view), (std::vector<std::string>{"ReadMe.txt", "sound\\music.ogg", "sound\\sfx\\boom.wav"}));
    EXPECT_EQ(view.RowOf(0), 2u);
    EXPECT_EQ(view.RowOf(3), view.Size());
}

TEST_F(Explorer, EntryDataReadsInsideTheEntryOnly)
{
    Open();
    char buffer[64] = {};
    EXPECT_EQ(model.ReadData(2, 7, buffer, sizeof(buffer)), 8u);
    EXPECT_EQ(std::string(buffer, 8), "modder\r\n");
    EXPECT_EQ(model.ReadData(2, 15, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(model.TypeOf(2).name, "text");
    EXPECT_EQ(model.Find(brv_hash("ReadMe.txt")), 2u);
    EXPECT_EQ(model.Find(1), model.Count());
}

// Go To takes a name as modders write it or the digits of a hash.
TEST_F(Explorer, TheHashBoxFindsANameWithEitherSlashOrAHash)
{
    Open();
    EXPECT_EQ(explorer::TypedNameHash("sound/sfx/boom.wav"), brv_hash("sound\\sfx\\boom.wav"));
    EXPECT_EQ(explorer::TypedNameHash("__Unknown\\0011AD62"), 0x0011AD62u);
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", brv_hash("secret\\hidden.bin"));
    const struct {
        std::string typed;
        std::size_t entry;
    } cases[] = {
        {"sound/sfx/boom.wav", 0},
        {"SOUND\\MUSIC.OGG", 1},
        {digits, 3},
        {FallbackOf("..\\evil.txt"), 4},
        {"sound/sfx", 5},  // a folder is no entry
        {"", 5},
        {"0011AD62", 5},  // eight digits no entry has
        {std::string(digits).substr(1), 5},  // seven digits are a name
    };
    for (const auto& c : cases)
        EXPECT_EQ(explorer::FindTyped(model, c.typed), c.entry) << c.typed;
}

TEST(PreviewText, UnicodeIsDecodedAndCodePageTextLeftAsItIs)
{
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::string type;
        std::optional<std::u16string> shown;
    } cases[] = {
        {"plain words\r\n", "text", std::nullopt},
        {"caf\xE9 in the code page", "text", std::nullopt},  // no UTF-8
        {"caf\xC3\xA9", "text", u"caf\u00E9"},
        {"\xEF\xBB\xBFplain", "text", u"plain"},
        {"\xEF\xBB\xBF\xE9x", "text", u"\uFFFDx"},  // marked UTF-8 with a stray byte
        {"x \xF0\x9F\x8E\xAE", "text", u"x \U0001F3AE"},
        {"\xE2\x82\xAC\xE2\x82", "text", u"\u20AC"},  // cut inside the second character
        {"\xC0\xAF overlong", "text", std::nullopt},
        {"\xFF\xFEh\0i\0"s, "text-utf16", u"hi"},
        {"\xFE\xFF\0h\0i"s, "data", u"hi"},
        {"h\0\xAC\x20"s, "text-utf16", u"h\u20AC"},
        {"<a>\xC3\xBC</a>", "xml", u"<a>\u00FC</a>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(explorer::UnicodeText(c.bytes, c.type), c.shown) << testing::PrintToString(c.bytes);
}

}  // namespace

#ifdef _WIN32
namespace {

// A '\' that is the second byte of a double-byte character makes no folder.
TEST(DoubleByte, TheTreeSplitsOnlyAtRealSeparators)
{
    const char* expected = std::getenv("XPAC_EXPECT_ACP");
    if (::GetACP() != 932) {
        if (expected != nullptr)
            FAIL() << "code page " << ::GetACP() << ", expected " << expected;
        GTEST_SKIP() << "not code page 932";
    }
    const std::string so = "\x83\x5C";  // its trail byte is '\'
    test::TempDir dir;
    test::WriteFile(dir / "names.list", so + "\\" + so + ".txt\n");
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add(so + "\\" + so + ".txt", "1").Bytes());
    auto names = std::make_shared<brv::NameBase>();
    names->LoadNameBase(dir / "names.list");
    ArchiveModel model;
    model.Open(dir / "a.xpac", names);
    ASSERT_EQ(model.Folders().size(), 2u);
    EXPECT_EQ(model.Folders()[1].name, so);
    EXPECT_EQ(model.Folders()[1].entries, 1u);
}

}  // namespace
#endif
