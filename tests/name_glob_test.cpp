#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xpac/name_glob.h"

namespace {

struct GlobCase {
    const char* pattern;
    const char* name;
    bool matches;
};

class NameGlobCases : public testing::TestWithParam<GlobCase> {};

TEST_P(NameGlobCases, Matches)
{
    const GlobCase& c = GetParam();
    EXPECT_EQ(brv::NameGlob(c.pattern).Matches(c.name), c.matches) << c.pattern << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameGlobCases,
    testing::Values(
        // Without a separator: any component, in any folder.
        GlobCase{"*.wav", "boom.wav", true}, GlobCase{"*.wav", "sfx\\big\\boom.wav", true},
        GlobCase{"*.wav", "sfx\\boom.ogg", false}, GlobCase{"boom.wav", "sfx\\boom.wav", true},
        GlobCase{"oom.wav", "sfx\\boom.wav", false},
        // ASCII letters in either case, other bytes exactly.
        GlobCase{"*.WAV", "sfx\\Boom.wav", true}, GlobCase{"\xe9*", "\xe9t\xe9.txt", true},
        GlobCase{"\xe9*", "\xc9t\xe9.txt", false},
        // With a separator: anchored at the start; "/" and "\" alike.
        GlobCase{"sfx\\*.wav", "sfx\\boom.wav", true}, GlobCase{"sfx/*.wav", "sfx\\boom.wav", true},
        GlobCase{"sfx\\*.wav", "music\\sfx\\boom.wav", false}, GlobCase{"\\readme.txt", "readme.txt", true},
        GlobCase{"\\readme.txt", "doc\\readme.txt", false},
        // '*' and '?' stay inside a component; "**" crosses folders.
        GlobCase{"a\\*.txt", "a\\b\\c.txt", false}, GlobCase{"a\\**\\*.txt", "a\\b\\c\\d.txt", true},
        GlobCase{"a\\**\\*.txt", "a\\d.txt", true}, GlobCase{"a?c", "a\\c", false},
        GlobCase{"a?c", "abc", true},
        // A folder takes everything under it.
        GlobCase{"sfx", "sfx\\boom.wav", true}, GlobCase{"sfx\\", "sfx\\a\\b.wav", true},
        GlobCase{"sfx\\", "sfxx\\a.wav", false}, GlobCase{"__Unknown\\*", "__Unknown\\0011AD62", true},
        // Classes, ranges, negation; a '[' with no ']' is a plain character.
        GlobCase{"file[0-9].bin", "FILE7.bin", true}, GlobCase{"file[!0-9].bin", "file7.bin", false},
        GlobCase{"[A-C]*", "beta", true}, GlobCase{"[]x]", "]", true}, GlobCase{"a[b", "a[b", true},
        // Stars that must give back characters, and many of them.
        GlobCase{"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        GlobCase{"*ab*ba*", "xxabyybaz", true}, GlobCase{"**", "x\\y\\z", true}));

TEST(NameFilter, IncludesAnyExcludesNone)
{
    brv::NameFilter filter;
    EXPECT_TRUE(filter.IsEmpty());
    EXPECT_TRUE(filter.Matches("anything"));
    filter.Include("*.wav");
    filter.Include("*.ogg");
    filter.Exclude("music\\old");
    EXPECT_TRUE(filter.Matches("sfx\\boom.wav"));
    EXPECT_TRUE(filter.Matches("music\\theme.ogg"));
    EXPECT_FALSE(filter.Matches("music\\old\\theme.ogg"));
    EXPECT_FALSE(filter.Matches("readme.txt"));

    brv::NameFilter excludeOnly;
    excludeOnly.Exclude("*.TXT");
    EXPECT_FALSE(excludeOnly.Matches("doc\\readme.txt"));
    EXPECT_TRUE(excludeOnly.Matches("doc\\readme.md"));
}

}  // namespace
