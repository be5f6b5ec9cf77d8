#pragma once

// Unpacking one XPAC archive into a folder tree named after it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "xpac/name_base.h"

namespace brv {

// What the unpacking tells its caller, in this order per entry:
// EntryStarted, EntryResolved, (folders and file written), EntryWritten;
// UnpackFinished after the last entry. After a failure the last notification
// is the failing entry's EntryResolved, and exactly the entries before it are
// written. Every notification comes on the thread that called UnpackArchive.
// The disk runs a little ahead of them: a later entry's folders and new file
// may already be made, and its data written, when an entry is told; after a
// failure what was made for the entries after the failing one is removed.
class UnpackEvents {
public:
    virtual ~UnpackEvents() = default;
    // index counts from 1; count is the header's entry count.
    virtual void EntryStarted(std::uint32_t index, std::int32_t count) = 0;
    // name is the name the entry is written under (the fallback name for a
    // name refused as unsafe).
    virtual void EntryResolved(const std::string& name, std::uint32_t dataOffset, std::uint32_t dataSize) = 0;
    virtual void EntryWritten() = 0;
    virtual void UnpackFinished() = 0;
    // A name from the list that is not used as a path: one that is not
    // writable (IsWritableName), one whose path under the output folder is
    // longer than the system takes, or one whose path meets a symbolic link
    // inside the output folder (any link below it, wherever it leads). The
    // entry goes under its fallback name instead. Given before EntryResolved.
    virtual void NameRefused(const std::string& /*name*/, std::uint32_t /*hash*/) {}
};

enum class UnpackResult { Unpacked, InvalidSignature };

// Which entries to write; all when empty. Takes the resolved name and the hash.
using EntryFilter = std::function<bool(const std::string& name, std::uint32_t hash)>;

struct UnpackOptions {
    // Where the entries go; the archive's OutputRoot when empty.
    std::string outputRoot;
    // An entry it leaves out is started and read, then passed over with no
    // further notification. Called on the calling thread in table order, as
    // each entry is read: ahead of that entry's notifications, and before its
    // folders and file are made. It is given the listed name, or the
    // fallback name for one that is not writable; a taken entry whose path
    // the output folder cannot take (see NameRefused) still goes, under its
    // fallback name.
    EntryFilter filter;
    // A folder part, its separator included (sfx\ for instance), that a
    // taken name starting with it leaves behind: sfx\boom.wav is written as
    // outputRoot + boom.wav. Names are matched byte for byte; another name keeps its
    // whole path. Notifications still give the whole name.
    std::string dropFolder;
    // Asked while the archive's lock is awaited (a writer at work), a stop
    // throws Stopped; the wait is bounded either way.
    std::stop_token stop;
};

// Unpacks the archive at archivePath, resolving names through base. Failures
// throw XpacError with the message to show; what was written stays.
UnpackResult UnpackArchive(const std::string& archivePath, const NameBase& base, UnpackEvents& events,
                           const UnpackOptions& options = {});

// A file on the disk that an unpacking would write over with other bytes
// than it holds: one the user may have changed since it was unpacked.
struct ChangedOutput {
    std::uint32_t record = 0;  // the entry's place in the table, from 0
    std::string path;          // the file's full path
};

// The entries an UnpackArchive with these options would write over a file
// already there that holds other bytes (another size, or other data), in
// table order; two records of one path are both given when both would
// change it. It follows the unpacking's names and paths (the filter called
// alike, once per record in table order; the drop folder; the fallback name
// of a name refused, or too long for the system), not a link in the way,
// which the unpacking refuses in its turn. A file that cannot be read to
// compare counts as changed. Only reads; throws what ArchiveReader throws
// for the archive (Stopped once options.stop asks), and nothing for a file
// that is no archive (nothing then is given).
std::vector<ChangedOutput> FindChangedOutputs(const std::string& archivePath, const NameBase& base,
                                              const UnpackOptions& options);

// The folder an archive unpacks into, with a trailing separator: the archive's
// folder and its file name up to the file name's first '.', without the blanks
// and dots that end it. A file name with no '.', or with nothing left before
// it, gives its whole file name (blanks and dots at its end dropped) followed
// by "_unpacked".
std::string OutputRoot(const std::string& archivePath);


}  // namespace brv
