/*
 * Checks brv::MountedArchive on real files in a temporary folder: opening, handing its table over
 * as a layer, reading entry bytes by location, and noticing that the archive changed. The fixture
 * writes a fresh small archive for each test, and the tests then alter, replace or lock it around
 * a mount. Reads go through the file the object holds open, while CheckUnchanged also notices when
 * the path leads to another file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_lock.h"
#include "archive/rollback_journal.h"
#include "archive_builder.h"
#include "platform/file.h"
#include "test_support.h"
#include "xpac/mounted_archive.h"

namespace {

std::string Read(brv::MountedArchive& archive, std::uint32_t location, std::uint64_t offset, std::size_t size)
{
    // The string starts at the full size asked and is cut to the count ReadEntry returns, so a
    // short read shows as a shorter string.
    std::string bytes(size, '\0');
    bytes.resize(archive.ReadEntry(location, offset, bytes.data(), size));
    return bytes;
}

class MountedArchiveTest : public testing::Test {
protected:
    MountedArchiveTest()
    {
        test::ArchiveBuilder builder;
        // The third record is raw: hash 7, location 0 and size 1000, far more than the whole file
        // holds.
        builder.Add("a.txt", "alpha").Add("b.txt", "bravo!").AddRaw(7, 0, 1000);
        test::WriteFile(path, builder.Bytes());
    }

    test::TempDir dir;
    const std::string path = dir / "game.xpac";
};

TEST_F(MountedArchiveTest, GivesTheTableAsALayerAndReadsStraightFromTheFile)
{
    brv::MountedArchive archive(path);
    ASSERT_TRUE(archive.IsArchive());
    EXPECT_EQ(archive.Path(), path);
    // TakeLayer hands the table over once. Reads afterwards need only a location from it, and a
    // second call gives no entries.
    const brv::MountLayer layer = archive.TakeLayer();
    ASSERT_EQ(layer.entries.size(), 3u);
    EXPECT_EQ(layer.entries[0].hash, brv_hash("a.txt"));
    EXPECT_EQ(layer.entries[1].size, 6u);
    EXPECT_EQ(Read(archive, layer.entries[0].location, 0, 5), "alpha");
    EXPECT_EQ(Read(archive, layer.entries[1].location, 2, 3), "avo");
    // A range past the end of the file gives what is there.
    EXPECT_EQ(Read(archive, layer.entries[2].location, 0, 1000).size(), 16u + 3 * 16 + 11);
    EXPECT_TRUE(archive.TakeLayer().entries.empty());
    EXPECT_NO_THROW(archive.CheckUnchanged());
}

TEST_F(MountedArchiveTest, AFileThatIsNoArchiveOrWhoseTableIsCutShort)
{
    test::WriteFile(dir / "text.xpac", "hello, world");
    EXPECT_FALSE(brv::MountedArchive(dir / "text.xpac").IsArchive());
    // The archive announces five records and holds one, so the constructor throws; a file that is
    // no archive only makes IsArchive false.
    test::WriteFile(dir / "cut.xpac", test::ArchiveBuilder().Count(5).AddRaw(1, 0, 0).Bytes());
    EXPECT_EQ(test::MessageOf([&] { brv::MountedArchive(dir / "cut.xpac"); }), "Stream read error");
    // Only the start of the message is compared, since the path and the system's own text follow.
    EXPECT_EQ(test::MessageOf([&] { brv::MountedArchive(dir / "missing.xpac"); }).rfind("Cannot open file \"", 0),
              0u);
}

TEST_F(MountedArchiveTest, LetsWritersInWhileItIsMounted)
{
    // Kept alive to the end of the test, so the lock is taken while the archive is still mounted.
    const brv::MountedArchive archive(path);
    EXPECT_NO_THROW(brv::LockForWriting(path, path, true, 0));
}

TEST_F(MountedArchiveTest, RefusesAnArchiveARunLeftHalfWritten)
{
    {
        // A run killed midway: its journal written, the archive marked.
        brv::platform::File archive = brv::platform::File::OpenForUpdating(path);
        // The journal is copied while this object lives and the copy is put back after the block,
        // once the destructors have run, so the archive looks like one whose run never ended in
        // order.
        const brv::RollbackJournal journal(path, archive, test::ReadFile(path).substr(0, 16), archive.Size());
        test::WriteFile(dir / "kept.journal", test::ReadFile(brv::JournalPath(path)));
    }
    test::WriteFile(brv::JournalPath(path), test::ReadFile(dir / "kept.journal"));
    EXPECT_EQ(test::MessageOf([&] { brv::MountedArchive archive(path); }),
              path + ": a run that did not finish left this archive half-written; the next update of it rolls it "
                     "back");
}

TEST_F(MountedArchiveTest, FailsEveryReadOnceTheArchiveChanged)
{
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"grown", [](const std::string& at) { test::WriteFile(at, test::ReadFile(at) + "tail"); }},
        {"rewritten in place, same size",
         [](const std::string& at) {
             const auto time = std::filesystem::last_write_time(at);
             std::string bytes = test::ReadFile(at);
             bytes.back() = '?';
             test::WriteFile(at, bytes);
             // The time is set forward by hand, since a rewrite this soon after the mount could
             // get the same time stamp, and the size is the same too.
             std::filesystem::last_write_time(at, time + std::chrono::seconds(10));
         }},
    };
    for (const auto& [what, change] : changes) {
        // Each case starts from a whole archive again, as the one before altered the file.
        test::WriteFile(path, test::ArchiveBuilder().Add("a.txt", "alpha").Bytes());
        brv::MountedArchive archive(path);
        const std::uint32_t location = archive.TakeLayer().entries.at(0).location;
        change(path);
        const std::string changed = path + ": changed after it was mounted; unmount it and mount it again";
        EXPECT_EQ(test::MessageOf([&] { Read(archive, location, 0, 5); }), changed) << what;
        EXPECT_EQ(test::MessageOf([&] { archive.CheckUnchanged(); }), changed) << what;
    }
}

TEST_F(MountedArchiveTest, ANewArchiveRenamedOverItIsNoLongerOpened)
{
    brv::MountedArchive archive(path);
    const std::uint32_t location = archive.TakeLayer().entries.at(0).location;
    test::WriteFile(dir / "new.xpac", test::ArchiveBuilder().Add("a.txt", "other").Bytes());
    std::filesystem::rename(dir / "new.xpac", path);
    // The file it holds is the archive its table came from, still whole, so
    // a read of it gives the old bytes; the check a mount makes of its
    // archives finds the change.
    EXPECT_EQ(Read(archive, location, 0, 5), "alpha");
    EXPECT_EQ(test::MessageOf([&] { archive.CheckUnchanged(); }),
              path + ": changed after it was mounted; unmount it and mount it again");
}

}  // namespace
