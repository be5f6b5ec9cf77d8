#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "archive_table.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac_error.h"
#include "xpac_format.h"

namespace {

using brv::XpacByteOrder;

std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (const unsigned value : values)
        out += static_cast<char>(value);
    return out;
}

std::string ReadMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const brv::XpacError& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

struct HeaderCase {
    const char* what;
    std::string bytes;
    // Nothing: no archive.
    std::optional<XpacByteOrder> byteOrder;
    std::int32_t entryCount;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, ReadsSignatureAndCount)
{
    const HeaderCase& c = GetParam();
    const test::TempDir dir;
    test::WriteFile(dir / "a.xpac", c.bytes + std::string(32, '\x7F'));
    auto archive = brv::platform::File::OpenForReading(dir / "a.xpac", brv::platform::Sharing::Exclusive);
    archive.Seek(5);
    const auto header = brv::ReadXpacHeader(archive);
    ASSERT_EQ(header.has_value(), c.byteOrder.has_value());
    if (!header)
        return;
    EXPECT_EQ(header->byteOrder, *c.byteOrder);
    EXPECT_EQ(header->entryCount, c.entryCount);
    EXPECT_EQ(archive.Position(), 16u) << "the table starts right after the header";
}

const std::string kZero8(8, '\0');

INSTANTIATE_TEST_SUITE_P(
    Signatures, HeaderTest,
    ::testing::Values(
        HeaderCase{"big endian", Bytes({0x58, 0x50, 0x41, 0x43, 0, 0, 0, 2}) + kZero8, XpacByteOrder::BigEndian, 2},
        HeaderCase{"little endian", Bytes({0x43, 0x41, 0x50, 0x58, 2, 0, 0, 0}) + kZero8, XpacByteOrder::LittleEndian, 2},
        HeaderCase{"count zero", "XPAC" + std::string(12, '\0'), XpacByteOrder::BigEndian, 0},
        HeaderCase{"minus one big", "XPAC" + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + kZero8, XpacByteOrder::BigEndian, -1},
        HeaderCase{"minus one little", "CAPX" + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + kZero8, XpacByteOrder::LittleEndian, -1},
        HeaderCase{"0x80000000", "XPAC" + Bytes({0x80, 0, 0, 0}) + kZero8, XpacByteOrder::BigEndian, INT_MIN},
        HeaderCase{"reserved words ignored", "CAPX" + Bytes({1, 0, 0, 0}) + "junkjunk", XpacByteOrder::LittleEndian, 1},
        HeaderCase{"lower case", "xpac" + Bytes({0, 0, 0, 1}) + kZero8, std::nullopt, 0},
        HeaderCase{"lower case little", "capx" + Bytes({1, 0, 0, 0}) + kZero8, std::nullopt, 0},
        HeaderCase{"rotated", Bytes({0x50, 0x41, 0x43, 0x58, 0, 0, 0, 1}) + kZero8, std::nullopt, 0},
        HeaderCase{"blank last byte", Bytes({0x58, 0x50, 0x41, 0x20, 0, 0, 0, 1}) + kZero8, std::nullopt, 0}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Files that end inside the header: fewer than four bytes is no archive, a
// whole signature with a cut count cannot be read, and the reserved words are
// never needed.
TEST(ShortHeader, EndsAsDecided)
{
    struct Case {
        std::string bytes;
        const char* outcome;
    };
    const std::vector<Case> cases = {
        {"", "no archive"},
        {"XPA", "no archive"},
        {"XPAC", "Stream read error"},
        {"XPAC" + Bytes({0, 0, 0}), "Stream read error"},
        {"XPAC" + Bytes({0, 0, 0, 3}), "3"},
        {"CAPX" + Bytes({3, 0, 0, 0, 9, 9}), "3"},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        test::WriteFile(dir / "a.xpac", c.bytes);
        auto archive = brv::platform::File::OpenForReading(dir / "a.xpac", brv::platform::Sharing::Exclusive);
        std::string outcome;
        try {
            const auto header = brv::ReadXpacHeader(archive);
            outcome = header ? std::to_string(header->entryCount) : "no archive";
        } catch (const brv::XpacError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome) << "file of " << c.bytes.size() << " bytes";
    }
}

TEST(ReadXpacEntry, ConvertsAllFourWordsOfABigEndianRecord)
{
    const test::TempDir dir;
    const std::string record = Bytes({0, 0, 0, 0x2A, 0, 0, 1, 0, 0, 0, 0, 0x10, 0xFF, 0xFF, 0xFF, 0xFE});
    test::WriteFile(dir / "a.xpac", record + Bytes({0x2A, 0, 0, 0, 0, 1, 0, 0, 0x10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    auto archive = brv::platform::File::OpenForReading(dir / "a.xpac", brv::platform::Sharing::Exclusive);
    const brv::XpacEntry expected{0x2A, 256, 16, 0xFFFFFFFE};
    EXPECT_EQ(brv::ReadXpacEntry(archive, XpacByteOrder::BigEndian), expected);
    EXPECT_EQ(archive.Position(), 16u);
    EXPECT_EQ(brv::ReadXpacEntry(archive, XpacByteOrder::LittleEndian), expected);
    EXPECT_EQ(archive.Position(), 32u);
    EXPECT_EQ(ReadMessage([&] { brv::ReadXpacEntry(archive, XpacByteOrder::LittleEndian); }), "Stream read error");
}

TEST(ReadXpacEntry, RecordCutByTheEndOfTheFileIsAReadError)
{
    const test::TempDir dir;
    test::WriteFile(dir / "a.xpac", std::string(15, '\1'));
    auto archive = brv::platform::File::OpenForReading(dir / "a.xpac", brv::platform::Sharing::Exclusive);
    EXPECT_EQ(ReadMessage([&] { brv::ReadXpacEntry(archive, XpacByteOrder::BigEndian); }), "Stream read error");
}

TEST(SwapBytes32, ReversesTheFourBytes)
{
    static_assert(brv::SwapBytes32(0x11223344u) == 0x44332211u);
    EXPECT_EQ(brv::SwapBytes32(0x000000FFu), 0xFF000000u);
    EXPECT_EQ(brv::SwapBytes32(0x80000001u), 0x01000080u);
    EXPECT_EQ(brv::SwapBytes32(brv::SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
}

// The whole table as list tools read it.
std::optional<brv::ArchiveTable> TableOf(const test::TempDir& dir, const std::string& bytes)
{
    test::WriteFile(dir / "t.xpac", bytes);
    return brv::ReadArchiveTable(dir / "t.xpac");
}

TEST(ReadArchiveTable, BothByteOrdersGiveTheSameEntries)
{
    const test::TempDir dir;
    std::vector<brv::XpacEntry> seen[2];
    for (const bool bigEndian : {true, false}) {
        test::ArchiveBuilder builder(bigEndian);
        builder.Add(0x11223344u, "abc").AddRaw(0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 0x12345678u).Add(7, "");
        builder.Reserved(0xAAAAAAAAu, 0x55555555u);
        const auto table = TableOf(dir, builder.Bytes());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->byteOrder, bigEndian ? XpacByteOrder::BigEndian : XpacByteOrder::LittleEndian);
        seen[bigEndian] = table->entries;
    }
    const std::vector<brv::XpacEntry> expected = {
        {0x11223344u, 64, 3, 0}, {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 0x12345678u}, {7, 67, 0, 0}};
    EXPECT_EQ(seen[0], expected);
    EXPECT_EQ(seen[1], expected);
}

TEST(ReadArchiveTable, CountsAndCutTables)
{
    const test::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        std::string outcome;  // entry count, "no archive" or the message
    };
    const std::string twoRecords = test::ArchiveBuilder().AddRaw(1, 2, 3).AddRaw(4, 5, 6).Bytes();
    const std::vector<Case> cases = {
        {"no entries", test::ArchiveBuilder().Bytes(), "0"},
        {"minus one", test::ArchiveBuilder().Count(-1).AddRaw(1, 2, 3).Bytes(), "0"},
        {"0x80000000", test::ArchiveBuilder(true).Count(INT_MIN).AddRaw(1, 2, 3).Bytes(), "0"},
        {"whole table", twoRecords, "2"},
        {"no archive", "PACX" + twoRecords.substr(4), "no archive"},
        {"record cut", twoRecords.substr(0, twoRecords.size() - 1), "Stream read error"},
        {"huge count in a small file", test::ArchiveBuilder().Count(INT_MAX).AddRaw(1, 2, 3).Bytes(), "Stream read error"},
        {"count cut", "CAPX" + Bytes({1, 0}), "Stream read error"},
    };
    for (const Case& c : cases) {
        std::string outcome;
        try {
            const auto table = TableOf(dir, c.bytes);
            outcome = table ? std::to_string(table->entries.size()) : "no archive";
        } catch (const brv::XpacError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
    }
}

TEST(ReadArchiveTable, MissingArchiveCannotBeOpened)
{
    const test::TempDir dir;
    const std::string path = dir / "missing.xpac";
    const std::string message = ReadMessage([&] { brv::ReadArchiveTable(path); });
    EXPECT_EQ(message.rfind("Cannot open file \"" + brv::platform::FullPath(path) + "\". ", 0), 0u) << message;
}

}  // namespace
