#include "explorer_model.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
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
#include "entry_filter.h"
#include "entry_properties.h"
#include "list_export.h"
#include "explorer_changes.h"
#include "preview_text.h"
#include "test_support.h"
#include "typed_name.h"
#include "xpac/archive_update.h"
#include "xpac/mod_package.h"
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

// A table large enough to be named on several threads: each entry gets what
// naming it alone gives it, the folders are made in table order, and a stop
// told on the first thread ends the others' work too.
TEST_F(Explorer, NamingSharedAmongTheCoresGivesEachEntryWhatNamingItAloneDoes)
{
    constexpr int kEntries = 150000;
    const auto nameOf = [](int i) {
        return i % 11 == 0 ? "..\\up" + std::to_string(i) : "d" + std::to_string(i % 7) + "\\f" + std::to_string(i);
    };
    test::ArchiveBuilder archive;
    std::string list;
    for (int i = 0; i < kEntries; ++i) {
        archive.Add(nameOf(i), "");
        if (i % 3 != 0)
            list += nameOf(i) + "\n";
    }
    test::WriteFile(dir / "many.xpac", archive.Bytes());
    WriteList("many.list", list);
    model.Open(dir / "many.xpac", Load({dir / "many.list"}));
    ASSERT_EQ(model.Count(), std::size_t{kEntries});
    std::size_t named = 0;
    for (int i = 0; i < kEntries; ++i) {
        const EntryState expected =
            i % 3 == 0 ? EntryState::Unknown : (i % 11 == 0 ? EntryState::Refused : EntryState::Known);
        ASSERT_EQ(model.At(i).state, expected) << i;
        if (expected == EntryState::Known) {
            ++named;
            ASSERT_EQ(model.Name(i), nameOf(i));
            ASSERT_EQ(model.Folders()[model.At(i).folder].path, "d" + std::to_string(i % 7) + "\\");
        }
    }
    EXPECT_EQ(model.NamedCount(), named);
    // Folders in the order the table first names them: the fallback names'
    // (entry 0 is unknown), then d1 and d2.
    EXPECT_EQ(model.Folders()[1].path, "__Unknown\\");
    EXPECT_EQ(model.Folders()[2].path, "d1\\");
    EXPECT_EQ(model.Folders()[3].path, "d2\\");
    // A search over so many entries is shared among the cores too: the rows
    // are those one pass would give, in table order.
    EntryView view;
    view.Fill(model, explorer::kRootFolder, "\\F12", true, nullptr);
    std::vector<std::uint32_t> expected;
    for (int i = 0; i < kEntries; ++i) {
        std::string name = model.Name(i);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name.find("\\f12") != std::string::npos)
            expected.push_back(static_cast<std::uint32_t>(i));
    }
    ASSERT_GT(expected.size(), 1000u);
    ASSERT_EQ(view.Size(), expected.size());
    for (std::size_t row = 0; row < view.Size(); ++row)
        ASSERT_EQ(view[row], expected[row]) << row;

    struct Stop {};
    EXPECT_THROW(model.Open(dir / "many.xpac", main,
                            [](unsigned thousandths) {
                                if (thousandths > 600)
                                    throw Stop{};
                            }),
                 Stop);
    EXPECT_FALSE(model.IsOpen());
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

    // The Grade column's text comes from the window; the order it gives stays
    // across the next search.
    const auto grade = [this](std::uint32_t index) { return model.Name(index) == "ReadMe.txt" ? "a" : "b"; };
    view.Sort(model, Column::Grade, false, grade);
    EXPECT_EQ(Names(view).back(), "ReadMe.txt");
    view.Fill(model, explorer::kRootFolder, "m", false);
    EXPECT_EQ(Names(view), (std::vector<std::string>{"sound\\sfx\\boom.wav", "sound\\music.ogg", "ReadMe.txt"}));
}

// The filters beside the search, alone and together with it: the state as
// the State column shows it, a pending change before the naming.
TEST_F(Explorer, FiltersKeepTheRowsOfATypeAStateAndASizeRange)
{
    Open();
    test::WriteFile(dir / "new.txt", "a new text file");
    explorer::PendingChanges changes;
    changes.Reset(model);
    changes.Replace(brv_hash("ReadMe.txt"), "ReadMe.txt", dir / "new.txt");
    changes.Remove({{brv_hash("sound\\music.ogg"), "sound\\music.ogg"}});
    changes.Add({{dir / "new.txt", "docs\\new.txt"}});
    model.ShowPending(changes.Additions(), changes.Replacements());
    using explorer::StateChoice;
    constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* type;
        StateChoice state;
        std::uint64_t minSize, maxSize;
        const char* search;
        std::vector<std::string> names;
    };
    const std::string hidden = FallbackOf("secret\\hidden.bin");
    const std::string evil = FallbackOf("..\\evil.txt");
    const std::vector<Case> cases{
        {"", StateChoice::Any, 0, kNoBound, "", {"sound\\sfx\\boom.wav", "sound\\music.ogg", "ReadMe.txt", hidden, evil, "docs\\new.txt"}},
        {"text", StateChoice::Any, 0, kNoBound, "", {"ReadMe.txt", hidden, evil, "docs\\new.txt"}},
        {"wav", StateChoice::Any, 0, kNoBound, "", {"sound\\sfx\\boom.wav"}},
        {"png", StateChoice::Any, 0, kNoBound, "", {}},
        {"", StateChoice::Unknown, 0, kNoBound, "", {hidden}},
        {"", StateChoice::Refused, 0, kNoBound, "", {evil}},
        {"", StateChoice::Changed, 0, kNoBound, "", {"ReadMe.txt"}},
        {"", StateChoice::Removed, 0, kNoBound, "", {"sound\\music.ogg"}},
        {"", StateChoice::Added, 0, kNoBound, "", {"docs\\new.txt"}},
        // Both bounds count; a replaced entry has its file's size.
        {"", StateChoice::Any, 10, 15, "", {"sound\\music.ogg", "ReadMe.txt", "docs\\new.txt"}},
        {"", StateChoice::Any, 16, kNoBound, "", {"sound\\sfx\\boom.wav"}},
        {"", StateChoice::Any, 0, 3, "", {hidden}},
        {"text", StateChoice::Any, 0, 10, "", {hidden, evil}},
        {"text", StateChoice::Any, 0, kNoBound, "new", {"docs\\new.txt"}},
    };
    for (const Case& c : cases) {
        EntryView view;
        const explorer::EntryFilter filter({c.type, c.state, c.minSize, c.maxSize}, changes);
        view.Fill(model, explorer::kRootFolder, c.search, true, &filter);
        EXPECT_EQ(Names(view), c.names) << c.type << " state " << static_cast<int>(c.state) << " sizes " << c.minSize
                                        << "-" << c.maxSize;
    }
}

// Edit > Properties: every field, those the columns leave out too.
TEST_F(Explorer, PropertiesTellEveryFieldOfAnEntry)
{
    Open();
    test::WriteFile(dir / "new.txt", "a new text file");
    explorer::PendingChanges changes;
    changes.Reset(model);
    changes.Replace(brv_hash("ReadMe.txt"), "ReadMe.txt", dir / "new.txt");
    changes.Add({{dir / "new.txt", "docs\\new.txt"}});
    model.ShowPending(changes.Additions(), changes.Replacements());
    using Fields = explorer::Properties;
    char hash[9];
    std::snprintf(hash, sizeof(hash), "%08X", brv_hash("..\\evil.txt"));
    char offset[32];
    std::snprintf(offset, sizeof(offset), "%08X (%u)", model.At(4).offset, model.At(4).offset);
    EXPECT_EQ(explorer::EntryProperties(model, changes, 4),
              (Fields{{"Name", FallbackOf("..\\evil.txt")},
                      {"Folder", "__Unknown\\"},
                      {"Hash", hash},
                      {"Entry", "5 of 6 in table order"},
                      {"Offset", offset},
                      {"Size", "7 bytes (7 bytes)"},
                      {"Type", "text"},
                      {"State", "refused: the name a list gives is unsafe as a path"},
                      {"Listed name", "..\\evil.txt"},
                      {"Pending change", "none"}}));
    const Fields replaced = explorer::EntryProperties(model, changes, 2);
    EXPECT_EQ(replaced[1].second, "(top)");
    EXPECT_EQ(replaced[5].second, "15 bytes (15 bytes)");
    EXPECT_EQ(replaced.end()[-2].second, "replaced");
    EXPECT_EQ(replaced.back(), (std::pair<std::string, std::string>{"Data from", dir / "new.txt"}));
    const Fields added = explorer::EntryProperties(model, changes, 5);
    EXPECT_EQ(added[0].second, "docs\\new.txt");
    EXPECT_EQ(added[3].second, "not in the table until Save");
    EXPECT_EQ(added[4].second, "none until Save");
    EXPECT_EQ(added.end()[-2].second, "added");
}

// File > Export List: the rows shown, in their order, as list --format csv
// writes them; quoted where a name needs it (a name safe on both systems),
// and an addition without offset.
TEST_F(Explorer, ExportWritesTheRowsShownAsListWritesThem)
{
    test::ArchiveBuilder archive;
    archive.Add("a,b.txt", "first").Add("say 'hi', ok.txt", "\x89PNG\r\n\x1a\n").Add("nameless", "\x01\x02");
    test::WriteFile(dir / "quoted.xpac", archive.Bytes());
    WriteList("quoted.list", "a,b.txt\nsay 'hi', ok.txt\n");
    model.Open(dir / "quoted.xpac", Load({dir / "quoted.list"}));
    test::WriteFile(dir / "added.bin", "OggS");
    explorer::PendingChanges changes;
    changes.Reset(model);
    changes.Add({{dir / "added.bin", "new\\added.ogg"}});
    model.ShowPending(changes.Additions(), changes.Replacements());
    EntryView view;
    view.Fill(model, explorer::kRootFolder, "", true);
    view.Sort(model, Column::Name, false);
    explorer::ExportRows(model, view, dir / "shown.csv");
    char unknown[96];
    std::snprintf(unknown, sizeof(unknown), "%08X,__Unknown\\%08X,%u,2,false,false,data,,\n", brv_hash("nameless"),
                  brv_hash("nameless"), model.At(2).offset);
    char first[96];
    std::snprintf(first, sizeof(first), "%08X,\"a,b.txt\",%u,5,true,false,text,,\n", brv_hash("a,b.txt"), model.At(0).offset);
    char said[96];
    std::snprintf(said, sizeof(said), "%08X,\"say 'hi', ok.txt\",%u,8,true,false,png,,\n", brv_hash("say 'hi', ok.txt"),
                  model.At(1).offset);
    char added[96];
    std::snprintf(added, sizeof(added), "%08X,new\\added.ogg,,4,true,false,ogg,,\n", brv_hash("new\\added.ogg"));
    EXPECT_EQ(test::ReadFile(dir / "shown.csv"),
              std::string("hash,name,offset,size,known,refused,type,grade,rivals\n") + said + added + first + unknown);

    // A file that cannot be made is named.
    EXPECT_THROW(explorer::ExportRows(model, view, dir / "no such folder/x.csv"), brv::XpacError);
}

// Told a piece of the archive at a time, in the order of the data: the same
// types as told one by one, the entries that lie past the end as data.
TEST_F(Explorer, TypesToldTogetherAreTheTypesToldOneByOne)
{
    test::ArchiveBuilder archive;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        const char* heads[] = {"\x89PNG\r\n\x1a\n", "OggS", "plain text", "\x01\x02\x03"};
        // Entries of 8 KiB, so that the table spans several pieces, and
        // now and then one large enough to be read apart.
        const std::size_t size = i % 50 == 7 ? 100000 : 8192;
        archive.Add(std::to_string(i) + ".dat", std::string(heads[i % 4]) + std::string(size, i % 4 == 2 ? 'x' : '\0'));
    }
    test::WriteFile(dir / "many.xpac", archive.Bytes());
    ArchiveModel together;
    together.Open(dir / "many.xpac", main);
    ArchiveModel oneByOne;
    oneByOne.Open(dir / "many.xpac", main);
    together.TellTypes();
    for (std::size_t i = 0; i < together.Count(); ++i) {
        ASSERT_NE(together.At(i).type, nullptr);
        EXPECT_EQ(together.At(i).type->name, oneByOne.TypeOf(i).name) << i;
    }
    EXPECT_EQ(together.TypeOf(0).name, "png");
    EXPECT_EQ(together.TypeOf(2).name, "text");
}

TEST(SizeText, KiBMiBAndGiBWithOneDecimalAndTypedSizesTheSame)
{
    const std::pair<std::uint64_t, const char*> shown[] = {
        {0, "0 bytes"},           {1, "1 byte"},          {1023, "1023 bytes"},       {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},        {1048575, "1.0 MiB"}, {12u << 20, "12.0 MiB"}, {0xFFFFFFFFull, "4.0 GiB"},
    };
    for (const auto& [bytes, text] : shown)
        EXPECT_EQ(explorer::SizeText(bytes), text) << bytes;
    const std::pair<const char*, std::optional<std::uint64_t>> typed[] = {
        {"0", 0},          {"4096", 4096},      {" 10 k ", 10240},       {"1.5KiB", 1536},   {"2 MB", 2u << 20},
        {"1,5 m", 3u << 19}, {"1g", 1ull << 30},  {"12 bytes", 12},        {"", std::nullopt}, {"k", std::nullopt},
        {"1.5", std::nullopt}, {"-1", std::nullopt}, {"10 x", std::nullopt}, {"1.", std::nullopt},
        {"1 byte", 1}, {"999999999999 G", std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [text, bytes] : typed)
        EXPECT_EQ(explorer::ParseSize(text), bytes) << text;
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

TEST_F(Explorer, EachEntryNamesTheModItsDataComesFrom)
{
    test::WriteFile(dir / "mod/ReadMe.txt", "Hello from the mod");
    test::WriteFile(dir / "mod/new.txt", "new");
    brv::MakeModOptions options;
    options.info.name = "Readable";
    brv::MakeModFromFolder(dir / "game.xpac", dir / "mod", dir / "r.xmod", options);
    brv::ApplyMods(dir / "game.xpac", {dir / "r.xmod"}, {});
    WriteList("main.list", "sound\\sfx\\boom.wav\nReadMe.txt\nnew.txt\n");
    main = Load({dir / "main.list"});
    const auto modOf = [this](const std::string& name) {
        return std::string(model.ModOf(model.Find(brv_hash(name.c_str()))));
    };
    Open();
    ASSERT_EQ(model.Mods().mods.size(), 1u);
    EXPECT_EQ(modOf("ReadMe.txt"), "Readable");
    EXPECT_EQ(modOf("new.txt"), "Readable");
    EXPECT_EQ(modOf("sound\\sfx\\boom.wav"), "");
    // Changed since by something else: an entry that still holds the mod's
    // data still comes from it.
    test::WriteFile(dir / "boom.wav", "RIFF other");
    brv::UpdateOptions update;
    update.files = {{dir / "boom.wav", "sound\\sfx\\boom.wav", std::nullopt}};
    brv::UpdateArchive(dir / "game.xpac", update);
    Open();
    EXPECT_TRUE(model.Mods().changedSince);
    EXPECT_EQ(modOf("ReadMe.txt"), "Readable");
    EXPECT_EQ(modOf("sound\\sfx\\boom.wav"), "");
    // A game update in its place: nothing comes from the mod any more.
    test::WriteFile(dir / "game.xpac", test::ArchiveBuilder().Add("ReadMe.txt", "Patched").Bytes());
    Open();
    EXPECT_EQ(model.Mods().mods.size(), 1u);
    EXPECT_EQ(modOf("ReadMe.txt"), "");
}

// A name given where the entry stands moves it into its folder at once, made
// among the archive's own folders, before the pending additions' ones.
TEST_F(Explorer, AGivenNameShowsAtOnceBesidePendingAdditions)
{
    Open();
    model.ShowPending({{brv_hash("mods\\new.txt"), 3, "mods\\new.txt", {}}});
    model.GiveName(brv_hash("secret\\hidden.bin"), "secret\\hidden.bin");
    EXPECT_EQ(model.Name(3), "secret\\hidden.bin");
    EXPECT_EQ(model.At(3).state, EntryState::Known);
    EXPECT_EQ(model.NamedCount(), 4u);
    std::vector<std::string> seen;
    for (const auto& folder : model.Folders())
        seen.push_back(folder.path + "=" + std::to_string(folder.entries));
    EXPECT_EQ(seen, (std::vector<std::string>{"=6", "sound\\=2", "sound\\sfx\\=1", "__Unknown\\=1", "secret\\=1",
                                              "mods\\=1"}));
    EXPECT_TRUE(model.IsInFolder(3, model.FindFolder("secret\\")));
    // The pending additions shown anew keep the archive's folders.
    model.ShowPending({});
    EXPECT_EQ(model.FindFolder("secret\\"), 4u);
    EXPECT_EQ(model.FindFolder("mods\\"), model.Folders().size());
    // A copy to name anew holds the given name until it is named.
    const ArchiveModel copy = model.Copy();
    EXPECT_EQ(copy.Name(3), "secret\\hidden.bin");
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
