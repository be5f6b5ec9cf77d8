/*
 * Pins down how the XPAC format is read and written, from single header fields up to whole
 * archives on disk. Small byte strings, typed out by hand or made by ArchiveBuilder, are written
 * into a temporary folder and read back through ReadXpacHeader, XpacTableReader or ArchiveReader.
 * The expected results follow one layout: a 16-byte header (signature, signed count, two reserved
 * words), then 16-byte records of four words. Most tables turn a result into a short text such as
 * "3", "end" or an error message, so that success and failure are compared in the same way.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/file_source.h"
#include "archive_builder.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/archive_reader.h"
#include "xpac/xpac_error.h"
#include "xpac/xpac_format.h"

namespace {

using brv::XpacByteOrder;

// Builds the string byte by byte, so zero bytes are kept; a plain literal turned into a
// std::string would end at the first zero. Each value is cut to one char, so give it 0 to 0xFF.
std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (const unsigned value : values)
        out += static_cast<char>(value);
    return out;
}

// Catches XpacError alone. Another kind of exception leaves the helper and fails the test, and an
// action that throws nothing gives a text that no expected message matches.
std::string ReadMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const brv::XpacError& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// One file start and what ReadXpacHeader must make of it. The text in what also becomes part of
// the test's name, so it has to stay unique within the list even after its punctuation is
// replaced.
struct HeaderCase {
    const char* what;
    std::string bytes;
    // Nothing: no archive.
    std::optional<XpacByteOrder> byteOrder;
    // Compared only when byteOrder is set; the rows that are no archive carry a 0 that is never
    // looked at.
    std::int32_t entryCount;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, ReadsSignatureAndCount)
{
    const HeaderCase& c = GetParam();
    const test::TempDir dir;
    // The 0x7F bytes follow the 16 header bytes, so a count taken from the wrong place past the
    // header would show up as 0x7F7F7F7F instead of passing by chance as zero.
    test::WriteFile(dir / "a.xpac", c.bytes + std::string(32, '\x7F'));
    auto archive = brv::platform::File::OpenForReading(dir / "a.xpac", brv::platform::Sharing::Exclusive);
    // The reads name their offsets: where the file stands does not matter.
    archive.Seek(5);
    brv::FileSource source(archive);
    const auto header = brv::ReadXpacHeader(source);
    // Must be an ASSERT: past this point both optionals are known to agree, so the one check of
    // header below also covers the dereference of c.byteOrder.
    ASSERT_EQ(header.has_value(), c.byteOrder.has_value());
    if (!header)
        return;
    EXPECT_EQ(header->byteOrder, *c.byteOrder);
    EXPECT_EQ(header->entryCount, c.entryCount);
}

// The two reserved words as zeros. Together with four signature bytes and four count bytes they
// fill the 16-byte header.
const std::string kZero8(8, '\0');

// The signature alone decides the byte order: "XPAC" means big endian, the same letters reversed,
// "CAPX", little endian. The count is then read in that order, so 0,0,0,2 after "XPAC" and 2,0,0,0
// after "CAPX" both give 2. It is signed, so FF FF FF FF is -1 and 80 00 00 00 is INT_MIN, and the
// header reader passes both on unchanged. Other case, rotated letters or one wrong byte make it no
// archive, which is an empty result and not an error.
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
        // GoogleTest accepts only letters, digits and underscores in a parameterized test's name,
        // so "count zero" becomes "count_zero".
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
    // The outcome is the count as text, "no archive" for an empty optional, or the message of the
    // error thrown.
    struct Case {
        std::string bytes;
        const char* outcome;
    };
    // The last two rows mark the border: 8 bytes are enough for a count of 3, and the little
    // endian row has just two of its eight reserved bytes. One byte fewer than 8, as in the fourth
    // row, is a read error.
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
        brv::FileSource source(archive);
        std::string outcome;
        try {
            const auto header = brv::ReadXpacHeader(source);
            outcome = header ? std::to_string(header->entryCount) : "no archive";
        } catch (const brv::XpacError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome) << "file of " << c.bytes.size() << " bytes";
    }
}

// The table reader over a file: all four words of each record in the
// archive's byte order, then the end at the count, or "Stream read error" for
// a record cut short once the whole ones are handed out.
TEST(XpacTableReader, ReadsRecordsInEitherByteOrderUntilTheCountOrTheCut)
{
    const test::TempDir dir;
    // The same record in both orders. Its words are 0x2A, 0x100 (256), 0x10 (16) and 0xFFFFFFFE,
    // and the last has its high bit set so that a sign mix-up would be seen.
    const std::string big = Bytes({0, 0, 0, 0x2A, 0, 0, 1, 0, 0, 0, 0, 0x10, 0xFF, 0xFF, 0xFF, 0xFE});
    const std::string little = Bytes({0x2A, 0, 0, 0, 0, 1, 0, 0, 0x10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF});
    const brv::XpacEntry expected{0x2A, 256, 16, 0xFFFFFFFE};
    struct Case {
        std::string file;
        std::vector<std::string> outcomes;
    };
    // Each row lists what successive calls of Next give. With a count of 2 the trailing "more" is
    // never taken for a record. With a count of 3 but one whole record and 15 bytes of the second,
    // the first is still handed out before the error. A count of 1 with no record fails on both
    // calls, so an error does not turn into an end. A count of -1 ends at once although a record
    // follows.
    const std::vector<Case> cases = {
        {"XPAC" + Bytes({0, 0, 0, 2}) + kZero8 + big + big, {"record", "record", "end"}},
        {"CAPX" + Bytes({2, 0, 0, 0}) + kZero8 + little + little + "more", {"record", "record", "end"}},
        {"XPAC" + Bytes({0, 0, 0, 3}) + kZero8 + big + big.substr(0, 15), {"record", "Stream read error"}},
        {"XPAC" + Bytes({0, 0, 0, 1}) + kZero8, {"Stream read error", "Stream read error"}},
        {"XPAC" + Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + kZero8 + big, {"end"}},
    };
    for (const Case& c : cases) {
        test::WriteFile(dir / "a.xpac", c.file);
        auto archive = brv::platform::File::OpenForReading(dir / "a.xpac", brv::platform::Sharing::Exclusive);
        brv::FileSource source(archive);
        // Dereferenced without a check, so each row above needs a valid signature and a whole
        // count.
        brv::XpacTableReader reader(source, *brv::ReadXpacHeader(source));
        std::vector<std::string> outcomes;
        // Calls Next as often as the row has outcomes instead of stopping at the first error,
        // which is how the repeated failure is tested.
        for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
            try {
                const auto entry = reader.Next();
                outcomes.push_back(!entry ? "end" : *entry == expected ? "record" : "other record");
            } catch (const brv::XpacError& error) {
                outcomes.push_back(error.what());
            }
        }
        EXPECT_EQ(outcomes, c.outcomes) << testing::PrintToString(c.file);
    }
}

// Encoding is decoding's inverse in both byte orders, every word kept.
TEST(EncodeHeaderAndTable, DecodesToWhatWasEncoded)
{
    // Values with the high bit set and zeros stand side by side, so a lost sign bit or a word put
    // in its neighbour's place changes the comparison.
    const std::vector<brv::XpacEntry> entries = {{0x2A, 256, 16, 0xFFFFFFFE}, {0x80000000, 0, 0, 7}};
    for (const XpacByteOrder order : {XpacByteOrder::BigEndian, XpacByteOrder::LittleEndian}) {
        const std::string bytes = brv::EncodeHeaderAndTable(order, {0x01020304, 0xA0B0C0D0}, entries);
        // 16 header bytes and two records of 16. It is an ASSERT because the decoding below reads
        // up to data + 48.
        ASSERT_EQ(bytes.size(), 48u);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto header = brv::DecodeXpacHeader(data, bytes.size());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->byteOrder, order);
        EXPECT_EQ(header->entryCount, 2);
        EXPECT_EQ(header->reserved, (std::array<std::uint32_t, 2>{0x01020304, 0xA0B0C0D0}));
        EXPECT_EQ(brv::DecodeXpacEntry(data + 16, order), entries[0]);
        EXPECT_EQ(brv::DecodeXpacEntry(data + 32, order), entries[1]);
    }
    // The round trip would also pass if encoder and decoder had the two byte orders swapped alike.
    // This looks at the raw bytes: the first record starts at offset 16 and its first word, 0x2A,
    // must be stored with the high byte first.
    EXPECT_EQ(brv::EncodeHeaderAndTable(XpacByteOrder::BigEndian, {0, 0}, entries).substr(16, 4), Bytes({0, 0, 0, 0x2A}));
}

TEST(SwapBytes32, ReversesTheFourBytes)
{
    // Checked while compiling, which also requires SwapBytes32 to stay constexpr.
    static_assert(brv::SwapBytes32(0x11223344u) == 0x44332211u);
    EXPECT_EQ(brv::SwapBytes32(0x000000FFu), 0xFF000000u);
    EXPECT_EQ(brv::SwapBytes32(0x80000001u), 0x01000080u);
    EXPECT_EQ(brv::SwapBytes32(brv::SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
}

// The whole table as list tools read it.
std::optional<brv::ArchiveTable> TableOf(const test::TempDir& dir, const std::string& bytes)
{
    // The same file name is used on each call, so a later table replaces the earlier one in that
    // folder.
    test::WriteFile(dir / "t.xpac", bytes);
    return brv::ArchiveReader(dir / "t.xpac").ReadTable();
}

TEST(ArchiveReader, BothByteOrdersGiveTheSameEntries)
{
    const test::TempDir dir;
    // Indexed by the bool of the loop: seen[0] is little endian, seen[1] big endian.
    std::vector<brv::XpacEntry> seen[2];
    for (const bool bigEndian : {true, false}) {
        test::ArchiveBuilder builder(bigEndian);
        // Three records put the end of the table at 16 + 3 * 16 = 64, where "abc" starts. AddRaw
        // stores its four words as given and adds no data, so the empty third entry is at 64 + 3 =
        // 67.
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

TEST(ArchiveReader, CountsAndCutTables)
{
    const test::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        std::string outcome;  // entry count, "no archive" or the message
    };
    // A header and two records, 48 bytes; rows below damage copies of it.
    const std::string twoRecords = test::ArchiveBuilder().AddRaw(1, 2, 3).AddRaw(4, 5, 6).Bytes();
    // A negative count reads as an empty table. ReadTable gives the whole table or throws: with
    // the last of the 48 bytes gone, the whole first record is not returned either. A count of
    // INT_MAX over a single record must end in the ordinary read error, not in a failed attempt to
    // reserve room for the declared number.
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

// Every record as the streaming reader gives it, then "end" or the message it
// stopped with.
std::vector<std::string> StreamOf(const std::string& path)
{
    // Declared outside the try block, so the hashes gathered before an error are kept and the
    // message is added after them.
    std::vector<std::string> seen;
    try {
        // Constructed inside the try block, so a failure while opening or reading the header is
        // reported in the list too.
        brv::ArchiveReader reader(path);
        if (!reader.IsArchive())
            return {"no archive"};
        while (const auto entry = reader.Next())
            seen.push_back(std::to_string(entry->nameHash));
        seen.push_back("end");
        // Past the end it stays at the end.
        if (reader.Next())
            seen.push_back("more after the end");
    } catch (const brv::XpacError& error) {
        seen.push_back(error.what());
    }
    return seen;
}

// The reader gives what the unpacking reads: the records in table order, a
// cut table's whole records before "Stream read error", across its blocks.
TEST(ArchiveReader, StreamsTheRecordsAndStopsAtTheCut)
{
    const test::TempDir dir;
    test::ArchiveBuilder many;
    std::vector<std::string> manyHashes;
    // Hashes count up from 1, so a skipped, repeated or reordered record shows in the comparison.
    for (std::uint32_t hash = 1; hash <= 5000; ++hash) {
        many.AddRaw(hash, 0, 0);
        manyHashes.push_back(std::to_string(hash));
    }
    const std::string manyBytes = many.Bytes();
    // The first count hashes followed by the closing word, which is what StreamOf gives for a
    // table that stops there.
    const auto upTo = [&](std::size_t count, const char* last) {
        std::vector<std::string> expected(manyHashes.begin(), manyHashes.begin() + static_cast<std::ptrdiff_t>(count));
        expected.push_back(last);
        return expected;
    };
    // The cuts are 16 header bytes plus 16 for each whole record. 16 + 16 * 4100 + 7 leaves 4100
    // records and 7 bytes of the next; 16 + 16 * 4096 ends exactly between two records, where the
    // declared 5000 still makes it a read error and not an end. 20 bytes leave only 4 of the first
    // record.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {"more records than one block reads", manyBytes, upTo(5000, "end")},
        {"cut inside the second block", manyBytes.substr(0, 16 + 16 * 4100 + 7), upTo(4100, brv::kStreamReadError)},
        {"cut at the end of the first block", manyBytes.substr(0, 16 + 16 * 4096), upTo(4096, brv::kStreamReadError)},
        {"cut in the first record", manyBytes.substr(0, 20), {brv::kStreamReadError}},
        {"no records", test::ArchiveBuilder().Bytes(), {"end"}},
        {"a negative count", test::ArchiveBuilder().Count(-5).AddRaw(1, 2, 3).Bytes(), {"end"}},
        {"no archive", "PACX" + manyBytes.substr(4, 100), {"no archive"}},
    };
    for (const auto& c : cases) {
        test::WriteFile(dir / "t.xpac", c.bytes);
        EXPECT_EQ(StreamOf(dir / "t.xpac"), c.expected) << c.what;
    }
}

// A table declaring 2,147,483,647 records that are all there (a sparse file
// of 32 GiB): the first records come at once, without the table in memory.
TEST(ArchiveReader, TheLargestCountStreamsFromTheStart)
{
    const test::TempDir dir;
    const std::string path = dir / "huge.xpac";
    test::WriteFile(path, test::ArchiveBuilder().Count(INT_MAX).AddRaw(7, 0, 0).Bytes());
    // 16 + 16 * 2,147,483,647 is exactly 32 GiB. The product is formed in 64 bits because it would
    // overflow an int. The added part reads as zeros, which the loop below relies on.
    std::filesystem::resize_file(path, 16 + std::uint64_t{16} * INT_MAX);
    brv::ArchiveReader reader(path);
    ASSERT_TRUE(reader.IsArchive());
    EXPECT_EQ(reader.ExpectedRecords(), std::size_t{INT_MAX});
    const auto first = reader.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameHash, 7u);
    // Starts at 1 because the record with hash 7 is already taken. Running to 10000 goes well past
    // the 4096 records of the first block, and an empty result from Next would compare unequal as
    // well.
    for (int record = 1; record < 10000; ++record)
        EXPECT_EQ(reader.Next(), (brv::XpacEntry{0, 0, 0, 0}));
}

// A tool that holds the whole table refuses one beyond its limit before it
// holds a record, and says so; a cut table stays a cut table.
TEST(ArchiveReader, ATableBeyondTheLimitIsRefusedPlainly)
{
    const test::TempDir dir;
    const std::string path = dir / "t.xpac";
    const std::string tooMany = "t.xpac: the archive has more than 3 entries, too many for this command";
    // The limit is 3, and exactly 3 entries are allowed. In the last row the declared count is far
    // above it but the file holds two records, and the read error wins: the refusal cannot rest on
    // the count alone.
    const struct {
        const char* what;
        std::string bytes;
        std::string outcome;
    } cases[] = {
        {"as many as the limit", test::ArchiveBuilder().AddRaw(1, 0, 0).AddRaw(2, 0, 0).AddRaw(3, 0, 0).Bytes(), "3"},
        {"one more", test::ArchiveBuilder().AddRaw(1, 0, 0).AddRaw(2, 0, 0).AddRaw(3, 0, 0).AddRaw(4, 0, 0).Bytes(), tooMany},
        {"a huge count with the table cut within the limit",
         test::ArchiveBuilder().Count(INT_MAX).AddRaw(1, 0, 0).AddRaw(2, 0, 0).Bytes(), brv::kStreamReadError},
    };
    // The message names the archive as it was given.
    const auto previous = std::filesystem::current_path();
    // The archive is then opened as plain "t.xpac", while the test writes it through its full
    // path.
    std::filesystem::current_path(dir.Path());
    for (const auto& c : cases) {
        test::WriteFile(path, c.bytes);
        std::string outcome;
        try {
            outcome = std::to_string(brv::ArchiveReader("t.xpac").ReadTable(brv::TableUse::Reading, 3)->entries.size());
        } catch (const brv::XpacError& error) {
            outcome = error.what();
        }
        // An EXPECT, since an ASSERT would return before the current folder is put back.
        EXPECT_EQ(outcome, c.outcome) << c.what;
    }
    // The current folder belongs to the whole process, so later tests would otherwise run in this
    // one, and it has to be left before the temporary folder is removed.
    std::filesystem::current_path(previous);
}

TEST(ArchiveReader, MissingArchiveCannotBeOpened)
{
    const test::TempDir dir;
    const std::string path = dir / "missing.xpac";
    // The reader is built inside the action, so the message is caught whether the constructor or
    // ReadTable throws it.
    const std::string message = ReadMessage([&] { brv::ArchiveReader(path).ReadTable(); });
    // rfind with position 0 tests for a prefix. The message must give the full path, and the text
    // after it is left open and shown if the test fails.
    EXPECT_EQ(message.rfind("Cannot open file \"" + brv::platform::FullPath(path) + "\". ", 0), 0u) << message;
}

}  // namespace
