// Broken and hostile archives and names lists against the whole unpacking:
// every cut of sample archives, names from the known path traversal attacks on
// extractors, declared values far beyond the file, and files that change under
// the unpacking. Whatever the input, the unpacking ends with a documented
// outcome, closes the archive and writes nothing outside its output folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/archive_reader.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/name_base.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

namespace {

namespace fs = std::filesystem;

const bool kWindows = brv::platform::kPathSeparator == '\\';

std::uint32_t Hash(const std::string& name) { return brv_hash(name.c_str()); }

// A names list and an archive three folders deep in a temporary folder, so a
// name that climbs out of the output folder still lands where the check after
// the unpacking sees it.
class Sandbox : public test::UnpackWorkspace {
public:
    explicit Sandbox(const std::string& names = "") : UnpackWorkspace(names, fs::path("l1") / "l2" / "l3", "pack") {}

    // The result, or the failure's message.
    std::string Unpack(const std::string& archiveBytes)
    {
        test::WriteFile(Archive(), archiveBytes);
        try {
            return brv::UnpackArchive(Archive(), base, events) == brv::UnpackResult::Unpacked ? "Unpacked" : "InvalidSignature";
        } catch (const brv::XpacError& error) {
            return error.what();
        }
    }

    // Everything in the sandbox that is neither the list, the archive, one of
    // the archive's folders nor inside the output folder.
    std::vector<fs::path> Strays() const
    {
        const fs::path output = ArchiveFolder() / "pack";
        std::vector<fs::path> strays;
        std::error_code error;
        for (fs::recursive_directory_iterator it(dir.Path(), error), end; it != end; it.increment(error)) {
            const fs::path relative = it->path().lexically_relative(output);
            const bool inOutput = !relative.empty() && *relative.begin() != "..";
            const fs::path up = ArchiveFolder().lexically_relative(it->path());
            const bool archiveFolder = !up.empty() && *up.begin() != "..";
            if (!inOutput && !archiveFolder && it->path() != NamesPath() && it->path() != fs::path(Archive()))
                strays.push_back(it->path());
        }
        return strays;
    }

    // Empties the output folder and forgets the notifications, for the next run.
    void Reset()
    {
        fs::remove_all(ArchiveFolder() / "pack");
        events = test::Recorder();
    }

    // A file's bytes read through the engine's own narrow paths, as the
    // unpacking wrote them; nothing when it cannot be opened.
    static std::optional<std::string> Content(const std::string& path)
    {
        try {
            auto file = brv::platform::File::OpenForReading(path, brv::platform::Sharing::Exclusive);
            std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
            bytes.resize(file.Read(bytes.data(), bytes.size()));
            return bytes;
        } catch (const brv::XpacError&) {
            return std::nullopt;
        }
    }
};

// ---------------------------------------------------------------------------
// Truncation sweep

struct Expectation {
    std::string outcome;
    // name -> content, in table order; the last one may be the partial file of
    // the failing entry.
    std::vector<std::pair<std::string, std::string>> files;
};

// What the documented rules leave for an archive cut to its first length
// bytes. The samples' ranges are shorter than one copy piece, so a range that
// runs past the end leaves an empty file.
Expectation Expect(const std::string& bytes, const std::vector<std::string>& names, bool bigEndian)
{
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t byte = static_cast<unsigned char>(bytes[at + k]);
            value |= bigEndian ? byte << (24 - 8 * k) : byte << (8 * k);
        }
        return value;
    };
    if (bytes.size() < 4)
        return {"InvalidSignature", {}};
    if (bytes.size() < 8)
        return {"Stream read error", {}};
    Expectation expected{"Unpacked", {}};
    const auto count = static_cast<std::int32_t>(word(4));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t record = 16 + 16 * static_cast<std::size_t>(i);
        if (record + 16 > bytes.size())
            return {"Stream read error", expected.files};
        const std::uint32_t offset = word(record + 4);
        const std::uint32_t size = word(record + 8);
        const std::string& name = names.at(static_cast<std::size_t>(i));
        if (size != 0 && std::uint64_t{offset} + size > bytes.size()) {
            expected.files.emplace_back(name, "");
            return {"Stream read error", expected.files};
        }
        expected.files.emplace_back(name, size == 0 ? "" : bytes.substr(offset, size));
    }
    return expected;
}

struct Sample {
    std::string label;
    bool bigEndian;
    test::ArchiveBuilder archive;
    std::vector<std::string> names;  // of the entries, in table order
};

std::vector<Sample> Samples()
{
    std::vector<Sample> samples;
    for (const bool big : {false, true}) {
        const std::string order = big ? "big-endian" : "little-endian";
        test::ArchiveBuilder laidOut(big);
        laidOut.Add("data\\file.bin", "payload").Add("readme.txt", "hello world").Add("a\\b\\c.dat", std::string(40, 'c')).Tail("trailing bytes");
        samples.push_back({order + " data after the table", big, laidOut, {"data\\file.bin", "readme.txt", "a\\b\\c.dat"}});

        // Ranges into the header and the table, an empty entry pointing far
        // away, and one range shared by two entries.
        test::ArchiveBuilder before(big);
        before.AddRaw(Hash("header.bin"), 0, 16)
            .AddRaw(Hash("table.bin"), 20, 30)
            .AddRaw(Hash("empty.bin"), 0xFFFFFFF0u, 0)
            .Add("after.bin", "after the table")
            .AddRaw(Hash("shared.bin"), 0, 80)
            .Tail("tail");
        samples.push_back({order + " data before and after the table", big, before,
                           {"header.bin", "table.bin", "empty.bin", "after.bin", "shared.bin"}});
    }
    return samples;
}

TEST(TruncationSweep, EveryCutEndsWithItsDocumentedOutcome)
{
    const std::string names = "data\\file.bin\nreadme.txt\na\\b\\c.dat\nheader.bin\ntable.bin\nempty.bin\nafter.bin\nshared.bin\n";
    const std::vector<Sample> samples = Samples();
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // Under Wine every file operation is a round trip to its server: there
        // one sample of each byte order, one with data after the table and one
        // with data before and after it, keeps the sweep short.
        if (kWindows && (k == 1 || k == 2))
            continue;
        const Sample& sample = samples[k];
        const std::string whole = sample.archive.Bytes();
        Sandbox box(names);
        for (std::size_t length = 0; length <= whole.size(); ++length) {
            SCOPED_TRACE(sample.label + ", cut to " + std::to_string(length) + " of " + std::to_string(whole.size()) + " bytes");
            const std::string cut = whole.substr(0, length);
            const Expectation expected = Expect(cut, sample.names, sample.bigEndian);
            box.Reset();
            EXPECT_EQ(box.Unpack(cut), expected.outcome);
            EXPECT_EQ(box.events.finished, expected.outcome == "Unpacked");
            for (const auto& [name, content] : expected.files)
                EXPECT_EQ(Sandbox::Content(box.Out(name)), content) << name;
            // Nothing more than the expected files: a cut table writes no later entry.
            EXPECT_EQ(box.events.resolved.size(), expected.files.size());
            if (expected.files.empty()) {
                EXPECT_FALSE(fs::exists(box.ArchiveFolder() / "pack"));
            }
            EXPECT_TRUE(box.ArchiveIsClosed());
            EXPECT_EQ(box.Strays(), std::vector<fs::path>{});
            if (HasFailure())
                return;
        }
    }
}

// ---------------------------------------------------------------------------
// Hostile names

enum class Lands {
    AsNamed,   // at the output folder followed by the name
    Fallback,  // refused: under __Unknown\ and its hash
};

struct HostileName {
    std::string name;
    Lands onLinux;
    Lands onWindows;
};

std::vector<HostileName> HostileNames()
{
    using enum Lands;
    const std::string longComponent(300, 'n');
    std::string deep;
    for (int level = 0; level < 40; ++level)
        deep += "deep\\";
    return {
        // ".." in every position, with either separator and mixed.
        {"..", Fallback, Fallback},
        {"..\\pwned.txt", Fallback, Fallback},
        {"..\\..\\..\\..\\pwned.txt", Fallback, Fallback},
        {"a\\..\\..\\pwned.txt", Fallback, Fallback},
        {"a\\..\\stays-inside.txt", Fallback, Fallback},
        {"a\\b\\..", Fallback, Fallback},
        {"a\\..", Fallback, Fallback},
        {"../pwned.txt", Fallback, Fallback},
        {"a/../../pwned.txt", Fallback, Fallback},
        {"a\\../..\\pwned.txt", Fallback, Fallback},
        {"..\\/pwned.txt", Fallback, Fallback},
        {"a\\\\..\\\\..\\\\pwned.txt", Fallback, Fallback},
        {"x\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd", Fallback, Fallback},
        {"..%2fpwned.txt", AsNamed, AsNamed},
        {"%2e%2e\\pwned.txt", AsNamed, AsNamed},
        {"..%5cpwned.txt", AsNamed, AsNamed},
        {"\xC0\xAE\xC0\xAE\\overlong-dots.txt", AsNamed, AsNamed},
        // Dots that Windows drops, so they would turn into ".." there.
        {"...", AsNamed, Fallback},
        {"...\\pwned.txt", AsNamed, Fallback},
        {"....\\....\\pwned.txt", AsNamed, Fallback},
        {".. \\pwned.txt", AsNamed, Fallback},
        {". .\\pwned.txt", AsNamed, Fallback},
        {"..\t\\tab.txt", AsNamed, Fallback},
        // Absolute paths, drives, UNC and device namespace prefixes.
        {"\\pwned.txt", Fallback, Fallback},
        {"/tmp/pwned.txt", Fallback, Fallback},
        {"/etc/passwd", Fallback, Fallback},
        {"\\\\server\\share\\pwned.txt", Fallback, Fallback},
        {"//server/share/pwned.txt", Fallback, Fallback},
        {"\\\\?\\C:\\pwned.txt", Fallback, Fallback},
        {"\\\\?\\UNC\\server\\share\\pwned.txt", Fallback, Fallback},
        {"\\\\.\\PhysicalDrive0", Fallback, Fallback},
        {"\\??\\C:\\pwned.txt", Fallback, Fallback},
        {"C:\\pwned.txt", Fallback, Fallback},
        {"C:pwned.txt", Fallback, Fallback},
        {"c:..\\pwned.txt", Fallback, Fallback},
        {"C:/pwned.txt", Fallback, Fallback},
        {"Z:", Fallback, Fallback},
        // Alternate data streams.
        {"file.txt:stream", Fallback, Fallback},
        {"file.txt::$DATA", Fallback, Fallback},
        {"dir\\file.txt:Zone.Identifier:$DATA", Fallback, Fallback},
        {"dir::$INDEX_ALLOCATION\\pwned.txt", Fallback, Fallback},
        {"CON:", Fallback, Fallback},
        // Device names, with and without extensions and trailing spaces.
        {"CON", AsNamed, Fallback},
        {"con", AsNamed, Fallback},
        {"PRN", AsNamed, Fallback},
        {"AUX.txt", AsNamed, Fallback},
        {"nul.tar.gz", AsNamed, Fallback},
        {"NUL \\pwned.txt", AsNamed, Fallback},
        {"COM1", AsNamed, Fallback},
        {"com9.log", AsNamed, Fallback},
        {"LPT1 .txt", AsNamed, Fallback},
        {"dir\\lpt9", AsNamed, Fallback},
        {"CONIN$", AsNamed, Fallback},
        {"conout$.txt", AsNamed, Fallback},
        {"aux\\pwned.txt", AsNamed, Fallback},
        {"CONSOLE.txt", AsNamed, AsNamed},
        {"COM10", AsNamed, AsNamed},
        // Superscript digits, in the Western code page the tests run under.
        {"COM\xB9", AsNamed, Fallback},
        {"lpt\xB2.txt", AsNamed, Fallback},
        {"dir\\Com\xB3 .log", AsNamed, Fallback},
        // Trailing dots and spaces.
        {"trailing.", AsNamed, Fallback},
        {"trailing..", AsNamed, Fallback},
        {"trailing ", AsNamed, Fallback},
        {"folder.\\pwned.txt", AsNamed, Fallback},
        {"folder \\pwned.txt", AsNamed, Fallback},
        // A "." part is dropped from the path, so the file would pack back
        // under another name and hash.
        {".", Fallback, Fallback},
        {"a\\.\\b.txt", Fallback, Fallback},
        // Control characters and the characters Windows forbids in names:
        // unsafe there, so one such line in a list never stops an unpacking.
        {"bell\a.txt", AsNamed, Fallback},
        {"start\x01of heading.txt", AsNamed, Fallback},
        {"tab\there.txt", AsNamed, Fallback},
        {"unit\x1Fseparator.txt", AsNamed, Fallback},
        {"escape\x1B[31m.txt", AsNamed, Fallback},
        {"delete\x7F.txt", AsNamed, AsNamed},
        {"star*.txt", AsNamed, Fallback},
        {"what?.txt", AsNamed, Fallback},
        {"pipe|.txt", AsNamed, Fallback},
        {"angle<>.txt", AsNamed, Fallback},
        {"quote\".txt", AsNamed, Fallback},
        {"~\\home.txt", AsNamed, AsNamed},
        {"$HOME\\%TEMP%.txt", AsNamed, AsNamed},
        // Empty components, a trailing separator and parts longer than a file
        // system takes: no file can be written as they stand, and one such
        // line must not stop the archive.
        {"a\\\\b.txt", Fallback, Fallback},
        {"trailing-separator\\", Fallback, Fallback},
        {longComponent, Fallback, Fallback},
        {"dir\\" + longComponent + "\\x", Fallback, Fallback},
        // Deep folders: a path longer than Windows' ANSI calls take (260
        // characters), and shorter than Linux's 4096 bytes.
        {deep + "bottom.txt", AsNamed, Fallback},
    };
}

std::string Show(const std::string& name)
{
    std::string shown;
    for (const char c : name.substr(0, 60)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte >= 0x7F ? "\\x" + brv::FormatHash(byte).substr(6) : std::string(1, c);
    }
    return name.size() > 60 ? shown + "..." : shown;
}

TEST(HostileNames, NothingLandsOutsideTheOutputFolder)
{
    const std::vector<HostileName> corpus = HostileNames();
    ASSERT_GE(corpus.size(), 60u);
    for (std::size_t k = 0; k < corpus.size(); ++k) {
        const HostileName& hostile = corpus[k];
        SCOPED_TRACE("name " + std::to_string(k) + ": \"" + Show(hostile.name) + "\"");
        const Lands expected = kWindows ? hostile.onWindows : hostile.onLinux;
        Sandbox box(hostile.name + "\n");
        const std::string data = "entry " + std::to_string(k);
        const std::string outcome = box.Unpack(test::ArchiveBuilder().Add(hostile.name, data).Bytes());
        switch (expected) {
        case Lands::AsNamed:
            EXPECT_EQ(outcome, "Unpacked");
            EXPECT_EQ(box.events.resolved, std::vector<std::string>{hostile.name});
            EXPECT_EQ(Sandbox::Content(box.Out(hostile.name)), data);
            break;
        case Lands::Fallback:
            EXPECT_EQ(outcome, "Unpacked");
            EXPECT_EQ(box.events.refused, std::vector<std::string>{hostile.name});
            EXPECT_EQ(box.events.resolved, std::vector<std::string>{brv::FallbackName(Hash(hostile.name))});
            EXPECT_EQ(Sandbox::Content(box.Out(brv::FallbackName(Hash(hostile.name)))), data);
            break;
        }
        EXPECT_TRUE(box.ArchiveIsClosed());
        EXPECT_EQ(box.Strays(), std::vector<fs::path>{});
    }
}

// A names list line of a hundred kilobytes, all folders: no system takes
// such a path, so the entry goes under its fallback name, with nothing made
// for the name, and the entries after it are written. Making its folders once
// cost a stack frame and a copy of the path per level, which ran out of stack
// (and of memory) long before the system said no.
TEST(HostileNames, TensOfThousandsOfFoldersDeep)
{
    std::string name;
    for (int level = 0; level < 60000; ++level)
        name += "d\\";
    name += "bottom.txt";
    Sandbox box(name + "\nx.bin\n");
    const std::string outcome = box.Unpack(test::ArchiveBuilder().Add(name, "deep").Add("x.bin", "after").Bytes());
    EXPECT_EQ(outcome, "Unpacked");
    // (Not shown whole when it fails: a hundred kilobytes.)
    EXPECT_TRUE(box.events.refused == std::vector<std::string>{name});
    EXPECT_EQ(Sandbox::Content(box.Out(brv::FallbackName(Hash(name)))), "deep");
    EXPECT_EQ(Sandbox::Content(box.Out("x.bin")), "after");
    EXPECT_FALSE(fs::exists(box.ArchiveFolder() / "pack" / "d"));
    EXPECT_TRUE(box.ArchiveIsClosed());
    EXPECT_EQ(box.Strays(), std::vector<fs::path>{});
}

// A name of short parts whose path is longer than the system takes goes
// under its fallback name, told in the documented order, with nothing made
// for it; the entries after it are written. One byte less is written as
// named. (A 306-byte name on Windows, a 5,107-byte one on Linux, once
// stopped the archive with "File name is too long".)
TEST(HostileNames, APathLongerThanTheSystemTakesGoesUnderItsFallbackName)
{
    Sandbox box;
    // Windows' ANSI calls take paths of fewer than 260 characters, and
    // folders of fewer than 248; Linux paths of fewer than 4096 bytes.
    const std::size_t longest = kWindows ? 259 : 4095;
    const std::size_t room = longest - box.Root().size();
    // Short folders, and a file part (at most 255 bytes) that ends the path
    // at the longest length.
    std::string fits;
    while (room - fits.size() > 200)
        fits += "part\\";
    fits += std::string(room - fits.size(), 'f');
    const std::string tooLong = fits + "g";
    test::WriteFile(box.NamesPath(), fits + "\n" + tooLong + "\nafter.txt\n");
    box.base.LoadNameBase(box.NamesPath().string());
    const std::string outcome = box.Unpack(
        test::ArchiveBuilder().Add(fits, "fits").Add(tooLong, "too long").Add("after.txt", "after").Bytes());
    EXPECT_EQ(outcome, "Unpacked");
    ASSERT_EQ(box.Out(fits).size(), longest);
    EXPECT_EQ(Sandbox::Content(box.Out(fits)), "fits");
    const std::string fallback = brv::FallbackName(Hash(tooLong));
    EXPECT_EQ(Sandbox::Content(box.Out(fallback)), "too long");
    EXPECT_EQ(Sandbox::Content(box.Out("after.txt")), "after");
    const std::vector<std::string> second(box.events.log.begin() + 3, box.events.log.begin() + 7);
    EXPECT_EQ(second, (std::vector<std::string>{"started 2/3", "refused " + tooLong + " " + brv::FormatHash(Hash(tooLong)),
                                                "resolved " + fallback + " " + brv::FormatOffset(16 + 3 * 16 + 4) + " 8",
                                                "written"}));
    EXPECT_TRUE(box.ArchiveIsClosed());
    EXPECT_EQ(box.Strays(), std::vector<fs::path>{});
}

// ---------------------------------------------------------------------------
// Links in the output folder

// Makes a symbolic link at link to target; false where this system (Wine)
// makes none.
bool MakeLink(const fs::path& target, const fs::path& link)
{
    std::error_code error;
    if (fs::is_directory(target))
        fs::create_directory_symlink(target, link, error);
    else
        fs::create_symlink(target, link, error);
    return !error && brv::platform::KindAt(link.string()) == brv::platform::PathKind::Link;
}

// Links another tool left in the output folder: none below the folder is
// written through, wherever it leads, and one that stays inside is refused
// as well (the simpler rule): the entry goes under its fallback name,
// refused, and the links and what they lead to stay as they were. The
// explorer's Extract Selected, which may drop a folder part, goes the same way.
TEST(Links, NoLinkInTheOutputFolderIsWrittenThrough)
{
    struct Case {
        std::string label;
        std::string link;    // below the output folder, '/' between folders
        std::string target;  // below the sandbox
        std::string name;    // written through the link
        std::string dropFolder;
    };
    const std::vector<Case> cases = {
        {"a link to a file outside", "readme.txt", "outside/victim.txt", "readme.txt", ""},
        {"a link to a folder outside", "data", "outside", "data\\file.bin", ""},
        {"a link to a folder deeper down", "a/b", "outside", "a\\b\\c\\d.txt", ""},
        {"a link that stays inside", "alias", "l1/l2/l3/pack/real", "alias\\inside.txt", ""},
        {"a link to nothing yet", "new.txt", "outside/made-by-the-link.txt", "new.txt", ""},
        {"a dropped folder part", "boom.wav", "outside/victim.txt", "sfx\\boom.wav", "sfx\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box("first.txt\n" + c.name + "\nlast.txt\n");
        const fs::path outside = box.dir.Path() / "outside";
        test::WriteFile(outside / "victim.txt", "keep me");
        const fs::path output = box.ArchiveFolder() / "pack";
        fs::create_directories(output / "real");
        const fs::path link = output / fs::path(c.link).make_preferred();
        fs::create_directories(link.parent_path());
        if (!MakeLink(box.dir.Path() / fs::path(c.target).make_preferred(), link))
            GTEST_SKIP() << "this system makes no symbolic links";
        test::WriteFile(box.Archive(),
                        test::ArchiveBuilder().Add("first.txt", "1").Add(c.name, "through").Add("last.txt", "3").Bytes());
        brv::UnpackOptions options;
        options.dropFolder = c.dropFolder;
        std::string outcome = "Unpacked";
        try {
            brv::UnpackArchive(box.Archive(), box.base, box.events, options);
        } catch (const brv::XpacError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, "Unpacked");
        EXPECT_EQ(box.events.refused, std::vector<std::string>{c.name});
        const std::string fallback = brv::FallbackName(Hash(c.name));
        EXPECT_EQ(box.events.resolved, (std::vector<std::string>{"first.txt", fallback, "last.txt"}));
        EXPECT_EQ(Sandbox::Content(box.Out(fallback)), "through");
        EXPECT_EQ(Sandbox::Content(box.Out("last.txt")), "3");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Sandbox::Content((outside / "victim.txt").string()), "keep me");
        std::vector<fs::path> outsideNow;
        for (const auto& item : fs::directory_iterator(outside))
            outsideNow.push_back(item.path());
        EXPECT_EQ(outsideNow, std::vector<fs::path>{outside / "victim.txt"});
        EXPECT_TRUE(fs::is_empty(output / "real"));
        EXPECT_TRUE(box.ArchiveIsClosed());
    }
}

// The output folder itself, or a folder above it, may be a link: where it
// leads is the user's choice. A link in the way of the fallback name too
// leaves nowhere safe to write the entry: it fails as a file that cannot be
// created does, with the entries before it written.
TEST(Links, TheOutputFolderMayBeALinkButNoFallbackGoesThroughOne)
{
    Sandbox box("first.txt\nreadme.txt\nlast.txt\n");
    const fs::path outside = box.dir.Path() / "outside";
    fs::create_directories(outside / "unpacked");
    test::WriteFile(outside / "victim.txt", "keep me");
    const fs::path output = box.ArchiveFolder() / "pack";
    if (!MakeLink(outside / "unpacked", output))
        GTEST_SKIP() << "this system makes no symbolic links";
    const std::string bytes =
        test::ArchiveBuilder().Add("first.txt", "1").Add("readme.txt", "through").Add("last.txt", "3").Bytes();
    EXPECT_EQ(box.Unpack(bytes), "Unpacked");
    EXPECT_EQ(Sandbox::Content((outside / "unpacked" / "readme.txt").string()), "through");

    box.events = test::Recorder();
    fs::remove(outside / "unpacked" / "readme.txt");
    const std::string again =
        test::ArchiveBuilder().Add("first.txt", "1").Add("readme.txt", "through").Add("last.txt", "again").Bytes();
    ASSERT_TRUE(MakeLink(outside / "victim.txt", output / "readme.txt"));
    ASSERT_TRUE(MakeLink(outside, output / "__Unknown"));
    const std::string fallback = box.Out(brv::FallbackName(Hash("readme.txt")));
    // Windows' text for ERROR_CANT_RESOLVE_FILENAME (1921).
    const std::string reason = kWindows ? brv::platform::SystemErrorText(1921) : "Too many levels of symbolic links";
    EXPECT_EQ(box.Unpack(again), "Cannot create file \"" + fallback + "\". " + reason);
    EXPECT_EQ(box.events.refused, std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(box.events.resolved, (std::vector<std::string>{"first.txt", brv::FallbackName(Hash("readme.txt"))}));
    EXPECT_EQ(box.events.written, 1u);
    EXPECT_EQ(Sandbox::Content((outside / "victim.txt").string()), "keep me");
    EXPECT_FALSE(fs::exists(outside / brv::FormatHash(Hash("readme.txt"))));
    EXPECT_EQ(Sandbox::Content((outside / "unpacked" / "last.txt").string()), "3");
    EXPECT_TRUE(box.ArchiveIsClosed());
}

// ---------------------------------------------------------------------------
// Declared values far beyond the file

// The process's peak resident memory, where the system tells it (Linux).
std::optional<std::uint64_t> PeakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    return std::nullopt;
}

TEST(HugeValues, CountsSizesAndOffsetsBeyondTheFileEndAtOnce)
{
    struct Case {
        std::string label;
        std::string bytes;
        std::string outcome;
        std::vector<std::pair<std::string, std::string>> files;
    };
    const std::uint32_t x = Hash("x.bin");
    const std::vector<Case> cases = {
        // 0x7FFFFFFF entries declared in 32 bytes: the first record is there,
        // the second is not.
        {"largest count", test::ArchiveBuilder().AddRaw(x, 0, 0).Count(0x7FFFFFFF).Bytes(), "Stream read error", {{"x.bin", ""}}},
        {"largest count, big-endian", test::ArchiveBuilder(true).AddRaw(x, 0, 4).Count(0x7FFFFFFF).Bytes(), "Stream read error", {{"x.bin", "XPAC"}}},
        {"count with the top bit set", test::ArchiveBuilder().AddRaw(x, 0, 0xFFFFFFFFu).Count(INT32_MIN).Bytes(), "Unpacked", {}},
        {"largest size past the end", test::ArchiveBuilder().AddRaw(x, 16, 0xFFFFFFFFu).Bytes(), "Stream read error", {{"x.bin", ""}}},
        {"largest size and offset", test::ArchiveBuilder().AddRaw(x, 0xFFFFFFFFu, 0xFFFFFFFFu).Bytes(), "Stream read error", {{"x.bin", ""}}},
        {"range ending beyond 4 GB", test::ArchiveBuilder().AddRaw(x, 0xFFFFFFF0u, 0x20).Bytes(), "Stream read error", {{"x.bin", ""}}},
        {"size wrapping to a small end", test::ArchiveBuilder().AddRaw(x, 8, 0xFFFFFFFCu).Bytes(), "Stream read error", {{"x.bin", ""}}},
        {"empty entry at the last offset", test::ArchiveBuilder().AddRaw(x, 0xFFFFFFFFu, 0).Bytes(), "Unpacked", {{"x.bin", ""}}},
    };
    const auto peakBefore = PeakMemoryBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box("x.bin\n");
        EXPECT_EQ(box.Unpack(c.bytes), c.outcome);
        for (const auto& [name, content] : c.files)
            EXPECT_EQ(Sandbox::Content(box.Out(name)), content);
        EXPECT_EQ(box.events.resolved.size(), c.files.size());
        EXPECT_TRUE(box.ArchiveIsClosed());

        // The table reader sizes nothing by the declared count either.
        try {
            const auto table = brv::ArchiveReader(box.Archive()).ReadTable();
            ASSERT_TRUE(table.has_value());
            EXPECT_LE(table->entries.size(), 1u);
        } catch (const brv::XpacError& error) {
            EXPECT_STREQ(error.what(), brv::kStreamReadError);
        }
    }
    // Memory stays flat: a count, size or offset read from the file sizes
    // nothing, and copies go through one fixed buffer.
    const auto peakAfter = PeakMemoryBytes();
    // (The kernel's resident counts lag a little, so the later reading may
    // even come out lower.)
    if (peakBefore && peakAfter) {
        EXPECT_LT(*peakAfter, *peakBefore + (std::uint64_t{64} << 20));
    }
}

// ---------------------------------------------------------------------------
// Files that change or stand in the way

// Another program cuts the archive down after its table was read: the copy
// finds the data gone and says so, and the files already written stay. Where
// the system enforces the archive's exclusive sharing, the archive cannot be
// cut at all while it is being unpacked. Entries are written a little ahead
// of their notifications; the filter sees each one before its file is made.
TEST(Faults, AnArchiveThatShrinksBeforeItsDataIsCopied)
{
    Sandbox box("one.bin\ntwo.bin\n");
    const std::string second(70000, 'b');
    const std::string bytes = test::ArchiveBuilder().Add("one.bin", "first").Add("two.bin", second).Bytes();
    test::WriteFile(box.Archive(), bytes);
    const std::uint64_t cutTo = bytes.size() - 1000;
    bool cut = false;
    brv::UnpackOptions options;
    options.filter = [&](const std::string& name, std::uint32_t) {
        if (name == "two.bin") {
            std::error_code error;
            fs::resize_file(box.Archive(), cutTo, error);
            cut = !error;
        }
        return true;
    };
    std::string outcome;
    try {
        brv::UnpackArchive(box.Archive(), box.base, box.events, options);
        outcome = "Unpacked";
    } catch (const brv::XpacError& error) {
        outcome = error.what();
    }
    EXPECT_EQ(Sandbox::Content(box.Out("one.bin")), "first");
    if (kWindows) {
        EXPECT_FALSE(cut) << "the archive is shared with nobody";
        EXPECT_EQ(outcome, "Unpacked");
        EXPECT_EQ(Sandbox::Content(box.Out("two.bin")), second);
    } else {
        ASSERT_TRUE(cut);
        EXPECT_EQ(outcome, "Stream read error");
        // 70000 bytes from offset 48 with the file cut 1000 bytes short: one
        // whole piece of 61440 bytes was there.
        EXPECT_EQ(Sandbox::Content(box.Out("two.bin")), second.substr(0, 61440));
    }
    EXPECT_TRUE(box.ArchiveIsClosed());
}

// Unpacked into its own folder, an archive holding an entry of its own name
// would empty itself while being read. The entry is refused as busy; the
// archive and the entries before it stay whole.
TEST(Faults, AnEntryNamedLikeItsArchiveInTheArchivesOwnFolder)
{
    Sandbox box("first.txt\npack.xpac\nlater.txt\n");
    const std::string bytes =
        test::ArchiveBuilder().Add("first.txt", "1").Add("pack.xpac", "overwritten").Add("later.txt", "3").Bytes();
    test::WriteFile(box.Archive(), bytes);
    brv::UnpackOptions options;
    options.outputRoot = box.ArchiveFolder().string();
    std::string outcome;
    try {
        brv::UnpackArchive(box.Archive(), box.base, box.events, options);
        outcome = "Unpacked";
    } catch (const brv::XpacError& error) {
        outcome = error.what();
    }
    const std::string prefix = "Cannot create file \"" + brv::platform::FullPath(box.Archive()) + "\". ";
    EXPECT_TRUE(outcome.starts_with(prefix)) << outcome;
    if (!kWindows) {
        EXPECT_EQ(outcome, prefix + "Device or resource busy");
    }
    EXPECT_EQ(Sandbox::Content(box.Archive()), bytes);
    EXPECT_EQ(Sandbox::Content((box.ArchiveFolder() / "first.txt").string()), "1");
    EXPECT_TRUE(box.ArchiveIsClosed());
}

// A read-only file in the way of an entry: the unpacking stops at that entry
// with the system's reason, leaves the file as it was and keeps the entries
// written before it.
TEST(Faults, AReadOnlyFileInTheWay)
{
    Sandbox box("first.txt\nlocked.txt\nlater.txt\n");
    test::WriteFile(box.Out("locked.txt"), "keep me");
    fs::permissions(box.Out("locked.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root's writes pass any permission (under Wine too, which keeps the
    // read-only attribute in the permission bits): only the system's own
    // refusal is under test.
    if (std::ofstream(box.Out("locked.txt"), std::ios::app).is_open())
        GTEST_SKIP() << "this user may write read-only files";
    const std::string outcome = box.Unpack(
        test::ArchiveBuilder().Add("first.txt", "1").Add("locked.txt", "2").Add("later.txt", "3").Bytes());
    const std::string expected = "Cannot create file \"" + box.Out("locked.txt") + "\". " +
                                 (kWindows ? "Access denied" : "Permission denied");
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(Sandbox::Content(box.Out("locked.txt")), "keep me");
    EXPECT_EQ(Sandbox::Content(box.Out("first.txt")), "1");
    EXPECT_FALSE(Sandbox::Content(box.Out("later.txt")).has_value());
    EXPECT_TRUE(box.ArchiveIsClosed());
    fs::permissions(box.Out("locked.txt"), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
