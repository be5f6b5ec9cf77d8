#pragma once

// The one writer of archives, for pack, pack --like and update: the header
// and table, then each piece of data at its offset, zero bytes between.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "xpac/pack.h"
#include "xpac/write_watch.h"

namespace brv {

// One piece of a new archive's data: a file's bytes, or a range of the
// archive being rewritten.
struct DataPiece {
    std::uint64_t offset;  // in the new archive
    std::uint64_t size;
    // The file whose data this is (size is its size as listed), or nullptr
    // for size bytes of the old archive from oldOffset.
    const PackedEntry* file;
    std::uint64_t oldOffset = 0;
};

// Hands out the offsets of data laid one piece after another at the
// archive's alignment, within what offsets reach (FitsOffsets): every writer
// of archives places its data through one.
class DataPlacer {
public:
    // tooFar: the text thrown once a piece would pass what offsets reach.
    DataPlacer(std::uint64_t start, std::uint32_t alignment, std::string tooFar)
        : position_(start), alignment_(alignment), tooFar_(std::move(tooFar))
    {
    }

    // The offset of the next size bytes, at the alignment unless aligned is
    // false; the position moves past them.
    std::uint32_t Place(std::uint32_t size, bool aligned = true);
    std::uint64_t Position() const { return position_; }

private:
    std::uint64_t position_;
    const std::uint32_t alignment_;
    const std::string tooFar_;
};

// A run's writing as its watch sees it: the bytes written of the whole, and
// whether a stop may end it.
class WriteTally {
public:
    // stoppable: the run writes a new file beside its target, which a stop
    // leaves as it was.
    WriteTally(const WriteWatch& watch, std::uint64_t whole, bool stoppable)
        : watch_(watch), whole_(whole), stoppable_(stoppable)
    {
    }
    // Throws Stopped once a stop is asked of a run that may stop.
    void Check() const;
    void Wrote(std::uint64_t bytes);

private:
    const WriteWatch& watch_;
    std::uint64_t whole_;
    std::uint64_t done_ = 0;
    bool stoppable_;
};

// The bytes of data the pieces hold.
std::uint64_t DataBytes(const std::vector<DataPiece>& pieces);

// Writes headerAndTable at target's position (the start of a new file), then
// the pieces, which must come in increasing offset order without overlap.
// oldArchive is where pieces without a file are read from. Throws "Cannot
// pack "<file>": the file changed while it was packed" for a file that is no
// longer the size it was listed with, "Stream read error" when the old
// archive no longer holds a range, "Stream write error" when target takes
// fewer bytes.
void WriteArchive(platform::File& target, const std::string& headerAndTable, const std::vector<DataPiece>& pieces,
                  platform::File* oldArchive = nullptr, WriteTally* tally = nullptr);

// Changes an archive where it stands: the pieces, which all lie at or past
// dataFrom, written from there (zero bytes between), then headerAndTable over
// the archive's start. target is the archive itself or a whole copy of it;
// oldArchive is where pieces without a file are read from, and may be target.
// Throws as WriteArchive does.
void WriteOverArchive(platform::File& target, std::uint64_t dataFrom, const std::string& headerAndTable,
                      const std::vector<DataPiece>& pieces, platform::File& oldArchive, WriteTally* tally = nullptr);

}  // namespace brv
