#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/entry_writer.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/xpac_error.h"

namespace {

namespace fs = std::filesystem;

// prefix and a number; built by appending, as GCC 12 warns falsely of
// "text" + std::string (GCC bug 105329).
std::string Numbered(const char* prefix, std::uint32_t number)
{
    std::string name = prefix;
    name += std::to_string(number);
    return name;
}

// A source of bytes for the writer: "0123456789" and so on, so every range
// read shows where it came from.
class WriterBench {
public:
    WriterBench()
    {
        for (int i = 0; i < 5000; ++i)
            bytes_ += static_cast<char>('0' + i % 10);
        test::WriteFile(dir_ / "source.bin", bytes_);
        archive_ = brv::platform::File::OpenForReading(dir_ / "source.bin", brv::platform::Sharing::Exclusive);
        writer_ = std::make_unique<brv::EntryWriter>(archive_, dir_.Path().string());
    }

    brv::EntryWriter& Writer() { return *writer_; }
    // Stops the writer as an unpacking that ends or fails does.
    void Finish() { writer_.reset(); }

    // folder may hold '/' between its parts.
    std::uint32_t Add(const std::string& folder, const std::string& file, std::uint32_t offset, std::uint32_t size)
    {
        const fs::path where = dir_.Path() / fs::path(folder).make_preferred();
        return writer_->Add(where.string(), (where / file).string(), offset, size).value();
    }
    std::string Range(std::uint32_t offset, std::uint32_t size) const { return bytes_.substr(offset, size); }
    fs::path At(const std::string& path) const { return dir_.Path() / path; }

private:
    test::TempDir dir_;
    std::string bytes_;
    brv::platform::File archive_;
    std::unique_ptr<brv::EntryWriter> writer_;
};

// The thread writes strictly in table order: of two entries on one path the
// later one's data is what stays, however far ahead the caller added them.
TEST(EntryWriter, WritesEveryEntryInTableOrder)
{
    WriterBench bench;
    std::vector<std::uint32_t> tickets;
    for (std::uint32_t i = 0; i < 100; ++i)
        tickets.push_back(bench.Add(Numbered("f", i % 7), Numbered("e", i % 40), i * 13, 10 + i));
    for (const std::uint32_t ticket : tickets)
        bench.Writer().Wait(ticket);
    bench.Finish();
    for (std::uint32_t i = 60; i < 100; ++i)
        EXPECT_EQ(test::ReadFile(bench.At(Numbered("f", i % 7) + Numbered("/e", i % 40))),
                  bench.Range(i * 13, 10 + i))
            << "entry " << i;
}

// A failure at entry k reaches the caller at k's turn; the entries before it
// are written, and what was made ahead for the entries after it (new files
// and the folders made for them) is taken back when the writer stops.
TEST(EntryWriter, AFailureAtEntryKLeavesExactlyTheEntriesBeforeIt)
{
    WriterBench bench;
    const std::uint32_t first = bench.Add("kept", "a", 0, 10);
    const std::uint32_t second = bench.Add("kept", "b", 10, 10);
    const std::uint32_t failing = bench.Add("kept", "past", 4990, 70000);  // runs past the end
    bench.Add("later", "c", 20, 10);
    bench.Add("later/deeper", "d", 30, 10);
    bench.Writer().Wait(first);
    bench.Writer().Wait(second);
    EXPECT_EQ(test::MessageOf([&] { bench.Writer().Wait(failing); }), "Stream read error");
    EXPECT_TRUE(bench.Writer().HasFailed());
    bench.Finish();
    EXPECT_EQ(test::ReadFile(bench.At("kept/a")), bench.Range(0, 10));
    EXPECT_EQ(test::ReadFile(bench.At("kept/b")), bench.Range(10, 10));
    EXPECT_TRUE(fs::exists(bench.At("kept/past"))) << "the failing entry's partial file stays";
    EXPECT_FALSE(fs::exists(bench.At("later"))) << "folders made ahead for later entries are removed";
}

TEST(EntryWriter, FilesMadeAheadOfTheLastEntryWaitedForAreRemoved)
{
    WriterBench bench;
    std::vector<std::uint32_t> tickets;
    test::WriteFile(bench.At("old.txt").string(), "was here");
    for (std::uint32_t i = 0; i < 20; ++i)
        tickets.push_back(bench.Add("ahead", Numbered("e", i), i, 5));
    bench.Add(".", "old.txt", 0, 3);
    bench.Writer().Wait(tickets[4]);
    bench.Finish();
    for (std::uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(fs::exists(bench.At(Numbered("ahead/e", i))), i <= 4) << "entry " << i;
    // A file that stood there before the unpacking is never taken back.
    EXPECT_TRUE(fs::exists(bench.At("old.txt")));
}

}  // namespace
