#pragma once

// What the parts of the mod packages share: fingerprints, the manifest's
// text, and a package opened with its manifest checked.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>

#include "xpac/archive_reader.h"
#include "xpac/file_stamp.h"
#include "xpac/mod_package.h"

namespace brv {

// XXH3-128 of size bytes of source from offset; nothing when the source
// ends first.
std::optional<Fingerprint> FingerprintOf(XpacSource& source, std::uint64_t offset, std::uint64_t size);
Fingerprint FingerprintOfBytes(const std::string& bytes);

// The hash under which a package keeps the base data of an entry.
std::uint32_t BaseDataHash(std::uint32_t hash);
std::uint32_t ManifestHash();

std::string EncodeManifest(const ModManifest& manifest);

// Bytes as JSON text and back: each byte the code point of its number, so
// every ANSI name comes back as it was. Nothing for text with a code point
// past 255.
std::string LatinText(const std::string& bytes);
std::optional<std::string> BytesOfLatinText(const std::string& text);

// The first record of each hash, as a game reads it.
std::unordered_map<std::uint32_t, XpacEntry> FirstRecords(const ArchiveTable& table);

class ModPackage {
public:
    // Opens the package and checks its manifest against its data (see
    // ReadModManifest).
    explicit ModPackage(const std::string& path);

    const std::string& Path() const { return path_; }
    // The file as it was opened: what the package's data is read under.
    const FileStamp& Stamp() const { return stamp_; }
    const ModManifest& Manifest() const { return manifest_; }
    // The record of the entry's data, or of its base data.
    const XpacEntry& DataRecord(std::uint32_t hash) const { return records_.at(hash); }
    std::optional<XpacEntry> BaseRecord(std::uint32_t hash) const;
    ArchiveReader& Reader() { return *reader_; }

private:
    std::string path_;
    FileStamp stamp_;
    std::unique_ptr<ArchiveReader> reader_;
    ModManifest manifest_;
    std::unordered_map<std::uint32_t, XpacEntry> records_;
};

// Writes size bytes of source from offset to a new file at path. Throws
// "Stream read error" where the source ends first.
void CopyToFile(XpacSource& source, std::uint64_t offset, std::uint64_t size, const std::string& path);
// All of a small entry's bytes (text to merge), or nothing past maxSize.
std::optional<std::string> ReadSmall(XpacSource& source, const XpacEntry& entry, std::uint64_t maxSize);

}  // namespace brv
