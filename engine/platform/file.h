#pragma once

// The engine's only door to the operating system: files, folders, paths and the
// ANSI code page. file_win32.cpp and file_posix.cpp implement it; nothing above
// this header knows which one is linked. Private to the engine (and to the
// tests that reach below it): the programs built on the engine use its public
// headers only.

#ifndef XPAC_ENGINE_INTERNALS
#error "engine/platform is private to the engine: use the engine's public headers"
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xpac/file_stamp.h"
#include "xpac/xpac_error.h"

namespace brv::platform {

// The separator of native paths: '\' on Windows, '/' elsewhere.
extern const char kPathSeparator;

// True where RenameFile replaces a file that this process still holds open
// (POSIX); Windows refuses to, so a handle of the old file is closed first.
extern const bool kRenamesOverOpenFiles;

// How other programs may use a file while we hold it open.
enum class Sharing {
    OthersMayRead,  // others may read, nobody may write
    // Others may read, and this project's writers may open the file to reach
    // its lock: how every reader of an archive opens it, so that readers and
    // writers meet at the lock rather than at a sharing violation.
    OthersMayReadAndWrite,
    Exclusive,  // every other open fails
};

// What tells one file from another whatever its names: two paths (hard links)
// of one file give the same identity, a file written over a name another.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};


// An open file; closed when the object goes. Failures throw XpacError with the
// exact text to show.
class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Opens an existing file read-only. Throws "Cannot open file "<full path>". <reason>".
    static File OpenForReading(const std::string& path, Sharing sharing);
    // Creates or empties a file for reading and writing, shared with nobody.
    // Throws "Cannot create file "<full path>". <reason>". inUse is a file this
    // process holds open that path must not empty: Windows' share modes refuse
    // it anyway; elsewhere the call fails with the system's "busy" reason. A
    // file that did not exist yet costs one system call either way. With
    // inUse given (a file the unpacking writes), a symbolic link at path is
    // never followed where the system can refuse one at the open (POSIX: the
    // system's "too many levels of symbolic links"); the caller looks for
    // links first (KindAt), this closes the gap for one made meanwhile.
    static File Create(const std::string& path, const File* inUse = nullptr);
    // Creates a file that must not exist yet, for reading and writing, shared
    // with nobody. Throws "Cannot create file "<full path>". <reason>".
    static File CreateNew(const std::string& path);
    // Opens a file for reading and writing without emptying it, creating it
    // when missing, shared with nobody; the position is at its end. Throws
    // "Cannot open file "<full path>". <reason>".
    static File OpenForAppending(const std::string& path);
    // Opens an existing file for reading and writing without emptying it or
    // moving its bytes, for changes made where the file stands. Others may
    // still open it (on Windows: to read and to write), so that a second
    // writer reaches the lock (TryLock) and can be told what holds it; a
    // program that opened it without sharing it gives the system's text.
    // Throws "Cannot open file "<full path>". <reason>".
    static File OpenForUpdating(const std::string& path);
    // CreateNew that tells how it went instead of throwing, in one system
    // call: file is open only for Created; AlreadyThere when anything
    // (a file, a folder, a link) stands at path; Failed for any other reason.
    enum class NewFileResult { Created, AlreadyThere, Failed };
    static NewFileResult TryCreateNew(const std::string& path, File& file);

    bool IsOpen() const { return handle_ != kNoHandle; }
    void Close() noexcept;

    // Reads up to size bytes; fewer only at the end of the file (for a pipe:
    // once its writer has closed it). An I/O error throws "Stream read error".
    std::size_t Read(void* buffer, std::size_t size);
    // Reads up to size bytes from offset, as Read does, without a seek of its
    // own. Where the position stands afterwards is not defined (Windows moves
    // it, POSIX does not): a caller that reads this way keeps its own offsets.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);
    // Writes up to size bytes and returns how many the system took; fewer means
    // the device is full or failed (ThrowWriteError tells which).
    std::size_t Write(const void* data, std::size_t size);
    // Writes up to size bytes at offset, without a seek of its own (where the
    // position stands afterwards is not defined, as for ReadAt). Returns how
    // many the system took; fewer means the device is full or failed.
    std::size_t WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Cuts the file to size bytes. Throws "Stream write error".
    void Truncate(std::uint64_t size);
    // "Stream write error" for the last write, or copy into this file, that
    // fell short, with the system's reason for it (a full disk) where the
    // system gave one: the failure to throw.
    XpacError WriteFailure() const;

    // Seek moves to a position counted from the start of the file; Position and
    // Size answer where the file stands and how long it is. When the system
    // cannot do or tell that, each throws "Stream read error": never a 0 that
    // would pass a broken file off as an empty one.
    void Seek(std::uint64_t position);
    std::uint64_t Position() const;
    std::uint64_t Size() const;
    // The size and time of the last change of this very file, as StatusOf
    // tells them of a path, even after another file took its name. Throws
    // "Stream read error" when the system cannot tell.
    FileStamp Status() const;

    // Copies size bytes starting at offset of this file to the current position
    // of target, by the fastest means the system has, and leaves this file's
    // position where it was. Returns the bytes copied; fewer means the target
    // is full or this file ended before the range did.
    std::uint64_t CopyRangeTo(File& target, std::uint64_t offset, std::uint64_t size);

    // Makes target, a new empty file, a copy of this whole file that shares
    // its blocks on the disk (a clone), where the file system can; target's
    // position stays at 0. False, with target untouched, where it cannot
    // (other file systems, other volumes, Windows): the caller copies.
    bool CloneTo(File& target);

    // An advisory lock on the whole file, held until the file is closed, among
    // the programs that ask for one: shared locks together, an exclusive one
    // alone. It does not stop reads or writes of programs that never ask.
    // A Windows build running under Wine and a POSIX build meet at the same
    // lock: Wine keeps LockFileEx's locks as record locks on the bytes they
    // cover, which the POSIX side takes besides its own.
    // TryLock returns false at once when another handle holds a lock that
    // conflicts; Lock waits until none does. Both throw "Stream read error"
    // when the system cannot lock this file at all.
    enum class LockKind { Shared, Exclusive };
    bool TryLock(LockKind kind);
    void Lock(LockKind kind);
    // Lets go of the lock this handle holds, the file staying open, so a
    // reader that keeps the file can let writers in. Nothing when it holds none.
    void Unlock() noexcept;

    // This file's identity. Throws "Stream read error" when the system cannot tell it.
    FileIdentity Identity() const;

    // True when path names this very file (not a copy, nor a file renamed
    // over the name since this one was opened). False when path is gone.
    bool IsFileAt(const std::string& path) const;

    // Gives this file the permission bits of the file at path, and its owner
    // and group where the system lets this process (as "sed -i" does), so a
    // new file renamed over it keeps what the user had. Nothing where the
    // system has no such bits (Windows) or path is gone. Throws "Cannot
    // create file "<full path of path>". <reason>" when the bits cannot be set.
    void TakeModeAndOwnerOf(const std::string& path);

    // Waits until everything written to this file is on the disk itself, not
    // only in the system's cache, so a power loss after the call keeps it.
    // Throws "Stream write error" when the system cannot.
    void FlushToDisk();

private:
    static constexpr std::intptr_t kNoHandle = -1;
    explicit File(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = kNoHandle;
    // The system's code for the last write that fell short; 0 for none.
    int writeError_ = 0;
};

// True when path names an existing folder.
bool IsExistingDirectory(const std::string& path);
// Creates one folder whose parent exists. False when that fails.
bool MakeDirectory(const std::string& path);

// True when something (a file, a folder, anything) stands at path.
bool PathExists(const std::string& path);

// True when the system takes path, a file's, and its folder part,
// folderLength bytes long with its separator, as they stand. Lengths count
// bytes: on Windows the ANSI calls take paths shorter than MAX_PATH (260)
// characters, and folders shorter than MAX_PATH - 12 (248); elsewhere a path
// must be shorter than PATH_MAX (4096).
bool FitsInPath(std::string_view path, std::size_t folderLength);

// "Cannot create file "<full path>". <reason>" for a file that is not
// created because a link stands on its way, with the system's own text for
// that (POSIX: ELOOP; Windows: ERROR_CANT_RESOLVE_FILENAME).
XpacError LinkInTheWay(const std::string& path);

enum class EntryKind { File, Directory, Other };

struct DirectoryEntry {
    std::string name;
    EntryKind kind;
    std::uint64_t size;  // of a file; 0 for anything else
};

// The stamp of the file at path (links followed). Throws "Cannot open file
// "<full path>". <reason>" when nothing is there or it is a folder.
FileStamp StampOf(const std::string& path);

// What stands at path itself, a link not followed (the folders above it are
// followed as usual). Link: a symbolic link; on Windows a reparse point that
// leads elsewhere (a symbolic link, a junction, a mount point: Wine shows a
// link to a folder as one, and a link to a file as that file). Other: a
// device, a pipe, and on Windows a reparse point that keeps a file's own data
// elsewhere (a file kept in the cloud).
enum class PathKind { Missing, File, Directory, Link, Other };
PathKind KindAt(const std::string& path);

// The entries of one folder, without "." and "..", in no particular order.
// Links are followed: a link counts as what it points to, a dangling link
// as Other. Throws "Cannot open folder "<full path>". <reason>".
std::vector<DirectoryEntry> ListDirectory(const std::string& path);

// Gives the file at from the name to, in the same folder or elsewhere on the
// same volume, in one step: to names either the old file or the new one,
// never half of either. Without replaceExisting a file already at to stays
// and the call fails. Throws "Cannot create file "<full path of to>". <reason>".
void RenameFile(const std::string& from, const std::string& to, bool replaceExisting);
// The path that path leads to once every symbolic link in it is followed,
// so a file written beside it and renamed lands where the link points and the
// link stays. path itself where nothing is there yet or the system has no
// links to follow.
std::string ResolveLinks(const std::string& path);
// Deletes a file; false when that fails (LastErrorText tells why).
bool RemoveFile(const std::string& path);
// Makes the names in a folder, such as one RenameFile just gave, survive a
// power loss. Where the rename itself goes through to the disk (Windows) it
// does nothing. Throws "Stream write error" when the system cannot.
void FlushFolder(const std::string& path);
// Deletes an empty folder; false when that fails.
bool RemoveEmptyFolder(const std::string& path);

// The absolute form of path, as shown in messages.
std::string FullPath(const std::string& path);
// The folder of the running program file, with a trailing separator.
std::string ProgramFolder();

// True when byte is the first byte of a double-byte character in the
// system's ANSI code page (never on systems without one).
bool IsLeadByte(unsigned char byte);

// The length of the folder part of text: up to and including its last byte
// of separators, where the second byte of a double-byte character separates
// nothing. 0 when the text holds none. The one scan behind every folder part.
std::size_t FolderLengthWith(std::string_view text, std::string_view separators);
// The length of the folder part of a native path: up to and including its
// last separator ('\' or ':' on Windows, lead bytes respected; '/' elsewhere).
// 0 when the path holds none.
std::size_t FolderPartLength(std::string_view path);
// True for a folder path that is never tested or created: nothing, or too
// short to be more than a drive ("C:") or the root.
bool IsRootPath(std::string_view path);

// An archive-side entry name ('\' separated) as a native relative path.
std::string NativeEntryPath(std::string_view name);
// True when a path component is a name the system treats specially, so a file
// of that name would not land where it says (device names, trailing dots), or
// one it cannot hold at all (on Windows: < > " | ? * or a control character).
bool IsReservedComponent(std::string_view component);

// True when code is the system's "another program holds this file open in
// a way that keeps us out" (a sharing or lock violation on Windows; never
// elsewhere).
bool IsSharingViolation(int code);

// The system's text for an error code, with trailing blanks, line ends and
// full stops cut off. The code is the system's own kind: an errno value on
// POSIX systems, a GetLastError() value on Windows. Windows answers a code it
// has no text for with "System error <code>".
std::string SystemErrorText(int code);
// SystemErrorText of the failure of the last system call that failed on this thread.
std::string LastErrorText();

}  // namespace brv::platform
