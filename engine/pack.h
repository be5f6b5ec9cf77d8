#pragma once

// Writing an XPAC archive from a folder tree: the way modders put changed
// files back into the form the game reads.

#include <cstdint>
#include <string>
#include <vector>

#include "xpac_format.h"

namespace brv {

struct PackOptions {
    XpacByteOrder byteOrder = XpacByteOrder::BigEndian;
    // Replace a file already at the archive path; without it that file
    // stays and the packing fails.
    bool replaceExisting = false;
};

struct PackedEntry {
    // Archive-side: the path under the folder, '\' between its folders.
    std::string name;
    // Where the file is read from.
    std::string sourcePath;
    std::uint32_t nameHash;
    std::uint32_t dataOffset;
    std::uint32_t dataSize;
};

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

}  // namespace brv
