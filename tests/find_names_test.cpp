// Find Names in the explorer against `xpac guess --auto`: on an archive made
// from a real file tree with a tenth of its names withheld from the list, the
// window proposes and accepts exactly the names the command appends.

#include "find_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "test_support.h"
#include "xpac/hash_text.h"
#include "xpac/names_append.h"
#include "xpac/unpack.h"

namespace {

namespace fs = std::filesystem;

// Up to limit files of a tree this machine has, in sorted order, each with
// its archive-side name and its first bytes.
std::vector<std::pair<std::string, std::string>> RealTree(const fs::path& root, std::size_t limit)
{
    std::vector<fs::path> paths;
    std::error_code error;
    // The error_code overloads keep the walk from throwing: a root that can't be opened gives the
    // end iterator at once, so the result is empty and the caller skips its test.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment(error))
        if (it->is_regular_file(error))
            paths.push_back(it->path());
    // Directory order is unspecified, and both the cut at limit and the caller's choice of
    // withheld names go by position, so the order has to be fixed here.
    std::sort(paths.begin(), paths.end());
    std::vector<std::pair<std::string, std::string>> files;
    std::set<std::uint32_t> hashes;
    for (const fs::path& path : paths) {
        std::string name = fs::relative(path, root).string();
        std::replace(name.begin(), name.end(), '/', '\\');
        // The hash is taken after the separators are turned, since it is the backslash form that
        // goes into the archive. Of several names with one hash only the first in sorted order
        // stays, so each hash stands for a single name.
        if (!brv::IsSafeEntryName(name) || !hashes.insert(brv_hash(name.c_str())).second)
            continue;
        std::ifstream in(path, std::ios::binary);
        std::string head(256, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // A file shorter than 256 bytes keeps just what was read; one that can't be opened gives
        // an empty head and still counts as an entry.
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
        // With no line end left, find_first_of gives npos and min turns it into the text's size,
        // so a last line without a newline is kept. For "a\r\nb" the ends are 1, 2 and 4; the
        // empty piece between \r and \n is dropped below.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(FindNames, AcceptsWhatGuessAutoAppendsOnARealTree)
{
    const auto files = RealTree("/usr/share/doc", 3000);
    if (files.size() < 200)
        GTEST_SKIP() << "too few files under /usr/share/doc";
    const test::TempDir dir;
    test::ArchiveBuilder archive;
    std::string list;
    for (std::size_t i = 0; i < files.size(); ++i) {
        archive.Add(files[i].first, files[i].second);
        // Withholds indexes 3, 13, 23 and so on: 20 names of 200 files. The count at the end must
        // use the same test.
        if (i % 10 != 3)
            list += files[i].first + "\n";
    }
    test::WriteFile(dir / "doc.xpac", archive.Bytes());
    test::WriteFile(dir / "names.list", list);
    // Each side appends to its own copy, while names.list stays as written and is the input of
    // both.
    test::WriteFile(dir / "cli.list", list);
    test::WriteFile(dir / "window.list", list);

    const std::string command = std::string(XPAC_BINARY) + " guess --auto --archive '" + (dir / "doc.xpac") +
                                "' --names '" + (dir / "names.list") + "' --append-to '" + (dir / "cli.list") +
                                "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const brv::RecoveryResult result = explorer::FindNames({{dir / "names.list"}, dir / "doc.xpac", {}, 0.999});
    const brv::AppendedNames appended = brv::AppendNames(dir / "window.list", explorer::AcceptedNames(result));
    EXPECT_GT(appended.added, 0u);
    // Compares whole files, so the order of the appended names must agree too.
    EXPECT_EQ(test::ReadFile(dir / "window.list"), test::ReadFile(dir / "cli.list"));
    // What was found is what was withheld, but for the rare false name.
    const std::vector<std::string> found = Lines(test::ReadFile(dir / "window.list"));
    std::size_t right = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (i % 10 == 3 && std::find(found.begin(), found.end(), files[i].first) != found.end())
            ++right;
    // 99 percent in whole numbers: with 250 names added, 248 right pass (24800 against 24750) and
    // 247 fail.
    EXPECT_GE(right * 100, appended.added * 99);
}

TEST(FindNames, APatternJoinsTheStrategies)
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
    // Left out of the list and unlike the numbered names, so that the pattern is what brings it
    // up.
    archive.Add("voice\\zz_secret.ogg", "OggS");
    test::WriteFile(dir / "a.xpac", archive.Bytes());
    test::WriteFile(dir / "names.list", list);
    const auto without = explorer::FindNames({{dir / "names.list"}, dir / "a.xpac", {}, 0.999});
    const auto with =
        explorer::FindNames({{dir / "names.list"}, dir / "a.xpac", {"voice\\zz_{ext:secret,public}.ogg"}, 0.999});
    // Counts matches instead of looking for one, so a name proposed twice would fail the check for
    // 1.
    const auto hits = [](const brv::RecoveryResult& result, const std::string& name) {
        return std::count_if(result.names.begin(), result.names.end(),
                             [&](const brv::RecoveredName& found) { return found.name == name; });
    };
    EXPECT_EQ(hits(without, "voice\\zz_secret.ogg"), 0);
    EXPECT_EQ(hits(with, "voice\\zz_secret.ogg"), 1);
    EXPECT_THROW(explorer::FindNames({{dir / "names.list"}, dir / "a.xpac", {"{nonsense}"}, 0.999}), brv::XpacError);
}

}  // namespace
