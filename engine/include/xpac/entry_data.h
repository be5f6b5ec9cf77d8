#pragma once

// The data of an archive's entries for tools that read it without unpacking
// it: written out piece by piece, or compared between two archives.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xpac/xpac_format.h"

namespace brv {

namespace platform {
class File;
}

// Also a source for the format's readers (ReadXpacHeader, XpacTableReader).
class ArchiveData final : public XpacSource {
public:
    // Opens the archive read-only, for others to read too. Throws "Cannot
    // open file ...".
    explicit ArchiveData(const std::string& archivePath);
    ArchiveData(const ArchiveData&) = delete;
    ArchiveData& operator=(const ArchiveData&) = delete;
    ~ArchiveData();

    // The header and the whole table, as ReadArchiveLayout reads them.
    std::optional<ArchiveTable> ReadLayout();
    // Calls use with each piece of the entry's data in order, 1 MiB at most
    // each. A range that runs past the end of the archive gives what is there
    // and throws "Stream read error".
    void ForEachPiece(const XpacEntry& entry, const std::function<void(const char*, std::size_t)>& use);
    // Reads up to size bytes at offset; fewer only where the file ends.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override;
    std::uint64_t Size() override;

private:
    std::string path_;
    std::unique_ptr<platform::File> file_;  // held by pointer: the platform layer is the engine's own
    std::vector<char> piece_;
};

// True when both entries hold the same bytes. Data that runs past the end of
// its archive differs from data that does not.
bool SameEntryData(ArchiveData& oldData, const XpacEntry& oldEntry, ArchiveData& newData, const XpacEntry& newEntry);

// The hashes of the archive at archivePath whose records do not all hold the
// same bytes, in the order of their first record, each once: unpacking leaves
// the last record's data on disk, while a game's lookup reads the first's.
std::vector<std::uint32_t> HashesWithDataOfTheirOwn(const std::string& archivePath, const ArchiveTable& table);

}  // namespace brv
