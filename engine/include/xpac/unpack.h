#pragma once

// Unpacking one XPAC archive into a folder tree named after it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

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

// The folder an archive unpacks into, with a trailing separator: the archive's
// folder and its file name up to the file name's first '.', without the blanks
// and dots that end it. A file name with no '.', or with nothing left before
// it, gives its whole file name (blanks and dots at its end dropped) followed
// by "_unpacked".
std::string OutputRoot(const std::string& archivePath);


}  // namespace brv
