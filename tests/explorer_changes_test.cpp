#include "explorer_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "test_support.h"
#include "xpac/archive_reader.h"
#include "xpac/archive_update.h"
#include "xpac/entry_name.h"

namespace {

namespace fs = std::filesystem;
using explorer::ChangeKind;
using explorer::EntryState;

std::string Native(const std::string& path) { return fs::path(path).make_preferred().string(); }

// An archive with a named entry, one no list names and one to remove; the
// files a user picks lie beside it.
class Changes : public testing::Test {
protected:
    void SetUp() override
    {
        test::ArchiveBuilder archive;
        archive.Align(16)
            .Add("sound\\boom.wav", "old boom")
            .Add("keep.txt", "kept as it was")
            .Add(0x0011AD62, "who?")
            .Add("drop.txt", "dropped");
        original = archive.Bytes();
        test::WriteFile(dir / "game.xpac", original);
        test::WriteFile(dir / "names.list", "sound\\boom.wav\nkeep.txt\ndrop.txt\n");
        names->LoadNameBase(dir / "names.list");
        test::WriteFile(dir / "picked/new boom.wav", "new boom bytes");
        test::WriteFile(dir / "picked/unknown.bin", "now known");
        test::WriteFile(dir / "mod/music/theme.ogg", "OggS theme");
        test::WriteFile(dir / "mod/readme.txt", "read me");
        Open();
    }
    void Open()
    {
        model.Open(dir / "game.xpac", names);
        changes.Reset(model);
    }
    void Show() { model.ShowPending(changes.Additions(), changes.Replacements()); }
    // What File > Save does with the changes: the model's reading lets the writer in.
    void Save()
    {
        model.ReleaseFile();
        ASSERT_TRUE(brv::UpdateArchive(dir / "game.xpac", changes.Options()));
    }
    std::string Cat(const std::string& name)
    {
        brv::ArchiveReader data(dir / "game.xpac");
        const auto layout = brv::ArchiveReader(dir / "game.xpac").ReadTable(brv::TableUse::Rewriting);
        for (const brv::XpacEntry& entry : layout->entries)
            if (entry.nameHash == brv::StoredHash(name)) {
                std::string bytes(entry.dataSize, '\0');
                bytes.resize(data.ReadAt(entry.dataOffset, bytes.data(), bytes.size()));
                return bytes;
            }
        return "(none)";
    }
    std::string StateOf(const std::string& name)
    {
        const explorer::Change* change = changes.Find(brv::StoredHash(name));
        return change == nullptr ? "" : std::string(explorer::ChangeText(change->kind));
    }

    test::TempDir dir;
    std::string original;
    std::shared_ptr<brv::NameBase> names = std::make_shared<brv::NameBase>();
    explorer::ArchiveModel model;
    explorer::PendingChanges changes;
};

TEST_F(Changes, ReplaceAddRemoveSaveAndReopenGiveTheNewBytesAndKeepTheRest)
{
    changes.Replace(brv_hash("sound\\boom.wav"), "sound\\boom.wav", Native(dir / "picked/new boom.wav"));
    changes.Replace(0x0011AD62, model.Name(2), Native(dir / "picked/unknown.bin"));
    changes.Add(explorer::FilesUnder(Native(dir / "mod"), "sound\\"));
    changes.Remove({{brv_hash("drop.txt"), "drop.txt"}});
    EXPECT_EQ(StateOf("sound\\boom.wav"), "replaced");
    EXPECT_EQ(StateOf("__Unknown\\0011AD62"), "replaced");
    EXPECT_EQ(StateOf("sound\\music\\theme.ogg"), "added");
    EXPECT_EQ(StateOf("sound\\readme.txt"), "added");
    EXPECT_EQ(StateOf("drop.txt"), "removed");
    EXPECT_EQ(StateOf("keep.txt"), "");

    // The additions show in the tree under their folders, with their
    // files' data and its type for the previews.
    Show();
    ASSERT_EQ(model.Count(), 6u);
    for (const std::size_t added : {4, 5}) {
        EXPECT_EQ(model.At(added).state, EntryState::Added);
        const bool ogg = model.Name(added) == "sound\\music\\theme.ogg";
        EXPECT_TRUE(ogg || model.Name(added) == "sound\\readme.txt");
        std::string bytes(32, '\0');
        bytes.resize(model.ReadData(added, 2, bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, ogg ? "gS theme" : "ad me");
        EXPECT_EQ(model.TypeOf(added).name, ogg ? "ogg" : "text");
    }
    const std::size_t sound = model.At(0).folder;
    EXPECT_EQ(model.Folders()[sound].entries, 3u);
    // A replaced entry shows its new file: size, data and type.
    ASSERT_TRUE(model.IsReplaced(0));
    EXPECT_FALSE(model.IsReplaced(1));
    EXPECT_EQ(model.At(0).size, 14u);
    std::string bytes(32, '\0');
    bytes.resize(model.ReadData(0, 0, bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, "new boom bytes");
    EXPECT_EQ(model.TypeOf(0).name, "text");
    EXPECT_EQ(test::ReadFile(dir / "game.xpac"), original);
    // Taken back, it shows the archive's record again.
    while (changes.Undo()) {
    }
    Show();
    EXPECT_FALSE(model.IsReplaced(0));
    EXPECT_EQ(model.At(0).size, 8u);
    bytes.resize(model.ReadData(0, 0, bytes.data(), 32));
    EXPECT_EQ(bytes, "old boom");
    // The additions' names are the model's own: the changes' texts may go.
    {
        explorer::PendingChanges others;
        others.Reset(model);
        others.Add({{Native(dir / "mod/readme.txt"), "far\\away.txt"}});
        model.ShowPending(others.Additions());
    }
    EXPECT_EQ(model.Name(4), "far\\away.txt");
    changes.Add(explorer::FilesUnder(Native(dir / "mod"), "sound\\"));
    changes.Remove({{brv_hash("drop.txt"), "drop.txt"}});
    changes.Replace(brv_hash("sound\\boom.wav"), "sound\\boom.wav", Native(dir / "picked/new boom.wav"));
    changes.Replace(0x0011AD62, model.Name(2), Native(dir / "picked/unknown.bin"));
    Show();

    Save();
    Open();
    ASSERT_EQ(model.Count(), 5u);
    EXPECT_EQ(Cat("sound\\boom.wav"), "new boom bytes");
    EXPECT_EQ(Cat("__Unknown\\0011AD62"), "now known");
    EXPECT_EQ(Cat("sound\\music\\theme.ogg"), "OggS theme");
    EXPECT_EQ(Cat("sound\\readme.txt"), "read me");
    EXPECT_EQ(Cat("drop.txt"), "(none)");
    EXPECT_EQ(Cat("keep.txt"), "kept as it was");
    // The untouched entry's bytes did not move.
    const std::string now = test::ReadFile(dir / "game.xpac");
    EXPECT_EQ(now.substr(original.find("kept as it was"), 14), "kept as it was");
}

// The folders as paths: each with its count and its children, and each
// entry's name with its folder.
std::map<std::string, std::string> Layout(const explorer::ArchiveModel& model)
{
    std::map<std::string, std::string> layout;
    const auto& folders = model.Folders();
    for (const explorer::Folder& folder : folders) {
        std::vector<std::string> children;
        for (const std::uint32_t child : folder.children)
            children.push_back(folders[child].path);
        std::sort(children.begin(), children.end());
        std::string text = std::to_string(folder.entries);
        for (const std::string& child : children)
            text += " " + child;
        layout["folder " + folder.path] = text;
    }
    for (std::size_t i = 0; i < model.Count(); ++i)
        layout["entry " + model.Name(i)] = folders[model.At(i).folder].path;
    return layout;
}

// Showing the additions again makes only their folders: the tree is what
// naming every entry anew would make, after each step and each Undo.
TEST_F(Changes, AdditionsShownAgainLeaveTheFoldersAsNamingAllAnewWould)
{
    const auto opened = Layout(model);
    changes.Add(explorer::FilesUnder(Native(dir / "mod"), "sound\\"));
    changes.Add({{Native(dir / "mod/readme.txt"), "new\\deep\\x.txt"}, {Native(dir / "mod/readme.txt"), "y.txt"}});
    changes.Remove({{brv_hash("y.txt"), "y.txt"}, {brv_hash("drop.txt"), "drop.txt"}});
    for (int step = 0; step < 4; ++step) {
        Show();
        const auto shown = Layout(model);
        model.Resolve(names);
        EXPECT_EQ(shown, Layout(model)) << "after " << step << " steps taken back";
        changes.Undo();
    }
    Show();
    EXPECT_EQ(Layout(model), opened);
}

TEST_F(Changes, UndoTakesBackOneStepAtATime)
{
    changes.Replace(brv_hash("keep.txt"), "keep.txt", Native(dir / "picked/unknown.bin"));
    changes.Add({{Native(dir / "mod/readme.txt"), "readme.txt"}});
    // Removing a pending addition drops it; removing an entry marks it.
    changes.Remove({{brv_hash("readme.txt"), "readme.txt"}, {brv_hash("keep.txt"), "keep.txt"}});
    EXPECT_EQ(StateOf("readme.txt"), "");
    EXPECT_EQ(StateOf("keep.txt"), "removed");
    // A file added under a name the archive has replaces that entry.
    changes.Add({{Native(dir / "mod/readme.txt"), "KEEP.TXT"}});
    EXPECT_EQ(StateOf("keep.txt"), "replaced");

    const std::vector<std::vector<std::string>> expected = {
        {"removed", ""}, {"replaced", "added"}, {"replaced", ""}, {"", ""}};
    for (const auto& states : expected) {
        ASSERT_TRUE(changes.Undo());
        EXPECT_EQ(StateOf("keep.txt"), states[0]);
        EXPECT_EQ(StateOf("readme.txt"), states[1]);
    }
    EXPECT_FALSE(changes.Undo());
    EXPECT_TRUE(changes.Empty());
}

// Changes kept while the archive is read again after another program
// changed it: what a file chosen from then on replaces or adds follows the
// archive as it is now, not as it was when the changes began.
TEST_F(Changes, ChangesKeptOverAReadingAgainFollowTheArchiveAsItIsNow)
{
    changes.Add({{Native(dir / "mod/readme.txt"), "pending.txt"}});
    model.ReleaseFile();
    brv::UpdateOptions other;
    other.files = {{Native(dir / "picked/unknown.bin"), "later.txt"}};
    other.removals = {"keep.txt"};
    ASSERT_TRUE(brv::UpdateArchive(dir / "game.xpac", other));
    // As the window reads it again: a new model moved into the one shown.
    explorer::ArchiveModel again;
    again.Open(dir / "game.xpac", names);
    model = std::move(again);

    changes.Add({{Native(dir / "mod/readme.txt"), "later.txt"}, {Native(dir / "mod/readme.txt"), "keep.txt"}});
    EXPECT_EQ(StateOf("later.txt"), "replaced");
    EXPECT_EQ(StateOf("keep.txt"), "added");
    EXPECT_EQ(StateOf("pending.txt"), "added");
    changes.Replace(brv::StoredHash("sound\\boom.wav"), "sound\\boom.wav", Native(dir / "picked/new boom.wav"));
    EXPECT_EQ(StateOf("sound\\boom.wav"), "replaced");
}

TEST_F(Changes, AFileThatIsNotThereChangesNothingAndOneChangedBeforeSaveIsNamed)
{
    EXPECT_EQ(test::MessageOf([&] {
                  changes.Add({{Native(dir / "mod/readme.txt"), "a.txt"}, {Native(dir / "missing.txt"), "b.txt"}});
              }).rfind("Cannot open file \"" + Native(dir / "missing.txt") + "\".", 0),
              0u);
    EXPECT_TRUE(changes.Empty());
    EXPECT_FALSE(changes.CanUndo());

    changes.Add({{Native(dir / "mod/readme.txt"), "a.txt"}});
    test::WriteFile(dir / "mod/readme.txt", "edited after it was chosen");
    EXPECT_EQ(test::MessageOf([&] { brv::UpdateArchive(dir / "game.xpac", changes.Options()); }),
              "Cannot update \"" + Native(dir / "game.xpac") + "\": \"" + Native(dir / "mod/readme.txt") +
                  "\" changed after it was chosen");
    EXPECT_EQ(test::ReadFile(dir / "game.xpac"), original);
}

TEST_F(Changes, DroppedFilesAndFoldersAreNamedUnderTheTreeFolder)
{
    const auto files = explorer::DroppedFiles({Native(dir / "picked/unknown.bin"), Native(dir / "mod")}, "sound\\");
    std::vector<std::string> got;
    for (const explorer::ChosenFile& file : files)
        got.push_back(file.name + "=" + file.sourcePath);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "sound\\unknown.bin=" + Native(dir / "picked/unknown.bin"),
                       "sound\\mod\\music\\theme.ogg=" + Native(dir / "mod/music/theme.ogg"),
                       "sound\\mod\\readme.txt=" + Native(dir / "mod/readme.txt"),
                   }));
    // Two files of one hash are refused, as update refuses them.
    test::WriteFile(dir / "twins/README.txt", "a");
    test::WriteFile(dir / "twins/sub/x", "b");
    EXPECT_NO_THROW(explorer::FilesUnder(Native(dir / "twins"), ""));
    test::WriteFile(dir / "twins/readme.TXT", "b");
    // Where the file system tells the two names apart.
    if (test::ReadFile(dir / "twins/README.txt") == "a") {
        EXPECT_NE(test::MessageOf([&] { explorer::FilesUnder(Native(dir / "twins"), ""); }).find("share the hash"),
                  std::string::npos);
    }
}

}  // namespace
