#pragma once

// An archive as a mount serves it: its table read once, under the readers'
// lock, as the layer its part of the tree is built from; then its entries'
// bytes read straight from the file, for as long as the file is the one that
// table was read from. A mount lasts for hours, so it holds no lock between
// reads: a writer may change the archive, and every read after that fails
// rather than mix old places with new bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "xpac/mount_tree.h"

namespace brv {

namespace platform {
class File;
}

class MountedArchive final : public MountSource {
public:
    // Opens the archive read-only, takes the readers' lock (waiting while a
    // writer is at work), reads the header and the whole table, notes the
    // file's size and time and lets the lock go. Throws "Cannot open file
    // ...", the readers' lock's own failures, "Stream read error" for a table
    // cut short, and ThrowTooManyEntries's text for more than kMaxHeldEntries
    // records. A file that is no archive is no failure here: see IsArchive.
    explicit MountedArchive(const std::string& archivePath);
    MountedArchive(const MountedArchive&) = delete;
    MountedArchive& operator=(const MountedArchive&) = delete;
    ~MountedArchive();

    bool IsArchive() const { return isArchive_; }
    const std::string& Path() const override { return path_; }

    // The table as a layer, the records in table order. Once: the records
    // are handed over, and a second call gives an empty layer.
    MountLayer TakeLayer();

    // Up to size bytes of the data at location (the entry's data offset),
    // from offset within it; fewer only where the file ends. Throws
    // ChangedText() when the file is no longer as it was when its table was
    // read, looked at before the read and after it.
    std::size_t ReadEntry(std::uint32_t location, std::uint64_t offset, void* buffer, std::size_t size) override;
    // Throws ChangedText() also when the archive's path names another file
    // now (a new archive renamed over it).
    void CheckUnchanged() const override;

    // "<path>: changed after it was mounted; unmount it and mount it again".
    std::string ChangedText() const;

private:
    void CheckStatus() const;

    std::string path_;
    std::string fullPath_;  // for the checks, whatever folder the process is in by then
    std::unique_ptr<platform::File> file_;  // held by pointer: the platform layer is the engine's own
    std::uint64_t size_ = 0;
    std::int64_t modified_ = 0;
    bool isArchive_ = false;
    MountLayer layer_;
};

}  // namespace brv
