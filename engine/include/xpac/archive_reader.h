#pragma once

// The one reader of archives for the tools that look at one without writing
// it (list, cat, diff, the explorer, name recovery): the file opened for
// other readers too, the readers' lock taken, the header read; then the
// table record by record or whole, and the entries' data.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "xpac/file_stamp.h"
#include "xpac/xpac_format.h"

namespace brv {

namespace platform {
class File;
}

// How long a reader waits for a writer of this project by default: an
// update in place is over in moments, and a script should not hang.
inline constexpr double kDefaultReaderWaitSeconds = 2;

struct ReadOptions {
    // How long to wait while a writer holds the archive's lock.
    double waitSeconds = kDefaultReaderWaitSeconds;
    // A stop asked while waiting throws Stopped.
    std::stop_token stop;
};

class ArchiveReader final : public XpacSource {
public:
    // Opens the archive read-only, for other readers too (and, on Windows,
    // for this project's writers to reach the lock), takes the readers' lock
    // and reads the header. Throws "Cannot open file ..." (ErrorKind::HeldOpen
    // while another program keeps it to itself past the wait), "<archivePath>:
    // another program is writing this archive" (ErrorKind::AnotherWriter) once
    // options.waitSeconds have passed, "<archivePath>: a run that did not
    // finish left this archive half-written; the next update of it rolls it
    // back", "Stream read error" for a count cut short, and Stopped.
    explicit ArchiveReader(const std::string& archivePath, const ReadOptions& options = {});
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader() override;

    const std::string& Path() const { return path_; }
    // False when the file is no archive; Next then gives nothing and
    // ReadTable nothing.
    bool IsArchive() const { return header_.has_value(); }

    // The records the table gives if it is whole: the declared count (none
    // for zero or less), or fewer where the file ends first.
    std::size_t ExpectedRecords();
    // The next record in table order, a block read at a time; nothing after
    // the last. Where a record is cut short by the end of the file, the
    // records before it come out first and then Next throws "Stream read
    // error", as the unpacking stops there.
    std::optional<XpacEntry> Next();

    // The header and every record (ReadXpacTable): to read (a cut table is
    // an error once the records before the cut are read) or to write an
    // archive like it (the whole table must be there). Throws as ReadXpacTable.
    std::optional<ArchiveTable> ReadTable(TableUse use = TableUse::Reading, std::size_t maxEntries = kMaxHeldEntries);

    // Calls use with each piece of the entry's data in order, 1 MiB at most
    // each. A range that runs past the end of the archive gives what is there
    // and throws "Stream read error".
    void ForEachPiece(const XpacEntry& entry, const std::function<void(const char*, std::size_t)>& use);
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override;
    std::uint64_t Size() override;
    // The size and time of the last change of the file read: taken while the
    // reader holds the lock, what this very table was read from. Throws
    // "Stream read error" when the system cannot tell.
    FileStamp Stamp() const;

private:
    std::string path_;
    std::unique_ptr<platform::File> file_;  // held by pointer: the platform layer is the engine's own
    std::optional<XpacHeader> header_;
    std::optional<XpacTableReader> records_;
    std::vector<char> piece_;
};

// True when both entries hold the same bytes. Data that runs past the end of
// its archive differs from data that does not.
bool SameEntryData(ArchiveReader& oldData, const XpacEntry& oldEntry, ArchiveReader& newData,
                   const XpacEntry& newEntry);

// The hashes of the archive whose records do not all hold the same bytes, in
// the order of their first record, each once: unpacking leaves the last
// record's data on disk, while a game's lookup reads the first's.
std::vector<std::uint32_t> HashesWithDataOfTheirOwn(XpacSource& archive, const ArchiveTable& table);

}  // namespace brv
