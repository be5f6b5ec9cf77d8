#pragma once

// The one writer of archives, for pack, pack --like and update: the header
// and table, then each piece of data at its offset, zero bytes between.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "xpac/pack.h"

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

// Writes headerAndTable at target's position (the start of a new file), then
// the pieces, which must come in increasing offset order without overlap.
// oldArchive is where pieces without a file are read from. Throws "Cannot
// pack "<file>": the file changed while it was packed" for a file that is no
// longer the size it was listed with, "Stream read error" when the old
// archive no longer holds a range, "Stream write error" when target takes
// fewer bytes.
void WriteArchive(platform::File& target, const std::string& headerAndTable, const std::vector<DataPiece>& pieces,
                  platform::File* oldArchive = nullptr);

// Changes an archive where it stands: the pieces, which all lie at or past
// dataFrom, written from there (zero bytes between), then headerAndTable over
// the archive's start. target is the archive itself or a whole copy of it;
// oldArchive is where pieces without a file are read from, and may be target.
// Throws as WriteArchive does.
void WriteOverArchive(platform::File& target, std::uint64_t dataFrom, const std::string& headerAndTable,
                      const std::vector<DataPiece>& pieces, platform::File& oldArchive);

}  // namespace brv
