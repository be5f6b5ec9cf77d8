#pragma once

// Putting changed and new files into an existing archive while everything
// else stays as it was: table order, byte order, reserved words and the bytes
// of every untouched entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brv {

struct UpdateOptions {
    // Folders whose files go in, each matched by its stored hash (StoredHash
    // of its path under the folder).
    std::vector<std::string> sources;
    // Entries to drop, each NAME|HASH as HashOfNameOrHash reads it.
    std::vector<std::string> removals;
    // Where the new archive goes; the archive itself when empty.
    std::string outputPath;
    // Replace a file already at outputPath; without it that file stays and
    // the update fails.
    bool replaceExisting = false;
};

// A hash whose records held data of their own, not one range or the same
// bytes: unpacking leaves the last record's data on disk, a game reads the
// first's.
struct SharedHashUpdate {
    std::uint32_t hash = 0;
    std::string name;          // the file's, under its folder
    std::uint64_t records = 0;  // of the hash
    // false: the file matched one of them, so it is the unchanged unpacking
    // and no record changed; true: it matched none, and all now hold its data.
    bool replaced = false;
};

struct UpdateSummary {
    std::uint64_t replaced = 0;   // files whose data replaced an entry's
    std::uint64_t added = 0;      // files the archive did not have
    std::uint64_t removed = 0;    // table records dropped
    std::uint64_t unchanged = 0;  // files equal to their entry's data: nothing to do
    std::uint64_t bytes = 0;      // data written for replaced and added files
    // The files whose hash has records with other data, in the order of the files.
    std::vector<SharedHashUpdate> sharedHashes;
};

// Writes the updated archive: a file whose hash the archive has replaces the
// data of every record of that hash, keeping their places in the table and
// their reserved words, unless it holds the data of one of them (then it is
// unchanged, whatever the others hold); a file it lacks gets a record at the end of the table
// (sorted by name among themselves). The bytes after the table are copied as
// they stand (by the fastest means the system has), moved only by the room a
// longer table needs, rounded up to the archive's data alignment; new data
// follows them at that alignment, and the old bytes of replaced and removed
// entries stay unreferenced. The new archive is written beside its target
// and renamed over it only once it is whole on the disk. Nothing when the
// archive is no archive. Throws XpacError: "<archivePath>: no entry
// "<name>"" for a removal the archive lacks, the folder errors of packing,
// two files of one hash, and a file both given and removed.
std::optional<UpdateSummary> UpdateArchive(const std::string& archivePath, const UpdateOptions& options);

}  // namespace brv
