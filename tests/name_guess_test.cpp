/*
 * Expands small name patterns in full and searches larger ones against sets of hashes, comparing
 * the results with lists written out or computed by brute force. A pattern is parsed with its
 * sources of words and folders, numbers its candidates from 0, and the search returns those whose
 * hash is in the target set. Ranking then orders hits by how well they fit the names already
 * known. The tests share no state; each builds its own sources, patterns and targets, and random
 * input comes from a fixed seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "brv_hash.h"
#include "test_support.h"
#include "xpac/name_base.h"
#include "xpac/name_guess.h"

namespace {

// Ignores ASCII case, which several tests rely on: a target made from "X" is hit by the candidate
// "x".
std::uint32_t Hash(const std::string& name) { return brv_hash(name.c_str()); }

// Leaves the folder list empty, so {known-folder} in a pattern parsed with these sources would
// yield no candidates.
brv::GuessSources Words(std::vector<std::string> words) { return {std::move(words), {}}; }

// Builds each candidate from its index alone, in index order, and holds them all in memory, so it
// suits only small patterns.
std::vector<std::string> AllCandidates(const brv::GuessPattern& pattern)
{
    std::vector<std::string> candidates;
    for (std::uint64_t i = 0; i < pattern.CandidateCount(); ++i)
        candidates.push_back(pattern.Candidate(i));
    return candidates;
}

TEST(GuessPattern, ExpandsEachSlot)
{
    // The empty folder stands for names that lie in no folder; it makes {known-folder}{word} yield
    // plain "fire" after "sfx\fire".
    const brv::GuessSources sources{{"fire", "ice"}, {"sfx\\", ""}};
    struct Case {
        const char* pattern;
        std::vector<std::string> candidates;
    };
    // The rightmost slot varies fastest: in {word}_{num:1-2}, index 1 is "fire_2" and index 2
    // "ice_1". A leading zero in the first number sets the width, so 08-11 gives "08" where 8-11
    // gives "8". The comma that ends the ext list adds an empty extension, hence "x.".
    const Case cases[] = {
        {"plain.txt", {"plain.txt"}},
        {"{word}.wav", {"fire.wav", "ice.wav"}},
        {"a{num:8-11}", {"a8", "a9", "a10", "a11"}},
        {"a{num:08-11}", {"a08", "a09", "a10", "a11"}},
        {"{num:000-001}", {"000", "001"}},
        {"x.{ext:wav,ogg,}", {"x.wav", "x.ogg", "x."}},
        {"{known-folder}{word}", {"sfx\\fire", "sfx\\ice", "fire", "ice"}},
        {"{{{word}}}", {"{fire}", "{ice}"}},
        {"{word}_{num:1-2}", {"fire_1", "fire_2", "ice_1", "ice_2"}},
    };
    for (const Case& c : cases) {
        const brv::GuessPattern pattern = brv::GuessPattern::Parse(c.pattern, sources);
        EXPECT_EQ(AllCandidates(pattern), c.candidates) << c.pattern;
    }
}

TEST(GuessPattern, CaseTwinsAmongOptionsCountOnce)
{
    // Spellings that differ only in case have one hash, so trying more than one adds nothing; the
    // first one given, "Fire", is kept.
    const brv::GuessPattern pattern = brv::GuessPattern::Parse("{word}", Words({"Fire", "FIRE", "fire", "ice"}));
    EXPECT_EQ(AllCandidates(pattern), (std::vector<std::string>{"Fire", "ice"}));
}

TEST(GuessPattern, RefusesMalformedPatterns)
{
    // The messages are compared in full, so rewording one in the parser means changing it here.
    // The range 0-99999999 holds 100,000,000 numbers, far over the limit of 16777216.
    const struct {
        const char* pattern;
        const char* message;
    } cases[] = {
        {"{nope}.wav",
         "pattern \"{nope}.wav\": unknown slot {nope}; the slots are {word}, {num:FIRST-LAST}, {ext:A,B,...} and "
         "{known-folder}"},
        {"a{word", "pattern \"a{word\": a { without its }; write {{ for a brace"},
        {"a}b", "pattern \"a}b\": a lone }; write }} for a brace"},
        {"{num:9-1}", "pattern \"{num:9-1}\": {num:9-1} is no range such as {num:0-99} or {num:000-999}"},
        {"{num:1-x}", "pattern \"{num:1-x}\": {num:1-x} is no range such as {num:0-99} or {num:000-999}"},
        {"{num:0-99999999}", "pattern \"{num:0-99999999}\": {num:0-99999999} holds more than 16777216 numbers"},
        {"{word}", "pattern \"{word}\": {word} has no words: give a words file with --words"},
        {"", "the pattern is empty"},
    };
    for (const auto& c : cases) {
        try {
            // Empty sources are what make {word} fail here. {known-folder} without folders is
            // accepted instead and has zero candidates, as NothingToFind shows.
            brv::GuessPattern::Parse(c.pattern, {});
            ADD_FAILURE() << c.pattern << " was accepted";
        } catch (const brv::PatternError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(TargetSet, FindsExactlyItsHashes)
{
    std::mt19937 random(7);
    std::vector<std::uint32_t> hashes;
    for (int i = 0; i < 5000; ++i)
        hashes.push_back(static_cast<std::uint32_t>(random()));
    const brv::TargetSet targets(hashes);
    for (const std::uint32_t hash : hashes) {
        // MayContain is a quick first test: it may say yes to a hash outside the set, but a no for
        // a member would lose a name.
        EXPECT_TRUE(targets.MayContain(hash));
        EXPECT_TRUE(targets.Contains(hash));
    }
    int falseAlarms = 0;
    for (int i = 0; i < 100000; ++i) {
        const auto hash = static_cast<std::uint32_t>(random());
        // The binary search needs Hashes() in ascending order. It also skips random values that
        // happen to be members, which would otherwise count as false alarms.
        if (!std::binary_search(targets.Hashes().begin(), targets.Hashes().end(), hash)) {
            EXPECT_FALSE(targets.Contains(hash));
            falseAlarms += targets.MayContain(hash) ? 1 : 0;
        }
    }
    // Allows MayContain to be wrong for under 5% of the 100,000 probes; Contains may not be wrong
    // at all.
    EXPECT_LT(falseAlarms, 5000);
}

// Names planted among many decoys, found whatever the thread count; the
// candidates that collide with a target by chance are all reported too.
TEST(GuessNames, FindsPlantedNamesAmongDecoys)
{
    std::vector<std::string> words;
    for (int i = 0; i < 1500; ++i)
        words.push_back("decoy" + std::to_string(i));
    words[1234] = "Explosion";
    words[1499] = "rain";
    const brv::GuessSources sources = Words(words);
    // 1500 words, 1000 numbers and 2 extensions make 3,000,000 candidates. The planted names sit
    // at index 0 (decoy0_000.wav), 2,468,085 (Explosion_042.ogg) and 2,999,998 (rain_999.wav), so
    // both ends of the range and its inside are covered.
    const brv::GuessPattern pattern = brv::GuessPattern::Parse("sfx\\{word}_{num:000-999}.{ext:wav,ogg}", sources);

    const std::vector<std::string> planted = {"sfx\\Explosion_042.ogg", "SFX\\RAIN_999.WAV", "sfx\\decoy0_000.wav"};
    std::vector<std::uint32_t> targetHashes;
    for (const std::string& name : planted)
        targetHashes.push_back(Hash(name));
    // Hashes that no candidate has.
    for (std::uint32_t decoy = 1; decoy <= 200; ++decoy)
        targetHashes.push_back(decoy * 2654435761u);
    const brv::TargetSet targets(targetHashes);

    // Every candidate the plain way, to know what must be found.
    std::vector<brv::GuessHit> expected;
    // Three digits and the terminating null; n stays below 1000, so nothing is cut off.
    char number[4];
    for (const std::string& word : words)
        for (int n = 0; n < 1000; ++n)
            for (const char* extension : {"wav", "ogg"}) {
                std::snprintf(number, sizeof number, "%03d", n);
                const std::string name = "sfx\\" + word + "_" + number + "." + extension;
                if (targets.Contains(Hash(name)))
                    expected.push_back({Hash(name), name});
            }
    ASSERT_GE(expected.size(), 3u);

    // These loops nest as the slots do, extension innermost, so expected is in candidate order.
    // Comparing by position therefore also requires that splitting the work among threads leaves
    // the order of hits unchanged.
    for (const unsigned threads : {1u, 2u, 5u}) {
        const std::vector<brv::GuessHit> hits = brv::GuessNames(pattern, targets, {threads, {}, {}});
        ASSERT_EQ(hits.size(), expected.size()) << threads << " threads";
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].name, expected[i].name);
            EXPECT_EQ(hits[i].hash, Hash(hits[i].name));
        }
    }
    std::vector<std::string> names;
    for (const brv::GuessHit& hit : brv::GuessNames(pattern, targets))
        names.push_back(hit.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "sfx\\Explosion_042.ogg"), names.end());
    // The target was hashed from "SFX\RAIN_999.WAV", but a hit carries the spelling the pattern
    // produced.
    EXPECT_NE(std::find(names.begin(), names.end(), "sfx\\rain_999.wav"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "sfx\\decoy0_000.wav"), names.end());
}

// Different names with one hash are all reported, so a collision is visible.
TEST(GuessNames, ReportsEveryNameThatHitsATarget)
{
    // Byte 0xC4 counts -60 and 'G' 71 = -60 + 131, so raising the next byte
    // by one ('A' to 'B') makes up the difference.
    std::vector<std::string> twins = {"x\xC4" "By", "xGAy"};
    // The rest of the test depends on this collision, so it stops here if the hash function no
    // longer gives it.
    ASSERT_EQ(Hash(twins[0]), Hash(twins[1]));
    const std::uint32_t shared = Hash(twins[0]);
    std::vector<std::string> words = {"decoy", twins[0], "xgay1", twins[1], "other"};
    const brv::GuessPattern pattern = brv::GuessPattern::Parse("{word}", Words(words));
    const std::vector<brv::GuessHit> hits = brv::GuessNames(pattern, brv::TargetSet({shared}));
    std::vector<std::string> names;
    for (const brv::GuessHit& hit : hits)
        names.push_back(hit.name);
    // Both lists are sorted so that only which names were reported matters, not their order.
    std::sort(names.begin(), names.end());
    std::sort(twins.begin(), twins.end());
    EXPECT_EQ(names, twins);
}

TEST(GuessNames, NothingToFind)
{
    // A slot without options makes the product of the slot sizes zero, while the pattern "x",
    // having no slots, still has one candidate.
    const brv::GuessPattern pattern = brv::GuessPattern::Parse("{known-folder}x", {});
    EXPECT_EQ(pattern.CandidateCount(), 0u);
    EXPECT_TRUE(brv::GuessNames(pattern, brv::TargetSet({Hash("x")})).empty());
    const brv::GuessPattern one = brv::GuessPattern::Parse("x", {});
    EXPECT_TRUE(brv::GuessNames(one, brv::TargetSet({})).empty());
    ASSERT_EQ(brv::GuessNames(one, brv::TargetSet({Hash("X")})).size(), 1u);
}

TEST(RankHits, KnownFolderAndExtensionFirst)
{
    test::TempDir dir;
    test::WriteFile(dir.Path() / "names.list", "sfx\\boom.wav\r\nmusic\\theme.ogg\r\nreadme.txt\r\n");
    brv::NameBase base;
    base.LoadNameBase(dir / "names.list");
    const brv::KnownNameParts known(base.Lines());
    EXPECT_EQ(known.Folders(), (std::vector<std::string>{"sfx\\", "music\\", ""}));

    // The numbers are made up, not hashes of these names. Fit counts before hash: "other\x.WAV"
    // has the lowest number, 1, yet comes fourth. Folder and extension are matched without regard
    // to case and apart from each other, so "sfx\y.ogg" fits fully though .ogg is known only from
    // music\.
    const std::vector<brv::RankedHit> ranked = brv::RankHits(
        {{3, "other\\x.bin"}, {2, "SFX\\x.bin"}, {1, "other\\x.WAV"}, {5, "music\\y.ogg"}, {4, "sfx\\y.ogg"},
         {4, "SFX\\Y.OGG"}},
        known);
    std::vector<std::string> names;
    for (const brv::RankedHit& hit : ranked)
        names.push_back(hit.name);
    // Six hits give five results: "SFX\Y.OGG" repeats "sfx\y.ogg" in other case under the same
    // hash, and the spelling given first stays.
    EXPECT_EQ(names, (std::vector<std::string>{"sfx\\y.ogg", "music\\y.ogg", "SFX\\x.bin", "other\\x.WAV",
                                               "other\\x.bin"}));
    EXPECT_EQ(ranked[0].fit, brv::HitFit::FolderAndExtension);
    EXPECT_EQ(ranked[2].fit, brv::HitFit::Folder);
    EXPECT_EQ(ranked[3].fit, brv::HitFit::Extension);
    EXPECT_EQ(ranked[4].fit, brv::HitFit::Neither);
}

}  // namespace
