/*
 * Checks the helpers for entry names against brv_hash and against tables of expected results.
 * Hashes of pieces must join to the hash of the whole name, and names must split into folder and
 * extension at the right characters. Case folding must treat as equal just what the hash does.
 * Fallback names carry a hash as text, which must survive the way there and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "brv_hash.h"
#include "names/entry_name.h"

namespace {

// The hash joined from pieces is brv_hash's: whole, split anywhere, and for
// bytes of every kind (letters of both cases, bytes above 0x7F, separators).
TEST(NamePiece, AgreesWithBrvHash)
{
    // No name holds a zero byte, since brv_hash would stop there while PieceOf sees the full
    // length. The characters next to the letter ranges, such as '@', '[', '`' and '{', catch a
    // fold that reaches too far.
    const std::string names[] = {"",
                                 "a",
                                 "ABC",
                                 "aBc",
                                 "a\\b",
                                 "data\\file.bin",
                                 "DATA\\FILE.BIN",
                                 "\xE9",
                                 "a\xE9z\xFF\x80",
                                 "sound\\voice\\en\\item_123456_v42.wav",
                                 "[{}]`@^_~ \x01\x7F",
                                 std::string(300, 'q') + "\\long.dds"};
    for (const std::string& name : names) {
        const brv::NamePiece whole = brv::PieceOf(name);
        EXPECT_EQ(whole.hash, brv_hash(name.c_str())) << name;
        EXPECT_EQ(whole.power, brv::PowerOfLength(name.size())) << name;
        // Both ends are included, so joining an empty piece on either side must change nothing.
        for (std::size_t cut = 0; cut <= name.size(); ++cut) {
            const std::string_view text(name);
            const brv::NamePiece joined = brv::Join(brv::PieceOf(text.substr(0, cut)), brv::PieceOf(text.substr(cut)));
            ASSERT_EQ(joined.hash, whole.hash) << name << " cut at " << cut;
            // The power has to match as well, because it weighs whatever is joined next.
            ASSERT_EQ(joined.power, whole.power) << name << " cut at " << cut;
        }
    }
}

TEST(EntryName, Parts)
{
    // Backslash and colon end a folder, which keeps its separator; a slash does not. A dot counts
    // as an extension only after the last separator.
    const struct {
        const char* name;
        const char* folder;
        const char* top;
        const char* extension;
    } cases[] = {
        {"a\\b\\c.wav", "a\\b\\", "a\\", "wav"},
        {"c.tar.gz", "", "", "gz"},
        {"dir.d\\file", "dir.d\\", "dir.d\\", ""},
        {"d:x.y", "d:", "d:", "y"},
        {"", "", "", ""},
        {"a\\", "a\\", "a\\", ""},
        {"a/b.c", "", "", "c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string_view(c.name).substr(0, brv::EntryFolderLength(c.name)), c.folder) << c.name;
        EXPECT_EQ(brv::TopFolderOf(c.name), c.top) << c.name;
        EXPECT_EQ(brv::ExtensionOf(c.name), c.extension) << c.name;
    }
    EXPECT_EQ(brv::NextSeparator("a\\b:c", 0), 1u);
    EXPECT_EQ(brv::NextSeparator("a\\b:c", 2), 3u);
    EXPECT_EQ(brv::NextSeparator("a\\b:c", 4), std::string_view::npos);
}

TEST(EntryName, CaseAsTheHashFoldsIt)
{
    EXPECT_EQ(brv::FoldCase("Sfx\\Boom_01.wav\xE9"), "SFX\\BOOM_01.WAV\xE9");
    EXPECT_TRUE(brv::SameFolded("sfx\\boom.WAV", "SFX\\Boom.wav"));
    // These bytes differ by 0x20, as 'a' and 'A' do, but are not ASCII letters; the same goes for
    // '[' and '{'.
    EXPECT_FALSE(brv::SameFolded("\xE9", "\xC9"));
    EXPECT_FALSE(brv::SameFolded("[", "{"));
    EXPECT_FALSE(brv::SameFolded("ab", "abc"));
    EXPECT_EQ(brv::LowerAscii('Q'), 'q');
    EXPECT_EQ(brv::LowerAscii('@'), '@');
}

TEST(EntryName, FallbackNames)
{
    brv::FallbackNameBuffer buffer;
    EXPECT_EQ(brv::FallbackNameIn(0xFFFFFFE9u, buffer), "__Unknown\\FFFFFFE9");
    // 1158498 is 0x11AD62, padded with zeros to eight digits.
    EXPECT_EQ(brv::FallbackName(1158498u), "__Unknown\\0011AD62");
    const struct {
        const char* name;
        bool fallback;
        std::uint32_t hash;
    } cases[] = {
        {"__Unknown\\0011AD62", true, 0x0011AD62u},
        {"__UNKNOWN\\0011ad62", true, 0x0011AD62u},
        {"__Unknown\\0011AD6", false, 0},
        {"__Unknown\\0011AD62.wav", false, 0},
        {"__Unknown/0011AD62", false, 0},
        {"__Unknown\\0011AD6G", false, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t hash = 0;
        EXPECT_EQ(brv::ParseFallbackName(c.name, hash), c.fallback) << c.name;
        // A fallback name stands for the hash in its digits; a near miss is hashed as ordinary
        // text, so its 0 in the table goes unread.
        EXPECT_EQ(brv::StoredHash(c.name), c.fallback ? c.hash : brv_hash(c.name)) << c.name;
    }
}

}  // namespace
