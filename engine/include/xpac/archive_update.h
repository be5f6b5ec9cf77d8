#pragma once

// Putting changed and new files into an existing archive while everything
// else stays as it was: table order, byte order, reserved words and the bytes
// of every untouched entry.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xpac/file_stamp.h"
#include "xpac/left_overs.h"
#include "xpac/write_watch.h"

namespace brv {

// The file's stamp now. Throws "Cannot open file "<path>". <reason>" when no
// file is there.
FileStamp StampOf(const std::string& path);

// One file chosen by itself, with the name it is stored under.
struct UpdateFile {
    // Only these bytes of the file go in: its data lies inside another file
    // (an entry of a mod package).
    struct Part {
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
    };

    UpdateFile(std::string path, std::string storedAs, std::optional<FileStamp> stamp = std::nullopt,
               std::optional<Part> only = std::nullopt)
        : sourcePath(std::move(path)), name(std::move(storedAs)), chosen(stamp), part(only)
    {
    }

    std::string sourcePath;
    // Archive-side, '\' between folders; matched by its StoredHash, so a
    // fallback name __Unknown\XXXXXXXX stands for the entry XXXXXXXX.
    std::string name;
    // When given, the file must still be so when the update reads it.
    std::optional<FileStamp> chosen;
    std::optional<Part> part;
};

struct UpdateOptions {
    // Folders whose files go in, each matched by its stored hash (StoredHash
    // of its path under the folder).
    std::vector<std::string> sources;
    // Files that go in under names of their own, after those of the sources.
    std::vector<UpdateFile> files;
    // Entries to drop, each NAME|HASH as HashOfNameOrHash reads it.
    std::vector<std::string> removals;
    // Where the new archive goes; the archive itself when empty.
    std::string outputPath;
    // Replace a file already at outputPath; without it that file stays and
    // the update fails.
    bool replaceExisting = false;
    // Write the change into a whole copy renamed over the archive, as -o
    // does, instead of where the archive stands: for readers outside this
    // project that may hold the archive open.
    bool throughCopy = false;
    // How long to wait for another writer of the archive to finish.
    double waitSeconds = 0;
    // Told of what runs that did not finish left beside the archive.
    LeftOverReport onLeftOver;
    // The writing's progress; its stop ends a run with outputPath or
    // throughCopy before the new archive takes the name.
    WriteWatch watch;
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
// (sorted by name among themselves). The table is rewritten where it stands;
// new data, and the data of entries a longer table would cover, go after the
// old end at the archive's data alignment; every other byte stays where it
// was, and the old bytes of replaced and removed entries stay unreferenced.
// By default the archive is changed where it stands under a rollback journal
// (so the time taken follows the change, not the archive); with outputPath
// or throughCopy a whole copy is changed and renamed over its target once it
// is on the disk. The run holds the archive's lock throughout and first
// rolls back, or removes, what runs that did not finish left. Nothing when
// the archive is no archive. Throws XpacError: "<archivePath>: another
// program is writing this archive" once waitSeconds have passed, "<archivePath>:
// no entry "<name>"" for a removal the archive lacks, "Cannot update ...: the
// data of entry XXXXXXXX runs past the end of the archive; the archive is
// damaged" for a kept entry cut short, the folder errors of packing, two
// files of one hash, and a file both given and removed. A chosen file that is
// gone or no longer as its stamp says fails the run before anything is
// written: "Cannot open file ..." or "Cannot update "<archivePath>":
// "<file>" changed after it was chosen".
std::optional<UpdateSummary> UpdateArchive(const std::string& archivePath, const UpdateOptions& options);

}  // namespace brv
