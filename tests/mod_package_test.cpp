/*
 * Exercises making, checking, applying and reverting mod packages against a small game archive in
 * a temporary folder. The fixture writes the archive, keeps its bytes as the reference, and builds
 * mods A and B, which both replace the script so that their order matters. The tests then go
 * through the library's public calls and judge the outcome by reading entries back, by comparing
 * whole files, or by the exact text of an error. Refused runs are followed by a comparison with
 * the earlier bytes, since an error alone would not prove that the archive was left as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "mods/mod_data.h"
#include "test_support.h"
#include "xpac/archive_reader.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/mod_package.h"
#include "xpac/xpac_error.h"

namespace {

namespace fs = std::filesystem;

const std::string kKeys = "line1\nline2\nline3\nline4\nline5\n";

// A game archive with a text, a script, a sound, and room between the data.
std::string GameBytes(const std::string& keys = kKeys, const std::string& hud = "hud v1")
{
    // The defaults give the version the mods are made from; the update test passes other keys and
    // another script, while the sound stays the same in both versions.
    return test::ArchiveBuilder()
        .Align(16)
        .Add("config\\keys.cfg", keys)
        .Add("scripts\\hud.lua", hud)
        .Add("boom.wav", "RIFF boom")
        .Bytes();
}

// The data the archive's first record of name holds; nothing when it has none.
std::optional<std::string> DataOf(const std::string& archive, const std::string& name)
{
    // Expects the path of a readable archive, since the table is used without a check for its
    // absence.
    brv::ArchiveReader reader(archive);
    const auto table = reader.ReadTable();
    // The table is searched by hash, so the name passed in must be the stored one, backslashes
    // included.
    for (const brv::XpacEntry& entry : table->entries)
        if (entry.nameHash == brv_hash(name.c_str())) {
            std::string bytes;
            // The data arrives in pieces with explicit sizes, so they are appended in order and
            // zero bytes survive.
            reader.ForEachPiece(entry, [&](const char* data, std::size_t size) { bytes.append(data, size); });
            return bytes;
        }
    // An absent entry is thus distinct from one with empty data, which the check that the sound
    // was removed depends on.
    return std::nullopt;
}

// Sets up the archive and both packages anew for each test, as gtest creates a fresh fixture
// object every time. The packages are made while the archive is still untouched, so their recorded
// bases describe the first version of the game.
class Mods : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFile(dir.Path() / "game.xpac", GameBytes());
        // Taken before any mod is applied; a complete revert has to give back exactly these bytes.
        original = test::ReadFile(dir.Path() / "game.xpac");
        // Mod A: a new script and a new file.
        test::WriteFile(dir.Path() / "a" / "scripts" / "hud.lua", "hud by A");
        test::WriteFile(dir.Path() / "a" / "new.txt", "new file");
        MakeFolder("a", "A.xmod", "A", {}, false);
        // Mod B: the keys changed in one line, the script, the sound removed.
        test::WriteFile(dir.Path() / "b" / "config" / "keys.cfg", "line1\nline2 by B\nline3\nline4\nline5\n");
        test::WriteFile(dir.Path() / "b" / "scripts" / "hud.lua", "hud by B");
        // B carries the original data of what it replaces, which a three-way merge needs as its
        // common base; A is made without it. The sound has no file in the folder, so its removal
        // is passed separately.
        MakeFolder("b", "B.xmod", "B", {"boom.wav"}, true);
    }

    brv::ModManifest MakeFolder(const std::string& folder, const std::string& package, const std::string& name,
                                std::vector<std::string> removals, bool withBase)
    {
        brv::MakeModOptions options;
        options.info.name = name;
        options.removals = std::move(removals);
        options.withBase = withBase;
        return brv::MakeModFromFolder(Game(), dir / folder, dir / package, options);
    }

    std::string Game() const { return dir / "game.xpac"; }

    // Flattens the checks into a map keyed by mod and entry, for example "B:boom.wav", so tests
    // need not rely on the order of the results. Entries without a name would share one key, and
    // the last would win. Lookups use at(), which throws when an expected check is missing.
    std::map<std::string, brv::EntryState> States(const std::vector<brv::EntryCheck>& checks)
    {
        std::map<std::string, brv::EntryState> states;
        for (const brv::EntryCheck& check : checks)
            states[check.mod + ":" + check.entry.name] = check.state;
        return states;
    }

    const test::TempDir dir;
    std::string original;
    // Starts with the default options; a test that turns force on affects only its own fixture
    // object.
    brv::ModRunOptions run;
};

TEST_F(Mods, AManifestRecordsEachEntrysBaseAndDataAndReadsBackAsWritten)
{
    const brv::ModManifest b = brv::ReadModManifest(dir / "B.xmod");
    EXPECT_EQ(b.info.name, "B");
    EXPECT_EQ(b.targetFile, "game.xpac");
    // The changed keys, the changed script and the removed sound.
    ASSERT_EQ(b.entries.size(), 3u);
    std::map<std::string, brv::ModAction> actions;
    for (const brv::ModEntry& entry : b.entries) {
        actions[entry.name] = entry.action;
        // The fingerprint of the base is recorded for the removal too, whereas the base data
        // itself is kept just for the replacements.
        EXPECT_EQ(entry.base.size(), 32u) << entry.name;
        EXPECT_EQ(entry.hasBaseData, entry.action == brv::ModAction::Replace) << entry.name;
    }
    EXPECT_EQ(actions.at("config\\keys.cfg"), brv::ModAction::Replace);
    EXPECT_EQ(actions.at("boom.wav"), brv::ModAction::Remove);
    // A package is an archive: its data under the entries' own hashes.
    EXPECT_EQ(DataOf(dir / "A.xmod", "new.txt"), "new file");
    // Names are bytes, kept whatever the code page.
    test::WriteFile(dir.Path() / "c" / "caf\xe9.txt", "accented");
    // The byte E9 on its own is not valid UTF-8, so it shows whether the name survives the JSON
    // manifest. It is checked in the returned manifest and again after reading the package from
    // disk.
    EXPECT_EQ(MakeFolder("c", "C.xmod", "caf\xe9", {}, false).entries.at(0).name, "caf\xe9.txt");
    EXPECT_EQ(brv::ReadModManifest(dir / "C.xmod").entries.at(0).name, "caf\xe9.txt");
    EXPECT_EQ(brv::ReadModManifest(dir / "C.xmod").info.name, "caf\xe9");
    // Nothing differs: no package.
    EXPECT_EQ(test::MessageOf([&] { MakeFolder("nothing", "N.xmod", "N", {}, false); }),
              "Cannot open folder \"" + dir / "nothing" + "\". Not a folder");
    // Unlike the missing folder above, this one exists and holds the sound with the game's own
    // bytes, so the run gets as far as comparing and finds nothing to pack.
    test::WriteFile(dir.Path() / "same" / "boom.wav", "RIFF boom");
    EXPECT_EQ(test::MessageOf([&] { MakeFolder("same", "S.xmod", "S", {}, false); }),
              "Cannot make a mod of \"" + Game() + "\": no file differs from the archive");
    EXPECT_FALSE(fs::exists(dir.Path() / "S.xmod"));
}

TEST_F(Mods, TwoModsStackTheLaterWinsAndRevertingGivesTheOriginalBackByteForByte)
{
    // The packages are checked as a stack in the order given: the script is free when A claims it,
    // and a conflict when B claims it after A.
    const auto checks = States(brv::CheckMods(Game(), {dir / "A.xmod", dir / "B.xmod"}));
    EXPECT_EQ(checks.at("A:scripts\\hud.lua"), brv::EntryState::Applies);
    EXPECT_EQ(checks.at("B:scripts\\hud.lua"), brv::EntryState::Conflict);
    EXPECT_EQ(checks.at("B:boom.wav"), brv::EntryState::Applies);
    EXPECT_EQ(test::ReadFile(Game()), original);  // a check writes nothing

    // A conflict between mods does not stop the run; the later package in the list supplies the
    // entry.
    brv::ApplyMods(Game(), {dir / "A.xmod", dir / "B.xmod"}, run);
    EXPECT_EQ(DataOf(Game(), "scripts\\hud.lua"), "hud by B");
    EXPECT_EQ(DataOf(Game(), "new.txt"), "new file");
    EXPECT_EQ(DataOf(Game(), "boom.wav"), std::nullopt);
    // The check looks at the archive as it is now, which already holds A's new file. Applying A a
    // second time is refused as a whole.
    EXPECT_EQ(States(brv::CheckMods(Game(), {dir / "A.xmod"})).at("A:new.txt"), brv::EntryState::AlreadyApplied);
    EXPECT_EQ(test::MessageOf([&] { brv::ApplyMods(Game(), {dir / "A.xmod"}, run); }),
              Game() + ": the mod \"A\" is applied already");

    const brv::ModStatus status = brv::StatusOfMods(Game());
    ASSERT_EQ(status.mods.size(), 2u);
    // Mods are reported in the order they were applied, so B is second.
    EXPECT_EQ(status.mods[1].info.name, "B");
    EXPECT_FALSE(status.changedSince);

    // B out: its entries go back to A's or to the original.
    brv::RevertMods(Game(), "B", false, run);
    // A is still applied, so the script falls back to A's text and not to the game's. The sound
    // and the keys were touched by B alone and return to the original.
    EXPECT_EQ(DataOf(Game(), "scripts\\hud.lua"), "hud by A");
    EXPECT_EQ(DataOf(Game(), "boom.wav"), "RIFF boom");
    EXPECT_EQ(DataOf(Game(), "config\\keys.cfg"), kKeys);
    EXPECT_EQ(test::MessageOf([&] { brv::RevertMods(Game(), "B", false, run); }), Game() + ": no mod \"B\" is applied");
    // With the last mod gone the archive matches its first bytes again, and the hidden store
    // beside it is removed as well.
    EXPECT_TRUE(brv::RevertMods(Game(), "A", false, run).restoredOriginal);
    EXPECT_EQ(test::ReadFile(Game()), original);
    EXPECT_FALSE(fs::exists(dir.Path() / ".game.xpac.mods"));

    // The same packages in reverse order give the other winner, so the list's order decides and
    // not the mods' names. The empty name with true then takes all mods out in one call.
    brv::ApplyMods(Game(), {dir / "B.xmod", dir / "A.xmod"}, run);
    EXPECT_EQ(DataOf(Game(), "scripts\\hud.lua"), "hud by A");
    EXPECT_TRUE(brv::RevertMods(Game(), "", true, run).restoredOriginal);
    EXPECT_EQ(test::ReadFile(Game()), original);
}

// A game update replaces the archive: an entry it did not touch takes the
// mod as it is, a text both changed merges by lines, other stale entries
// stop the run unless forced; the store keeps what the merge needs.
TEST_F(Mods, ModsAreCarriedOverAGameUpdateEntryByEntry)
{
    brv::ApplyMods(Game(), {dir / "A.xmod", dir / "B.xmod"}, run);
    fs::remove(Game());
    test::WriteFile(Game(), GameBytes("line1\nline2\nline3\nline4\nline5 patched\n", "hud v2"));
    const std::string patched = test::ReadFile(Game());

    const brv::ModStatus status = brv::StatusOfMods(Game());
    EXPECT_TRUE(status.changedSince);
    const auto bringBack = States(status.bringBack);
    EXPECT_EQ(bringBack.at("A:new.txt"), brv::EntryState::Applies);
    EXPECT_EQ(bringBack.at("B:config\\keys.cfg"), brv::EntryState::Mergeable);
    EXPECT_EQ(bringBack.at("A:scripts\\hud.lua"), brv::EntryState::Stale);

    // An empty package list brings back the mods recorded earlier. Without force one stale entry
    // stops the whole run, including the entries that would apply or merge.
    EXPECT_EQ(test::MessageOf([&] { brv::ApplyMods(Game(), {}, run); }),
              Game() + ": 1 entry is stale (the archive changed them since the mod was made): scripts\\hud.lua; "
                       "--force applies them");
    EXPECT_EQ(test::ReadFile(Game()), patched);

    run.force = true;
    const brv::ModRunSummary summary = brv::ApplyMods(Game(), {}, run);
    EXPECT_EQ(DataOf(Game(), "config\\keys.cfg"), "line1\nline2 by B\nline3\nline4\nline5 patched\n");
    EXPECT_EQ(DataOf(Game(), "scripts\\hud.lua"), "hud by B");
    EXPECT_EQ(DataOf(Game(), "new.txt"), "new file");
    // The script's three sides do not merge: both marked, beside the store.
    ASSERT_EQ(summary.conflictFiles.size(), 1u);
    const std::string marked = test::ReadFile(summary.conflictFiles[0]);
    // The search text stops before the mod's letter, so the test does not fix whose version of the
    // script the file shows.
    EXPECT_NE(marked.find("<<<<<<< mod\nhud by"), std::string::npos);
    EXPECT_NE(marked.find("=======\nhud v2\n>>>>>>> game\n"), std::string::npos);

    // Every mod out again: the game's new version as it came.
    brv::RevertMods(Game(), "", true, run);
    // The revert leads to the updated game, not to the version the mods were first applied to.
    EXPECT_EQ(test::ReadFile(Game()), patched);
}

// A package is data: whatever its manifest claims is checked against what
// it holds, before anything is written.
TEST_F(Mods, APackageWhoseManifestLiesIsRefusedAndNothingIsWritten)
{
    const brv::ModManifest real = brv::ReadModManifest(dir / "A.xmod");
    const std::string newText = "new file";
    // Builds a package around any manifest text, with the data of the new file or without it, so
    // the manifest and the contents can disagree in one chosen way.
    const auto package = [&](const std::string& manifest, bool withData = true) {
        test::ArchiveBuilder builder;
        builder.Add(brv::ManifestHash(), manifest);
        if (withData)
            builder.Add("new.txt", newText);
        return builder.Bytes();
    };
    // Cut down to the new file, the manifest agrees with the single data entry the builder adds.
    // Each variant below then breaks one thing in a copy.
    brv::ModManifest one = real;
    one.entries.erase(std::remove_if(one.entries.begin(), one.entries.end(),
                                     [](const brv::ModEntry& entry) { return entry.name != "new.txt"; }),
                      one.entries.end());
    ASSERT_EQ(one.entries.size(), 1u);
    brv::ModManifest lying = one;
    // Keeps the usual length of 32 characters, so only the value is wrong.
    lying.entries[0].data = std::string(32, '0');
    brv::ModManifest twice = one;
    twice.entries.push_back(one.entries[0]);
    brv::ModManifest unsafe = one;
    unsafe.entries[0].name = "..\\new.txt";
    brv::ModManifest reserved = one;
    reserved.entries[0].hash = brv::ManifestHash();
    // The old name does not belong to the reserved hash and could be refused for that reason
    // first; without a name, the reserved hash is what gets tested.
    reserved.entries[0].name.clear();
    std::string format2 = brv::EncodeManifest(one);
    // The 11 characters replaced are the quoted key, the colon, one space and the digit. This
    // depends on the encoder's spacing: if the text were not found, replace would throw.
    format2.replace(format2.find("\"format\": 1"), 11, "\"format\": 2");

    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"not an archive", "not an archive", "not a mod package: it is no XPAC archive"},
        {"no manifest", test::ArchiveBuilder().Add("new.txt", newText).Bytes(), "not a mod package: it has no manifest"},
        {"not JSON", package("{\"format\": 1, "), "the manifest is not JSON"},
        {"a later format", package(format2), "the manifest is of format 2; this xpac reads format 1"},
        {"a fingerprint that lies", package(brv::EncodeManifest(lying)),
         "the data of the entry 88D5C2D6 does not match its fingerprint"},
        {"data it does not hold", package(brv::EncodeManifest(one), false),
         "the manifest names the entry 88D5C2D6 but the package lacks it"},
        {"a hash twice", package(brv::EncodeManifest(twice)), "the manifest gives the entry 88D5C2D6 twice"},
        {"an unsafe name", package(brv::EncodeManifest(unsafe)),
         "the name \"..\\new.txt\" of the entry 88D5C2D6 is unsafe as a path or not of that hash"},
        {"a reserved name", package(brv::EncodeManifest(reserved)),
         "the entry " + brv::FormatHash(brv::ManifestHash()) + " lies under a name the package reserves"},
        {"entries that are no list", package("{\"format\": 1, \"byteOrder\": \"little\", \"entries\": 7}"),
         "the manifest has no list of entries"},
    };
    // Each case overwrites the same package file, and the archive is compared after every attempt,
    // so the trace label tells which case wrote something.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(dir.Path() / "bad.xmod", c.bytes);
        EXPECT_EQ(test::MessageOf([&] { brv::ApplyMods(Game(), {dir / "bad.xmod"}, run); }),
                  dir / "bad.xmod" + ": " + c.message);
        EXPECT_EQ(test::ReadFile(Game()), original);
    }
}

TEST_F(Mods, APackageOfChosenFilesLeavesOutTheUnchangedAndKeepsTheNamesShown)
{
    // The explorer's pending changes: files chosen one by one, each under its
    // stored name (a fallback name standing for its hash), and removals by
    // shown name.
    const auto picked = [this](const std::string& file) { return (dir.Path() / "pick" / file).string(); };
    test::WriteFile(dir.Path() / "pick" / "hud.txt", "hud by A");
    // The stamp is taken now and handed over with the file; the end of the test rewrites the file
    // to make the stamp out of date.
    const brv::FileStamp hud = brv::StampOf(picked("hud.txt"));
    test::WriteFile(dir.Path() / "pick" / "new.txt", "new file");
    test::WriteFile(dir.Path() / "pick" / "same.wav", "RIFF boom");
    brv::MakeModOptions options;
    options.info = {"A", "2", "me", "chosen"};
    options.removals = {brv::FallbackName(brv_hash("config\\keys.cfg"))};
    const std::vector<brv::UpdateFile> files = {
        {picked("hud.txt"), "scripts\\hud.lua", hud},
        {picked("new.txt"), "new.txt", std::nullopt},
        {picked("same.wav"), brv::FallbackName(brv_hash("boom.wav")), std::nullopt},
    };
    const brv::ModManifest made = brv::MakeModFromFiles(Game(), files, dir / "chosen.xmod", options);
    const brv::ModManifest read = brv::ReadModManifest(dir / "chosen.xmod");
    EXPECT_EQ(read.info.description, "chosen");
    // Keyed by hash because the removal has no name to go by.
    std::map<std::uint32_t, std::pair<brv::ModAction, std::string>> entries;
    for (const brv::ModEntry& entry : read.entries)
        entries[entry.hash] = {entry.action, entry.name};
    // The unchanged sound is left out; the removal by fallback name keeps no name.
    const std::map<std::uint32_t, std::pair<brv::ModAction, std::string>> expected = {
        {brv_hash("scripts\\hud.lua"), {brv::ModAction::Replace, "scripts\\hud.lua"}},
        {brv_hash("new.txt"), {brv::ModAction::Add, "new.txt"}},
        {brv_hash("config\\keys.cfg"), {brv::ModAction::Remove, ""}},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(made.entries.size(), read.entries.size());
    // The same entries as the folder's mod A: the same checks.
    const auto chosen = brv::CheckMods(Game(), {dir / "chosen.xmod"});
    // The replaced script, the added file and the removed keys make up the three.
    EXPECT_EQ(std::count_if(chosen.begin(), chosen.end(),
                            [](const brv::EntryCheck& c) { return c.state == brv::EntryState::Applies; }),
              3);
    EXPECT_EQ(test::ReadFile(Game()), original);

    // A package is never written over the archive it is made of.
    options.replaceExisting = true;
    // Replacing existing files is allowed here, so the refusal comes from the output being a
    // source archive and not merely from the file being there. All three ways of making a package
    // are tried.
    for (const auto& make : std::vector<std::function<void()>>{
             [&] { brv::MakeModFromFiles(Game(), files, Game(), options); },
             [&] { brv::MakeModFromFolder(Game(), dir / "a", Game(), options); },
             [&] { brv::MakeModFromArchives(dir / "chosen.xmod", Game(), Game(), options); }}) {
        EXPECT_EQ(test::MessageOf(make),
                  "Cannot make a mod of \"" + Game() + "\": the package \"" + Game() + "\" would be written over it");
        EXPECT_EQ(test::ReadFile(Game()), original);
    }

    // A file changed after it was chosen makes no package.
    test::WriteFile(dir.Path() / "pick" / "hud.txt", "hud by A, changed later");
    EXPECT_EQ(test::MessageOf([&] { brv::MakeModFromFiles(Game(), files, dir / "late.xmod", options); }),
              "Cannot update \"" + Game() + "\": \"" + picked("hud.txt") + "\" changed after it was chosen");
    // The refusal must not leave a package behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir.Path() / "late.xmod"));
}

}  // namespace
