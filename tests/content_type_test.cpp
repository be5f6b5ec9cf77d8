#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "xpac/content_type.h"

namespace {

struct TypeCase {
    std::string head;
    const char* type;
};

class ContentTypeCases : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeCases, TellsTheTypeByTheFirstBytes)
{
    const TypeCase& c = GetParam();
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.head.data());
    const brv::ContentType& type = brv::ContentTypeOf(bytes, c.head.size());
    EXPECT_EQ(type.name, c.type) << testing::PrintToString(c.head);
    const std::string_view name = c.type;
    EXPECT_EQ(type.text, name == "text" || name == "text-utf16" || name == "xml" || name == "json") << name;
    // The explorer's type filter offers these names: each type told is among them.
    const std::vector<std::string_view> names = brv::ContentTypeNames();
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), type.name)) << type.name;
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypeCases,
    testing::Values(TypeCase{"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "png"}, TypeCase{"\xff\xd8\xff\xe0\0\x10JFIF"s, "jpeg"},
                    TypeCase{"RIFF\x24\0\0\0WAVEfmt "s, "wav"}, TypeCase{"RIFF\x24\0\0\0AVI LIST"s, "avi"},
                    TypeCase{"OggS\0\x02"s, "ogg"}, TypeCase{"DDS |\0\0\0"s, "dds"},
                    TypeCase{"P6\n2 2\n255\n"s, "ppm"}, TypeCase{"XPAC\0\0\0\0"s, "xpac"},
                    // "BM" counts only with a bitmap header after it.
                    TypeCase{"BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, "bmp"}, TypeCase{"BMW parts list\n"s, "text"},
                    // RIFF with a kind nobody lists, and a WAVE tag without RIFF.
                    TypeCase{"RIFF\0\0\0\0ABCD"s, "data"}, TypeCase{"JUNK\0\0\0\0WAVE"s, "data"},
                    TypeCase{"-- intro\r\nlocal x = 1\r\n"s, "text"}, TypeCase{"\xef\xbb\xbf<?xml version"s, "xml"},
                    TypeCase{"  {\"a\": 1}"s, "json"}, TypeCase{"\xff\xfeh\0i\0"s, "text-utf16"},
                    TypeCase{"s\0c\0r\0i\0p\0t\0s\0\\\0"s, "text-utf16"}, TypeCase{"caf\xe9 cr\xe8me"s, "text"},
                    TypeCase{"\x01\x02\x03\x04"s, "data"}, TypeCase{""s, "data"},
                    // One image 16x16 at offset 22; a Targa picture opens like a cursor,
                    // with no image count; GTK's icon cache like a font, with no tables.
                    TypeCase{"\0\0\x01\0\x01\0\x10\x10\0\0\x01\0\x20\0\x68\x04\0\0\x16\0\0\0"s, "ico"},
                    TypeCase{"\0\0\x02\0\x01\0\x20\x20\0\0\x05\0\x05\0\x30\x01\0\0\x16\0\0\0"s, "ico"},
                    TypeCase{"\0\0\x02\0\0\0\0\0\0\0\0\0\x40\0\x40\0\x20\x08"s + std::string(64, '\x7f'), "data"},
                    TypeCase{"\0\x01\0\0\0\x0c\0\x80\0\x03\0\x20"s, "font"},
                    TypeCase{"\0\x01\0\0\0\0\0\x0c\0\0\x01\x2c"s, "data"},
                    TypeCase{"[Icon Theme]\nName=Game\n"s, "text"}, TypeCase{"[\n  1, 2]"s, "json"},
                    TypeCase{"{ x = 1 }"s, "text"}, TypeCase{"{}"s, "json"}));

TEST(ContentType, OnlyAKnownExtensionOfAnotherFamilyContradicts)
{
    const auto& png = brv::ContentTypeOf(reinterpret_cast<const unsigned char*>("\x89PNG\r\n\x1a\n"), 8);
    const auto& text = brv::ContentTypeOf(reinterpret_cast<const unsigned char*>("hello"), 5);
    const auto& data = brv::ContentTypeOf(reinterpret_cast<const unsigned char*>("\x01\x02"), 2);
    EXPECT_TRUE(brv::ExtensionContradicts("sfx\\boom.wav", png));
    EXPECT_TRUE(brv::ExtensionContradicts("ui\\logo.dds", png));
    EXPECT_FALSE(brv::ExtensionContradicts("ui\\logo.PNG", png));
    EXPECT_FALSE(brv::ExtensionContradicts("ui\\logo.bin", png));
    EXPECT_FALSE(brv::ExtensionContradicts("ui.d\\logo", png));
    EXPECT_TRUE(brv::ExtensionContradicts("scripts\\intro.wav", text));
    EXPECT_FALSE(brv::ExtensionContradicts("scripts\\intro.lua", text));
    EXPECT_FALSE(brv::ExtensionContradicts("sfx\\boom.wav", data));
}

// What a reference in binary data may end in: the extensions of every
// family, each once, including those told by tests rather than signatures.
TEST(ContentType, TypeExtensionsListEveryFamilyOnce)
{
    const std::vector<std::string_view> extensions = brv::TypeExtensions();
    EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
    EXPECT_EQ(std::adjacent_find(extensions.begin(), extensions.end()), extensions.end());
    for (const std::string_view extension : {"lua", "dds", "woff2", "ico", "cur", "bmp", "pgm"})
        EXPECT_NE(std::find(extensions.begin(), extensions.end(), extension), extensions.end()) << extension;
    EXPECT_EQ(std::find(extensions.begin(), extensions.end(), ""), extensions.end());
}

}  // namespace
