// The whole guess of archives and their lists (xpac guess --auto and the
// explorer's Find Names): what it reads, in which order it fails, and what it
// finds on a real file tree with a tenth of its names withheld.

#include "xpac/guess_archives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "test_support.h"
#include "xpac/entry_name.h"
#include "xpac/names_append.h"

namespace {

namespace fs = std::filesystem;

// Up to limit files of a tree this machine has, in sorted order, each with
// its archive-side name and its first bytes.
std::vector<std::pair<std::string, std::string>> RealTree(const fs::path& root, std::size_t limit)
{
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment(error))
        if (it->is_regular_file(error))
            paths.push_back(it->path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::pair<std::string, std::string>> files;
    std::set<std::uint32_t> hashes;
    for (const fs::path& path : paths) {
        std::string name = fs::relative(path, root).string();
        std::replace(name.begin(), name.end(), '/', '\\');
        if (!brv::IsSafeEntryName(name) || !hashes.insert(brv_hash(name.c_str())).second)
            continue;
        std::ifstream in(path, std::ios::binary);
        std::string head(256, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(in.gcount()));
        files.emplace_back(name, head);
        if (files.size() == limit)
            break;
    }
    return files;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::size_t Hits(const brv::RecoveryResult& result, const std::string& name)
{
    return static_cast<std::size_t>(std::count_if(result.names.begin(), result.names.end(),
                                                  [&](const brv::RecoveredName& found) { return found.name == name; }));
}

TEST(GuessArchives, FindsTheWithheldNamesOfARealTree)
{
    const auto files = RealTree("/usr/share/doc", 3000);
    if (files.size() < 200)
        GTEST_SKIP() << "too few files under /usr/share/doc";
    const test::TempDir dir;
    test::ArchiveBuilder archive;
    std::string list;
    for (std::size_t i = 0; i < files.size(); ++i) {
        archive.Add(files[i].first, files[i].second);
        if (i % 10 != 3)
            list += files[i].first + "\n";
    }
    test::WriteFile(dir / "doc.xpac", archive.Bytes());
    test::WriteFile(dir / "names.list", list);

    const brv::RecoveryResult result = brv::RecoverArchiveNames(brv::GuessRequest{{dir / "names.list"}, {}, {}, {}, {dir / "doc.xpac"}});
    const brv::AppendedNames appended = brv::AppendNames(dir / "names.list", brv::AcceptedNames(result));
    EXPECT_GT(appended.added, 0u);
    EXPECT_EQ(appended.added, result.accepted);
    // What was found is what was withheld, but for the rare false name.
    const std::vector<std::string> found = Lines(test::ReadFile(dir / "names.list"));
    std::size_t right = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (i % 10 == 3 && std::find(found.begin(), found.end(), files[i].first) != found.end())
            ++right;
    EXPECT_GE(right * 100, appended.added * 99);
}

// Patterns join the strategies, {word} draws on the words file, and the
// hashes given by hand are targets beside the archives' unknown ones.
TEST(GuessArchives, PatternsWordsAndHashesJoin)
{
    const test::TempDir dir;
    test::ArchiveBuilder archive;
    std::string list;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "sfx\\hit_" + std::to_string(i) + ".wav";
        archive.Add(name, "RIFF");
        if (i < 2)
            list += name + "\n";
    }
    archive.Add("voice\\zz_secret.ogg", "OggS");
    test::WriteFile(dir / "a.xpac", archive.Bytes());
    test::WriteFile(dir / "names.list", list);
    test::WriteFile(dir / "words.txt", "public\nsecret\n");
    const std::string lists = dir / "names.list";
    const std::string archives = dir / "a.xpac";
    const auto run = [&](std::string words, std::vector<std::string> patterns, std::vector<std::uint32_t> hashes = {}) {
        return brv::RecoverArchiveNames(brv::GuessRequest{{lists}, std::move(words), std::move(patterns),
                                                          std::move(hashes), {archives}});
    };
    EXPECT_EQ(Hits(run({}, {}), "voice\\zz_secret.ogg"), 0u);
    EXPECT_EQ(Hits(run({}, {"voice\\zz_{ext:secret,public}.ogg"}), "voice\\zz_secret.ogg"), 1u);
    EXPECT_EQ(Hits(run(dir / "words.txt", {"voice\\zz_{word}.ogg"}), "voice\\zz_secret.ogg"), 1u);
    EXPECT_EQ(Hits(run({}, {"extra\\{ext:one,two}.txt"}, {brv_hash("extra\\two.txt")}), "extra\\two.txt"), 1u);
}

// The inputs are read in the order xpac reports their faults: the list,
// the words, the patterns, then each archive, whose table is read as a
// reader reads it.
TEST(GuessArchives, FailsOnTheFirstFaultyInput)
{
    const test::TempDir dir;
    test::WriteFile(dir / "names.list", "a\\b.txt\n");
    test::WriteFile(dir / "good.xpac", test::ArchiveBuilder().Add("a\\c.txt", "x").Bytes());
    test::WriteFile(dir / "none.xpac", "not an archive");
    const std::string cut = test::ArchiveBuilder().Add("a\\c.txt", "x").Add("a\\d.txt", "y").Bytes();
    test::WriteFile(dir / "cut.xpac", cut.substr(0, 16 + 16 + 8));
    const std::string lists = dir / "names.list";
    const struct {
        const char* what;
        brv::GuessRequest request;
        std::string message;  // what the message begins with: the system's reason follows a file's
    } cases[] = {
        {"a missing list before a bad pattern", {{dir / "missing.list"}, {}, {"{nope}"}, {}, {dir / "none.xpac"}},
         "Cannot open file \"" + (dir / "missing.list") + "\". "},
        {"a bad pattern before a bad archive", {{lists}, {}, {"{nope}"}, {}, {dir / "none.xpac"}},
         "pattern \"{nope}\": unknown slot {nope}; the slots are {word}, {num:FIRST-LAST}, {ext:A,B,...} and "
         "{known-folder}"},
        {"no archive", {{lists}, {}, {}, {}, {dir / "good.xpac", dir / "none.xpac"}},
         dir / "none.xpac" + ": Invalid XPAC archive!"},
        {"a table cut short", {{lists}, {}, {}, {}, {dir / "cut.xpac"}}, dir / "cut.xpac" + ": Stream read error"},
    };
    for (const auto& c : cases) {
        const std::string message = test::MessageOf([&] { brv::GuessInputs inputs(c.request); });
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what;
        EXPECT_TRUE(c.message.ends_with(". ") || message == c.message) << c.what << ": " << message;
    }
    try {
        brv::GuessInputs inputs({{lists}, {}, {}, {}, {dir / "none.xpac"}});
        ADD_FAILURE() << "no failure";
    } catch (const brv::XpacError& error) {
        EXPECT_EQ(error.Kind(), brv::ErrorKind::NotAnArchive);
    }
}

// A header whose reserved words are cut off is whole enough to read, not to
// write an archive like it: the guess reads it, entries' data and all.
TEST(GuessArchives, ReadsTheTableAsAReader)
{
    const test::TempDir dir;
    test::WriteFile(dir / "names.list", "a\\b.txt\n");
    test::WriteFile(dir / "short.xpac", std::string("XPAC\0\0\0\0", 8));
    const brv::RecoveryResult result = brv::RecoverArchiveNames(
        brv::GuessRequest{{dir / "names.list"}, {}, {"a\\{ext:c,d}.txt"}, {brv_hash("a\\c.txt")}, {dir / "short.xpac"}});
    EXPECT_EQ(Hits(result, "a\\c.txt"), 1u);
}

TEST(GuessArchives, AStopAskedWhileTheListsAreReadIsSeenBeforeTheSearch)
{
    const test::TempDir dir;
    test::WriteFile(dir / "names.list", "a\\b.txt\n");
    test::WriteFile(dir / "a.xpac", test::ArchiveBuilder().Add("a\\c.txt", "x").Bytes());
    std::stop_source stop;
    stop.request_stop();
    brv::ArchiveRecoveryOptions options;
    options.stop = stop.get_token();
    EXPECT_THROW(brv::RecoverArchiveNames(brv::GuessRequest{{dir / "names.list"}, {}, {}, {}, {dir / "a.xpac"}}, options),
                 brv::Stopped);
}

}  // namespace
