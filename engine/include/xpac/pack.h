#pragma once

// Writing an XPAC archive from a folder tree: the way modders put changed
// files back into the form the game reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xpac/left_overs.h"
#include "xpac/write_watch.h"
#include "xpac/xpac_format.h"

namespace brv {

struct PackOptions {
    XpacByteOrder byteOrder = XpacByteOrder::BigEndian;
    // Replace a file already at the archive path; without it that file
    // stays and the packing fails.
    bool replaceExisting = false;
    // How long to wait for another writer of an existing archive at the
    // path to finish; the run holds that archive's lock until its rename.
    double waitSeconds = 0;
    // Told of the temporary files runs that did not finish left beside it.
    LeftOverReport onLeftOver;
    // The writing's progress, and a stop that leaves the archive as it was.
    WriteWatch watch;
};

struct PackedEntry {
    // Archive-side: the path under the folder, '\' between its folders.
    std::string name;
    // Where the file is read from.
    std::string sourcePath;
    // StoredHash of the name: a file at __Unknown\XXXXXXXX, where unpacking
    // puts an entry no list names, goes back under the hash XXXXXXXX.
    std::uint32_t nameHash;
    std::uint32_t dataOffset;
    std::uint32_t dataSize;
    // Where its bytes start when they are a part of a larger file (an entry
    // of a mod package), dataSize long; else the file is the data, whole.
    std::optional<std::uint64_t> partAt;
};

// Every file under folder with its archive-side name and stored hash, sorted
// by name (bytes compared), offsets not yet given. Files at skipPaths (full
// paths) and the temporary files of archives being written under those names
// are left out. Throws XpacError for a name that cannot be stored as it
// stands, for anything that is neither a file nor a folder, and for a file
// larger than 32-bit sizes reach.
std::vector<PackedEntry> CollectFolderFiles(const std::string& folder, const std::vector<std::string>& skipPaths);

// Throws "<name> and <name> share the hash XXXXXXXX; an archive can hold only
// one of them" for the first two entries that share a hash (their source
// paths when both names are the same, as from two folders).
void RefuseSharedHashes(const std::vector<PackedEntry>& entries);

// Every file under folder with its archive-side name, sorted by name (bytes
// compared), laid out as the archive stores them: the table after the
// header, the data after the table in table order. The file at skipPath (the
// archive itself, when it lies inside the folder) is left out. Throws
// XpacError for a name that cannot be stored as it stands (one that would
// not unpack to the same path, or that a names list cannot hold), for
// anything that is neither a file nor a folder, for two names that share a
// hash, and for files past what 32-bit offsets and sizes reach.
std::vector<PackedEntry> CollectPackEntries(const std::string& folder, const std::string& skipPath = {});

// Writes the archive at archivePath from the files under folder and returns
// its entries. The archive is written to a new file beside archivePath and
// takes that name only once it is complete, so no half archive ever stands
// under it; on failure the new file is deleted and the old one, if any,
// is untouched.
std::vector<PackedEntry> PackFolder(const std::string& folder, const std::string& archivePath,
                                    const PackOptions& options = {});

struct PackLikeResult {
    // The packed files, in the order of their first record in the table.
    std::vector<PackedEntry> entries;
    // The hashes of the model's entries that no file matched, in table
    // order, each once: they are not in the new archive.
    std::vector<std::uint32_t> leftOut;
    // The hashes whose records in the model held data other than their
    // file's (each had data of its own) and now hold the file's, in table
    // order, each once; told only when the model's path is given.
    std::vector<std::uint32_t> otherData;
    // What of the model's layout the new archive does not keep, one text
    // each (see LayoutNotKept).
    std::vector<std::string> notKept;
};

// What packing in the form of model compacts away, each as a text such as
// "120 bytes in gaps between entries' data": bytes in gaps that its data
// alignment does not explain, entries whose data overlapped or shared
// another's bytes (other than records of one hash sharing one range, which
// stay shared), entries whose data lay inside the header or table, and bytes
// after the last entry's data. Empty for an archive laid out as packing
// lays one out.
std::vector<std::string> LayoutNotKept(const ArchiveTable& model);

// Rewrites the archive in its own layout, as packing its unchanged unpacking
// in its form lays one out (PackFolderLike): its byte order, header and table
// as they are, the data after the table in table order at its alignment,
// every record with its own data (records that shared one range share one
// copy). Returns what that compacted away (LayoutNotKept); an archive with
// nothing to compact is left untouched. The new archive is written beside,
// flushed and renamed over it; the run holds the archive's lock and first
// rolls back, or removes, what runs that did not finish left. Nothing when
// the archive is no archive. Throws "Stream read error" for an entry whose
// data runs past the end of the archive (the archive stays as it was), and
// the lock's and file errors of update.
std::optional<std::vector<std::string>> CompactArchive(const std::string& archivePath,
                                                       const PackOptions& options = {});

// PackFolder in the form of another archive (model): its byte order
// (options.byteOrder is not used), its header's reserved words, its table
// order for every entry a file matches by hash, with that entry's reserved
// word, and its data alignment (DataAlignment), padded with zero bytes.
// Files the model lacks follow, sorted by name. Entries of the model that
// share a hash all get that file's data; those that shared one range of data
// share one copy. The data goes in table order; an empty entry takes the
// position the data has reached, aligned where the model's was. So the
// unchanged unpacking of an archive laid out that way packs to the same bytes.
PackLikeResult PackFolderLike(const std::string& folder, const std::string& archivePath, const ArchiveTable& model,
                              const PackOptions& options = {}, const std::string& modelPath = {});

}  // namespace brv
