#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "archive_builder.h"
#include "brv_hash.h"
#include "recovery/known_corpus.h"
#include "test_support.h"
#include "xpac/name_guess.h"
#include "xpac/name_recovery.h"

namespace {

std::uint32_t Hash(const std::string& name) { return brv_hash(name.c_str()); }

// Hashes that no name here has: the unknowns every real archive also holds.
std::vector<std::uint32_t> RandomHashes(std::size_t count)
{
    std::mt19937 random(7);
    std::vector<std::uint32_t> hashes;
    for (std::size_t i = 0; i < count; ++i)
        hashes.push_back(static_cast<std::uint32_t>(random()));
    return hashes;
}

// The name as the recovery found it, if it did.
const brv::RecoveredName* Found(const brv::RecoveryResult& result, const std::string& name)
{
    const auto found = std::find_if(result.names.begin(), result.names.end(),
                                    [&](const brv::RecoveredName& recovered) { return recovered.name == name; });
    return found == result.names.end() ? nullptr : &*found;
}

// The recovery from the known names and an archive of these entries' data.
brv::RecoveryResult RecoverWithData(const test::ArchiveBuilder& archive, const std::vector<std::string_view>& known,
                                    const std::vector<std::uint32_t>& targets)
{
    test::TempDir dir;
    test::WriteFile(dir.Path() / "data.xpac", archive.Bytes());
    brv::RecoveryOptions options;
    options.archives = {dir / "data.xpac"};
    return brv::RecoverNames(known, brv::TargetSet(targets), options);
}

struct Recovery {
    std::vector<std::string> known;
    brv::RecoveryResult result;

    const brv::RecoveredName* Find(const std::string& name) const { return Found(result, name); }
};

Recovery Recover(std::vector<std::string> known, const std::vector<std::string>& planted,
                 const brv::RecoveryOptions& options = {}, std::size_t noise = 200)
{
    Recovery recovery{std::move(known), {}};
    std::vector<std::uint32_t> targets = RandomHashes(noise);
    for (const std::string& name : planted)
        targets.push_back(Hash(name));
    const std::vector<std::string_view> views(recovery.known.begin(), recovery.known.end());
    recovery.result = brv::RecoverNames(views, brv::TargetSet(targets), options);
    return recovery;
}

TEST(NameRecovery, EachStrategyFindsItsPlantedNames)
{
    using S = brv::RecoveryStrategy;
    const struct {
        S strategy;
        std::vector<std::string> known;
        std::vector<std::string> planted;
    } cases[] = {
        {S::Numbers,
         {"sfx\\step_01.wav", "sfx\\step_02.wav", "sfx\\step_04.wav", "sfx\\step_05.wav"},
         {"sfx\\step_03.wav", "sfx\\step_06.wav"}},
        {S::Extensions,
         {"tex\\a.dds", "tex\\a.png", "tex\\b.dds", "tex\\b.png", "tex\\c.dds", "snd\\x.wav", "snd\\x.ogg",
          "snd\\y.wav", "snd\\y.ogg", "voice\\z.wav", "voice\\z.ogg", "music\\theme.wav"},
         {"tex\\c.png", "music\\theme.ogg"}},
        {S::Siblings,
         {"maps\\forest\\layout.dat", "maps\\forest\\lights.dat", "maps\\desert\\layout.dat",
          "lang\\de\\menu.txt", "lang\\de\\help.txt", "lang\\fr\\menu.txt", "lang\\fr\\help.txt", "lang\\es\\menu.txt",
          "lang\\it\\menu.txt", "lang\\it\\help.txt"},
         {"maps\\desert\\lights.dat", "lang\\es\\help.txt"}},
        {S::Tokens,
         {"ui\\icon_small_red.png", "ui\\icon_large_blue.png", "ui\\icon_small_blue.png"},
         {"ui\\icon_large_red.png"}},
        {S::Templates,
         {"data\\orc\\model.bin", "docs\\orc.txt", "data\\elf\\model.bin", "docs\\elf.txt", "data\\troll\\model.bin",
          "docs\\troll.txt", "data\\goblin\\model.bin"},
         {"docs\\goblin.txt"}},
        {S::Insertions,
         {"gfx\\door_open.png", "gfx\\door_open_hd.png", "gfx\\gate_open.png", "gfx\\gate_open_hd.png",
          "gfx\\chest_open.png"},
         {"gfx\\chest_open_hd.png"}},
        // A sparse series held whole in folders of other shapes and names,
        // less one number and less two.
        {S::Recurring,
         {"chars\\orc\\lod_0.mdl", "chars\\orc\\lod_1.mdl", "chars\\orc\\lod_3.mdl", "chars\\orc\\lod_7.mdl",
          "fx\\smoke\\hi\\mip0.dds", "fx\\smoke\\hi\\mip1.dds", "fx\\smoke\\hi\\mip3.dds", "fx\\smoke\\hi\\mip7.dds",
          "props\\axe\\lod_0.mdl", "props\\axe\\lod_1.mdl", "props\\axe\\lod_7.mdl",
          "doors\\lod_0.mdl", "doors\\lod_7.mdl"},
         {"props\\axe\\lod_3.mdl", "doors\\lod_1.mdl", "doors\\lod_3.mdl"}},
        // Names made of their folder's name, lent to a sibling folder with its own name put in.
        {S::Recurring,
         {"units\\orc\\orc.mdl", "units\\orc\\orc_d.dds", "units\\elf\\elf.mdl", "units\\elf\\Elf_d.dds",
          "units\\troll\\troll.mdl", "units\\troll\\troll_d.dds", "units\\goblin\\goblin.mdl"},
         {"units\\goblin\\goblin_d.dds"}},
        // ... also in a folder below it that no known name lies in yet.
        {S::Recurring,
         {"repo\\orc\\debian\\orc-debian.pom", "repo\\elf\\debian\\elf-debian.pom",
          "repo\\troll\\debian\\troll-debian.pom", "repo\\goblin\\1.0\\goblin-1.0.pom"},
         {"repo\\goblin\\debian\\goblin-debian.pom"}},
        // A name that folders of any place hold beside another.
        {S::Recurring,
         {"a\\pages-1.json", "a\\service-2.json", "b\\c\\pages-1.json", "b\\c\\service-2.json",
          "d\\e\\f\\pages-1.json", "d\\e\\f\\service-2.json", "g\\h\\pages-1.json"},
         {"g\\h\\service-2.json"}},
        // ... also a name in the folder just below, into a folder no known name lies in yet.
        {S::Recurring,
         {"a\\__init__.py", "a\\__pycache__\\__init__.cpython-312.pyc", "b\\c\\__init__.py",
          "b\\c\\__pycache__\\__init__.cpython-312.pyc", "d\\e\\f\\__init__.py",
          "d\\e\\f\\__pycache__\\__init__.cpython-312.pyc", "g\\h\\__init__.py"},
         {"g\\h\\__pycache__\\__init__.cpython-312.pyc"}},
    };
    for (const auto& c : cases) {
        const Recovery recovery = Recover(c.known, c.planted);
        const char* const strategy = brv::StrategyName(c.strategy);
        EXPECT_GE(recovery.result.tallies[static_cast<std::size_t>(c.strategy)].hits, 1u) << strategy;
        for (const std::string& name : c.planted) {
            const brv::RecoveredName* found = recovery.Find(name);
            ASSERT_NE(found, nullptr) << strategy << ": " << name;
            EXPECT_TRUE(found->accepted) << strategy << ": " << name;
            EXPECT_GT(found->precision, 0.999) << strategy << ": " << name;
        }
        EXPECT_EQ(recovery.result.accepted, c.planted.size()) << strategy;
    }
}

TEST(NameRecovery, PatternsJoinTheStrategies)
{
    const brv::GuessPattern pattern = brv::GuessPattern::Parse("sfx\\boom_{num:00-99}.wav", {});
    brv::RecoveryOptions options;
    options.patterns = {&pattern};
    const Recovery recovery = Recover({"sfx\\hit.wav"}, {"sfx\\boom_42.wav"}, options);
    const brv::RecoveredName* found = recovery.Find("sfx\\boom_42.wav");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->strategy, brv::RecoveryStrategy::Pattern);
    EXPECT_TRUE(found->accepted);
    EXPECT_EQ(recovery.result.tallies[static_cast<std::size_t>(brv::RecoveryStrategy::Pattern)].candidates, 100u);
}

// A recovery with work in every stage: strategies over many folders, the
// references in an archive's data and a pattern.
struct BigRecovery {
    test::TempDir dir;
    std::vector<std::string> known;
    std::vector<std::uint32_t> targets = RandomHashes(2000);
    brv::GuessPattern pattern = brv::GuessPattern::Parse("sfx\\boom_{num:0000000-1999999}.wav", {});

    BigRecovery()
    {
        test::ArchiveBuilder archive;
        for (int f = 0; f < 300; ++f) {
            const std::string folder = "zone" + std::to_string(f) + "\\props\\";
            for (int n = 0; n < 20; ++n)
                known.push_back(folder + "crate_" + std::to_string(n) + ".dds");
            known.push_back(folder + "crate_0.tga");
            targets.push_back(Hash(folder + "crate_20.dds"));
            archive.Add(folder + "crate_20.dds", "DDS load('crate_21.tga')");
        }
        test::WriteFile(dir / "big.xpac", archive.Bytes());
    }

    brv::RecoveryResult Run(brv::RecoveryProgress progress = {}, std::stop_token stop = {})
    {
        brv::RecoveryOptions options;
        options.patterns = {&pattern};
        options.archives = {dir / "big.xpac"};
        options.progress = std::move(progress);
        options.stop = std::move(stop);
        const std::vector<std::string_view> views(known.begin(), known.end());
        return brv::RecoverNames(views, brv::TargetSet(targets), options);
    }
};

TEST(NameRecovery, ProgressRisesToTheEndAndChangesNothing)
{
    BigRecovery big;
    std::vector<unsigned> told;
    const brv::RecoveryResult watched = big.Run([&](unsigned thousandths) { told.push_back(thousandths); });
    ASSERT_GE(told.size(), 20u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end(), std::less_equal<>()));
    EXPECT_EQ(told.back(), 1000u);

    const brv::RecoveryResult plain = big.Run();
    EXPECT_GE(plain.accepted, 300u);
    EXPECT_EQ(watched.accepted, plain.accepted);
    EXPECT_EQ(watched.names.size(), plain.names.size());
}

// Stopped at its first report, halfway or near the end, the recovery throws
// instead of finishing: no name is accepted.
TEST(NameRecovery, AStopEndsTheRecoveryAtItsNextStep)
{
    BigRecovery big;
    for (const unsigned stopAt : {0u, 500u, 950u}) {
        std::stop_source stop;
        std::vector<unsigned> told;
        EXPECT_THROW(big.Run(
                         [&](unsigned thousandths) {
                             told.push_back(thousandths);
                             if (thousandths >= stopAt)
                                 stop.request_stop();
                         },
                         stop.get_token()),
                     brv::Stopped)
            << stopAt;
        ASSERT_FALSE(told.empty()) << stopAt;
        EXPECT_LT(told.back(), 1000u) << stopAt;
        // A thread past its check when the stop came may still tell its step.
        EXPECT_LE(std::count_if(told.begin(), told.end(), [&](unsigned t) { return t >= stopAt; }), 2) << stopAt;
    }
}

// Ten million candidates against two thousand unknowns draw about five false
// hits: the one right name among them cannot be told from those, so none is
// accepted, while a narrow strategy's name on the same run is.
TEST(NameRecovery, AWideStrategysHitsAreRefused)
{
    const brv::GuessPattern wide = brv::GuessPattern::Parse("w{num:0000000-9999999}", {});
    brv::RecoveryOptions options;
    options.patterns = {&wide};
    const Recovery recovery =
        Recover({"data\\orc\\model.bin", "docs\\orc.txt", "data\\elf\\model.bin", "docs\\elf.txt",
                 "data\\goblin\\model.bin"},
                {"w0001234", "docs\\goblin.txt"}, options, 2000);
    const brv::StrategyTally& pattern =
        recovery.result.tallies[static_cast<std::size_t>(brv::RecoveryStrategy::Pattern)];
    EXPECT_GT(pattern.expectedFalse, 4.0);
    EXPECT_GE(pattern.hits, 2u);
    EXPECT_EQ(pattern.accepted, 0u);
    for (const brv::RecoveredName& name : recovery.result.names) {
        if (name.strategy == brv::RecoveryStrategy::Pattern) {
            EXPECT_FALSE(name.accepted) << name.name;
        }
    }
    const brv::RecoveredName* narrow = recovery.Find("docs\\goblin.txt");
    ASSERT_NE(narrow, nullptr);
    EXPECT_TRUE(narrow->accepted);
    EXPECT_EQ(recovery.result.accepted, 1u);
}

// "xGAy" and "x\xC4By" share a hash: two equally sure names on one hash are
// each right at most half the time, "none of them" being the third outcome.
TEST(NameRecovery, RivalNamesOnOneHashAreRefused)
{
    const brv::GuessPattern first = brv::GuessPattern::Parse("xGAy", {});
    const brv::GuessPattern second = brv::GuessPattern::Parse("x\xC4" "By", {});
    ASSERT_EQ(Hash("xGAy"), Hash("x\xC4" "By"));
    brv::RecoveryOptions options;
    options.patterns = {&first, &second};
    const Recovery recovery = Recover({"readme.txt"}, {"xGAy"}, options);
    ASSERT_EQ(recovery.result.names.size(), 1u);
    EXPECT_EQ(recovery.result.names[0].rivals, 1u);
    EXPECT_LT(recovery.result.names[0].precision, 0.5);
    EXPECT_FALSE(recovery.result.names[0].accepted);
}

// Accepted from the surest down while the estimated false share stays within
// 1 - precision: a lower precision lets a less certain name in.
TEST(NameRecovery, PrecisionSetsWhereAcceptanceStops)
{
    // About one false hit expected among five: each hit is right 4 times in 5.
    const brv::GuessPattern pattern = brv::GuessPattern::Parse("w{num:000000-999999}", {});
    std::vector<std::string> planted;
    for (const char* name : {"w000001", "w000002", "w000003", "w000004"})
        planted.push_back(name);
    for (const double precision : {0.999, 0.5}) {
        brv::RecoveryOptions options;
        options.patterns = {&pattern};
        options.precision = precision;
        const Recovery recovery = Recover({"readme.txt"}, planted, options, 4000);
        const double expected = recovery.result.tallies[static_cast<std::size_t>(brv::RecoveryStrategy::Pattern)].expectedFalse;
        ASSERT_GT(expected, 0.5);
        ASSERT_LT(expected, 3.0);
        if (precision == 0.999)
            EXPECT_EQ(recovery.result.accepted, 0u);
        else
            EXPECT_GE(recovery.result.accepted, 4u);
        EXPECT_LE(recovery.result.expectedFalseAccepted,
                  (1 - precision) * static_cast<double>(recovery.result.accepted) + 1e-9);
    }
}

TEST(NameRecovery, NoTargetsNoWork)
{
    const std::vector<std::string_view> known = {"a\\b.txt"};
    const brv::RecoveryResult result = brv::RecoverNames(known, brv::TargetSet({}));
    EXPECT_TRUE(result.names.empty());
    EXPECT_EQ(result.accepted, 0u);
}

TEST(NameRecovery, ExpectedFalseHitsKeepAMarginThatGrowsWithTheRun)
{
    // 2^32 candidates against one unknown: one false hit, plus the margin.
    EXPECT_NEAR(brv::ExpectedFalseHits(std::uint64_t{1} << 32, 1), 1.25 + std::log10(429.4967296) / 3, 1e-9);
    EXPECT_NEAR(brv::ExpectedFalseHits(1000000, 4295), 1000000.0 * 4295 / 4294967296.0 * 1.25, 1e-9);
    EXPECT_EQ(brv::ExpectedFalseHits(0, 100), 0.0);
}

TEST(NameRecovery, TokensSplitWhereAReaderSeesWords)
{
    const struct {
        const char* base;
        std::vector<std::string_view> tokens;
    } cases[] = {
        {"icon_small-red.png", {"icon", "_", "small", "-", "red", ".", "png"}},
        {"FooBar2Baz", {"Foo", "Bar", "2", "Baz"}},
        {"HTMLParser", {"HTMLParser"}},
        {"step 01", {"step", " ", "01"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brv::recovery::SplitTokens(c.base), c.tokens) << c.base;
}

// s_N in the folders L\f\ of the letters given, after the names given.
std::vector<std::string> SeriesIn(std::string_view letters, const std::vector<std::string>& numbers,
                                  std::vector<std::string> names = {})
{
    for (const char letter : letters)
        for (const std::string& number : numbers)
            names.push_back(std::string(1, letter) + "\\f\\s_" + number);
    return names;
}

// What is seen in one folder only, or less often whole than in part, is no
// series, no shape and no shared name: it is lent nowhere.
TEST(NameRecovery, RecurringNeedsMoreThanOneFolder)
{
    using S = brv::RecoveryStrategy;
    const struct {
        const char* what;
        std::vector<std::string> known;
        std::string tempting;
    } cases[] = {
        {"a set one folder holds whole",
         {"a\\x_1.txt", "a\\x_5.txt", "a\\x_9.txt", "b\\c\\y_1.txt", "b\\c\\y_5.txt"},
         "b\\c\\y_9.txt"},
        {"a set most folders hold without the number", SeriesIn("pqrstuvwx", {"1", "2", "4"}, SeriesIn("yz", {"1", "2", "4", "9"})),
         "p\\f\\s_9"},
        {"a shape one sibling holds",
         {"units\\orc\\orc_d.dds", "units\\orc\\a.txt", "units\\elf\\a.txt", "units\\troll\\a.txt"},
         "units\\elf\\elf_d.dds"},
        {"a name two folders hold",
         {"a\\p.json", "a\\s.json", "b\\c\\p.json", "b\\c\\s.json", "d\\e\\f\\p.json"},
         "d\\e\\f\\s.json"},
        {"a folder part of one letter",
         {"m\\x\\x.bin", "m\\y\\y.bin", "m\\z\\z.bin", "m\\w\\a.txt"},
         "m\\w\\w.bin"},
    };
    for (const auto& c : cases) {
        const Recovery recovery = Recover(c.known, {c.tempting});
        EXPECT_EQ(recovery.result.tallies[static_cast<std::size_t>(S::Recurring)].hits, 0u) << c.what;
    }
}

}  // namespace

// References in each form the scan reads them: beside the referring entry,
// under a top folder the list knows, with an extension the list shows as a
// partner, and counted once however often they are written; a name its data
// contradicts is found but never accepted.
TEST(References, EachFormFindsItsNameAndContradictionsAreRefused)
{
    const std::vector<std::string> known = {"art\\a.dds", "art\\a.tga", "art\\b.dds", "art\\b.tga", "scripts\\main.lua"};
    std::string script = "load('../art/c.tga') -- twice: load('../art/c.tga')\n";
    script += "icon \"d.dds\"\nskin \"e.tga\"\nsound \"snd\\\\f.wav\"\n";
    test::TempDir dir;
    const std::string archive = dir / "refs.xpac";
    test::WriteFile(archive, test::ArchiveBuilder()
                                 .Add("scripts\\main.lua", script)
                                 .Add("art\\c.tga", "TRUEVISION")
                                 .Add("art\\d.dds", "DDS ....")
                                 .Add("art\\e.dds", "DDS ....")
                                 .Add("snd\\f.wav", "\x89PNG\r\n\x1a\n....")
                                 .Bytes());
    const brv::TargetSet targets({brv_hash("art\\c.tga"), brv_hash("art\\d.dds"), brv_hash("art\\e.dds"),
                                  brv_hash("snd\\f.wav")});
    brv::RecoveryOptions options;
    options.archives = {archive};
    options.nameOf = [](std::uint32_t hash) -> std::optional<std::string_view> {
        if (hash == brv_hash("scripts\\main.lua"))
            return "scripts\\main.lua";
        return std::nullopt;
    };
    const std::vector<std::string_view> names(known.begin(), known.end());
    const brv::RecoveryResult result = brv::RecoverNames(names, targets, options);

    const struct {
        const char* name;
        std::size_t tier;
        bool accepted;
    } cases[] = {
        {"art\\c.tga", 1, true},     // "../art/c.tga" beside scripts\main.lua
        {"art\\d.dds", 2, true},     // "d.dds" under the top folder art\ .
        {"art\\e.dds", 3, true},     // "e.tga" under art\, as .dds, its partner
        {"snd\\f.wav", 0, false},    // as it stands, but PNG bytes
    };
    for (const auto& c : cases) {
        const brv::RecoveredName* const found = Found(result, c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->strategy, brv::RecoveryStrategy::References) << c.name;
        EXPECT_EQ(found->tier, c.tier) << c.name;
        EXPECT_EQ(found->accepted, c.accepted) << c.name;
        EXPECT_EQ(found->contradicted, !c.accepted) << c.name;
    }
    // Each text is one candidate per form, however often it is written.
    const auto& tiers = result.tiers[static_cast<std::size_t>(brv::RecoveryStrategy::References)];
    EXPECT_LE(tiers[1].candidates, 8u);
}

// Entries are read in blocks: a reference that straddles where one read ends,
// or where the scan of one block hands over to the next, is read whole, as
// bytes and as UTF-16LE.
TEST(References, AReferenceAcrossReadsIsReadWhole)
{
    constexpr std::size_t kKiB = 1024;
    const struct {
        std::size_t at;  // where the reference starts in the entry
        bool wide;
    } cases[] = {
        {512 * kKiB - 4, false},  {512 * kKiB - 524 - 3, false},  {1024 * kKiB - 10, true},
        {1024 * kKiB - 524 - 10, true}, {1536 * kKiB - 524 - 2, false}, {1536 * kKiB - 3, false},
        {2048 * kKiB + 64 - 12, false},
    };
    std::string data(2048 * kKiB + 64, '\xFF');
    std::vector<std::uint32_t> targets;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string reference = "art/ref" + std::to_string(i) + ".tga";
        std::string bytes;
        for (const char c : reference) {
            bytes += c;
            if (cases[i].wide)
                bytes += '\0';
        }
        data.replace(cases[i].at, bytes.size(), bytes);
        names.push_back("art\\ref" + std::to_string(i) + ".tga");
        targets.push_back(brv_hash(names.back().c_str()));
    }
    // Binary data: the list shows the extension the references end in.
    const brv::RecoveryResult result = RecoverWithData(test::ArchiveBuilder().Add("levels\\big.dat", data),
                                                       {"levels\\big.dat", "art\\old.tga"}, targets);
    for (const std::string& name : names) {
        const brv::RecoveredName* const found = Found(result, name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->strategy, brv::RecoveryStrategy::References) << name;
        EXPECT_TRUE(found->accepted) << name;
    }
}

// In text every run that looks like a path counts; in other data only a run
// that ends in an extension the list or the table of content types knows, as
// the names a model loads do. The runs that noise forms around its dots
// rarely do, so megabytes of compressed data add few candidates.
TEST(References, InBinaryDataOnlyKnownExtensionsCount)
{
    const struct {
        const char* reference;
        bool wide;
        bool inText;
        bool found;
    } cases[] = {
        {"art/b.tga", false, false, true},   // the list shows .tga
        {"art/c.dds", false, false, true},   // a type of the table
        {"art/d.dds", true, false, true},    // as UTF-16LE
        {"art/e.zzz", false, false, false},  // an extension known nowhere
        {"art/f", false, false, false},      // none at all
        {"art/g.zzz", false, true, true},
        {"art/h", false, true, true},
    };
    std::mt19937 random(3);
    std::string model = "MDL\x01";
    for (std::size_t i = 0; i < (4u << 20); ++i)
        model += static_cast<char>(random());
    std::string text = "# what the level loads\n";
    std::vector<std::uint32_t> targets;
    for (const auto& c : cases) {
        std::string bytes;
        for (const char* p = c.reference; *p != 0; ++p) {
            bytes += *p;
            if (c.wide)
                bytes += '\0';
        }
        if (c.inText)
            text += "load " + bytes + "\n";
        else
            model.append(1, '\0').append(bytes).append(1, '\0');
        std::string name = c.reference;
        std::replace(name.begin(), name.end(), '/', '\\');
        targets.push_back(Hash(name));
    }
    const brv::RecoveryResult result =
        RecoverWithData(test::ArchiveBuilder().Add("levels\\l.mdl", model).Add("levels\\l.txt", text),
                        {"levels\\l.mdl", "levels\\l.txt", "art\\a.tga"}, targets);
    for (const auto& c : cases) {
        std::string name = c.reference;
        std::replace(name.begin(), name.end(), '/', '\\');
        EXPECT_EQ(Found(result, name) != nullptr, c.found) << name;
    }
    // Read as text, these 4 MiB of noise made some 18,000.
    std::uint64_t candidates = 0;
    for (const auto& tier : result.tiers[static_cast<std::size_t>(brv::RecoveryStrategy::References)])
        candidates += tier.candidates;
    EXPECT_LT(candidates, 500u);
}

// In binary data a name often follows bytes that happen to be printable (an
// id, a hash, a length): the run of name bytes then starts too early. The
// name is found inside the run as well, and those candidates are counted in
// tiers of their own.
TEST(References, ANameAfterPrintableBytesIsFoundInsideItsRun)
{
    const struct {
        const char* lead;  // the bytes before the reference: an id
        const char* reference;
        bool wide;
    } cases[] = {
        {"\x12\x34\x56\x07", "textures/clean.dds", false},  // nothing printable before: the run is the name
        {"\x12\x34\x56k", "textures/one.dds", false},       // one printable byte of the id
        {"\x9a" "Qz7", "textures/three.dds", false},        // three
        {"AbC1", "textures/four.dds", false},               // the whole id
        {"\x01\x02\x03" "x", "bare.dds", false},            // no folder: placed under the top folder
        {"\x12\x34" "J\0", "textures/wide.dds", true},      // UTF-16LE after a character that is none
    };
    std::string model = "MDL\x01";
    std::vector<std::uint32_t> targets = RandomHashes(200);
    std::vector<std::string> names;
    for (const auto& c : cases) {
        model.append(c.lead, 4);
        for (const char* p = c.reference; *p != 0; ++p) {
            model += *p;
            if (c.wide)
                model += '\0';
        }
        model.append(4, '\0');
        std::string name = c.reference;
        std::replace(name.begin(), name.end(), '/', '\\');
        if (name.find('\\') == std::string::npos)
            name = "textures\\" + name;
        names.push_back(name);
        targets.push_back(Hash(name));
    }
    const brv::RecoveryResult result = RecoverWithData(test::ArchiveBuilder().Add("models\\m.mdl", model),
                                                       {"models\\m.mdl", "textures\\old.dds"}, targets);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const brv::RecoveredName* const found = Found(result, names[i]);
        ASSERT_NE(found, nullptr) << names[i];
        EXPECT_EQ(found->strategy, brv::RecoveryStrategy::References) << names[i];
        EXPECT_TRUE(found->accepted) << names[i];
        // Found as the run stands when nothing printable came before it.
        EXPECT_EQ(found->tier < 4, i == 0) << names[i];
    }
}
