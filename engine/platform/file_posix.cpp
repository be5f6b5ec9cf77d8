#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/file_common.h"

namespace brv::platform {

const bool kRenamesOverOpenFiles = true;
const char kPathSeparator = '/';

namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Reads until size bytes are in or the file ends: readSome(done) asks the
// system for what is still missing after done bytes.
template <typename ReadSome>
std::size_t ReadUntilFullOrEnd(std::size_t size, ReadSome readSome)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = readSome(done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw XpacError(kStreamReadError);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

void File::Close() noexcept
{
    if (handle_ != kNoHandle)
        ::close(Fd(handle_));
    handle_ = kNoHandle;
}

namespace {

// Opens a file that is there: a folder is refused, and with regularOnly
// anything but a plain file. Throws "Cannot open file "<full path>". <reason>".
int OpenExisting(const std::string& path, int flags, bool regularOnly)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        detail::ThrowFileError("Cannot open file", path, errno);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (regularOnly && !S_ISREG(info.st_mode))
        error = EINVAL;
    if (error != 0) {
        ::close(fd);
        detail::ThrowFileError("Cannot open file", path, error);
    }
    return fd;
}

}  // namespace

// POSIX has no share modes: the sharing asked for is what Windows enforces.
// Any kind of file reads (a pipe, a device); only a folder is refused.
File File::OpenForReading(const std::string& path, Sharing /*sharing*/)
{
    return File(OpenExisting(path, O_RDONLY, false));
}

File File::Create(const std::string& path, const File* inUse)
{
    if (inUse == nullptr) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            detail::ThrowFileError("Cannot create file", path, errno);
        return File(fd);
    }
    // A file made by this very call cannot be the file in use: most outputs
    // are new and cost this one call.
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made >= 0)
        return File(made);
    if (errno != EEXIST)
        detail::ThrowFileError("Cannot create file", path, errno);
    // Opened without emptying, so a name that leads (by any path or hard
    // link) to the file in use is found before it loses a byte; never through
    // a symbolic link, which could lead out of the unpacking's folder.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        detail::ThrowFileError("Cannot create file", path, errno);
    File file(fd);
    struct stat found {};
    if (::fstat(fd, &found) != 0)
        detail::ThrowFileError("Cannot create file", path, errno);
    if (found.st_size == 0)
        return file;
    struct stat held {};
    if (::fstat(Fd(inUse->handle_), &held) == 0 && held.st_dev == found.st_dev && held.st_ino == found.st_ino)
        detail::ThrowFileError("Cannot create file", path, EBUSY);
    if (::ftruncate(fd, 0) != 0)
        detail::ThrowFileError("Cannot create file", path, errno);
    return file;
}

File File::CreateNew(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        detail::ThrowFileError("Cannot create file", path, errno);
    return File(fd);
}

File File::OpenForAppending(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        detail::ThrowFileError("Cannot open file", path, errno);
    File file(fd);
    if (::lseek(fd, 0, SEEK_END) < 0)
        detail::ThrowFileError("Cannot open file", path, errno);
    return file;
}

File File::OpenForUpdating(const std::string& path)
{
    return File(OpenExisting(path, O_RDWR, true));
}

File::NewFileResult File::TryCreateNew(const std::string& path, File& file)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        file = File(fd);
        return NewFileResult::Created;
    }
    return errno == EEXIST ? NewFileResult::AlreadyThere : NewFileResult::Failed;
}

std::size_t File::Read(void* buffer, std::size_t size)
{
    return ReadUntilFullOrEnd(size, [&](std::size_t done) {
        return ::read(Fd(handle_), static_cast<char*>(buffer) + done, size - done);
    });
}

std::size_t File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size)
{
    return ReadUntilFullOrEnd(size, [&](std::size_t done) {
        return ::pread(Fd(handle_), static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    });
}

std::size_t File::Write(const void* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(Fd(handle_), static_cast<const char*>(data) + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            writeError_ = put < 0 ? errno : 0;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return done;
}

std::size_t File::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(Fd(handle_), static_cast<const char*>(data) + done, size - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            writeError_ = put < 0 ? errno : 0;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return done;
}

void File::Seek(std::uint64_t position)
{
    if (::lseek(Fd(handle_), static_cast<off_t>(position), SEEK_SET) < 0)
        throw XpacError(kStreamReadError);
}

void File::Truncate(std::uint64_t size)
{
    if (::ftruncate(Fd(handle_), static_cast<off_t>(size)) != 0)
        throw detail::WriteFailure(errno);
}

std::uint64_t File::Position() const
{
    const off_t position = ::lseek(Fd(handle_), 0, SEEK_CUR);
    if (position < 0)
        throw XpacError(kStreamReadError);
    return static_cast<std::uint64_t>(position);
}

std::uint64_t File::Size() const
{
    struct stat info {};
    if (::fstat(Fd(handle_), &info) != 0)
        throw XpacError(kStreamReadError);
    return static_cast<std::uint64_t>(info.st_size);
}

namespace {

FileStamp StatusFrom(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_size),
            std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace

FileStamp File::Status() const
{
    struct stat info {};
    if (::fstat(Fd(handle_), &info) != 0)
        throw XpacError(kStreamReadError);
    return StatusFrom(info);
}

namespace {

// Copies through a buffer with positioned reads, so the source's position
// stays. Stops at the first short read or write.
std::uint64_t CopyThroughBuffer(int source, File& target, std::uint64_t offset, std::uint64_t size,
                                char* buffer, std::size_t bufferSize)
{
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, bufferSize));
        const ssize_t got = ::pread(source, buffer, piece, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw XpacError(kStreamReadError);
        const std::size_t put = target.Write(buffer, static_cast<std::size_t>(got));
        done += put;
        if (static_cast<std::size_t>(got) != piece || put != static_cast<std::size_t>(got))
            break;
    }
    return done;
}

}  // namespace

std::uint64_t File::CopyRangeTo(File& target, std::uint64_t offset, std::uint64_t size)
{
    // A small range costs fewer system calls and less kernel work through a
    // buffer on the stack than through an in-kernel copy.
    static constexpr std::size_t kSmallRange = 64 * 1024;
    if (size <= kSmallRange) {
        char buffer[kSmallRange];
        return CopyThroughBuffer(Fd(handle_), target, offset, size, buffer, sizeof buffer);
    }
    // copy_file_range moves the bytes inside the kernel and, given an offset,
    // leaves the position alone; fall back to a buffer where the file systems
    // do not support it.
    off_t from = static_cast<off_t>(offset);
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1u << 30));
        const ssize_t copied = ::copy_file_range(Fd(handle_), &from, Fd(target.handle_), nullptr, piece, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) && done == 0)
            break;
        if (copied <= 0) {
            target.writeError_ = copied < 0 ? errno : 0;
            return done;
        }
        done += static_cast<std::uint64_t>(copied);
    }
    if (done == size)
        return done;
    static constexpr std::size_t kBufferSize = 1 << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    return done + CopyThroughBuffer(Fd(handle_), target, offset + done, size - done, buffer.get(), kBufferSize);
}

bool File::CloneTo(File& target) { return ::ioctl(Fd(target.handle_), FICLONE, Fd(handle_)) == 0; }

namespace {

bool ChangeOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group) == 0; }

// flock, not fcntl, among this system's own programs: fcntl's classic locks
// belong to the process and go with the first close of any handle of the
// file, which another part of the program may do without knowing.
int FlockOperation(File::LockKind kind) { return kind == File::LockKind::Shared ? LOCK_SH : LOCK_EX; }

// Wine keeps the locks of LockFileEx as fcntl record locks on the bytes they
// cover, and flock locks never meet those: the lock of a Windows build
// running under Wine is the one byte file_win32.cpp locks, and so is the one
// taken here besides. An open file description's record lock (F_OFD_SETLK)
// meets classic record locks and, like flock, belongs to its handle alone.
constexpr off_t kWindowsLockedByte = 0x7FFFFFFFFFFFFFFE;

struct flock WindowsLockRange(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kWindowsLockedByte;
    range.l_len = 1;
    return range;
}

enum class RangeLock { Taken, Held, Unsupported };

// The record lock on the Windows byte. A handle opened only for reading
// cannot take a write lock: it takes a read lock instead, as Wine does,
// which keeps every writer out. A file system without record locks has
// none for Wine either: flock alone keeps the writers apart there.
RangeLock LockWindowsByte(int fd, File::LockKind kind, bool wait)
{
    short type = kind == File::LockKind::Shared ? F_RDLCK : F_WRLCK;
    for (;;) {
        struct flock range = WindowsLockRange(type);
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0)
            return RangeLock::Taken;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return RangeLock::Held;
        if (errno == EBADF && type == F_WRLCK) {
            type = F_RDLCK;
            continue;
        }
        if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP)
            return RangeLock::Unsupported;
        throw XpacError(kStreamReadError);
    }
}

void UnlockWindowsByte(int fd)
{
    struct flock range = WindowsLockRange(F_UNLCK);
    ::fcntl(fd, F_OFD_SETLK, &range);
}

}  // namespace

bool File::TryLock(LockKind kind)
{
    while (::flock(Fd(handle_), FlockOperation(kind) | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            throw XpacError(kStreamReadError);
    }
    if (LockWindowsByte(Fd(handle_), kind, false) == RangeLock::Held) {
        ::flock(Fd(handle_), LOCK_UN);
        return false;
    }
    return true;
}

void File::Lock(LockKind kind)
{
    while (::flock(Fd(handle_), FlockOperation(kind)) != 0)
        if (errno != EINTR)
            throw XpacError(kStreamReadError);
    LockWindowsByte(Fd(handle_), kind, true);
}

FileIdentity File::Identity() const
{
    struct stat held {};
    if (::fstat(Fd(handle_), &held) != 0)
        throw XpacError(kStreamReadError);
    return {static_cast<std::uint64_t>(held.st_dev), static_cast<std::uint64_t>(held.st_ino)};
}

void File::Unlock() noexcept
{
    if (!IsOpen())
        return;
    UnlockWindowsByte(Fd(handle_));
    ::flock(Fd(handle_), LOCK_UN);
}

bool File::IsFileAt(const std::string& path) const
{
    struct stat held {};
    struct stat named {};
    return ::fstat(Fd(handle_), &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void File::TakeModeAndOwnerOf(const std::string& path)
{
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0)
        return;
    // Owner first: a change of owner may clear the set-id bits that the mode
    // then puts back. Only a privileged process gives a file away; a plain one
    // keeps at least a group it belongs to.
    if (!ChangeOwner(Fd(handle_), old.st_uid, old.st_gid))
        ChangeOwner(Fd(handle_), static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(Fd(handle_), old.st_mode & 07777) != 0)
        detail::ThrowFileError("Cannot create file", path, errno);
}

void File::FlushToDisk()
{
    if (::fsync(Fd(handle_)) != 0)
        throw detail::WriteFailure(errno);
}

bool IsExistingDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool PathExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

PathKind KindAt(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return PathKind::Missing;
    if (S_ISLNK(info.st_mode))
        return PathKind::Link;
    return S_ISREG(info.st_mode) ? PathKind::File : S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
}

// The system counts the whole path with its ending zero byte; a folder part
// is shorter than its file's path.
bool FitsInPath(std::string_view path, std::size_t /*folderLength*/) { return path.size() < PATH_MAX; }

XpacError LinkInTheWay(const std::string& path) { return detail::FileError("Cannot create file", path, ELOOP); }

std::string LastErrorText() { return SystemErrorText(errno); }

bool IsSharingViolation(int /*code*/) { return false; }

FileStamp StampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        detail::ThrowFileError("Cannot open file", path, errno);
    if (S_ISDIR(info.st_mode))
        detail::ThrowFileError("Cannot open file", path, EISDIR);
    return StatusFrom(info);
}

std::vector<DirectoryEntry> ListDirectory(const std::string& path)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder)
        detail::ThrowFileError("Cannot open folder", path, errno);
    std::vector<DirectoryEntry> entries;
    std::string child = path;
    if (child.empty() || child.back() != '/')
        child += '/';
    const std::size_t prefix = child.size();
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(folder.get());
        if (item == nullptr)
            break;
        const std::string_view name = item->d_name;
        if (name == "." || name == "..")
            continue;
        child.resize(prefix);
        child += name;
        struct stat info {};
        DirectoryEntry entry{std::string(name), EntryKind::Other, 0};
        if (::stat(child.c_str(), &info) == 0) {
            if (S_ISREG(info.st_mode))
                entry = {std::string(name), EntryKind::File, static_cast<std::uint64_t>(info.st_size)};
            else if (S_ISDIR(info.st_mode))
                entry.kind = EntryKind::Directory;
        }
        entries.push_back(std::move(entry));
    }
    if (errno != 0)
        detail::ThrowFileError("Cannot open folder", path, errno);
    return entries;
}

void RenameFile(const std::string& from, const std::string& to, bool replaceExisting)
{
    if (replaceExisting) {
        if (::rename(from.c_str(), to.c_str()) != 0)
            detail::ThrowFileError("Cannot create file", to, errno);
        return;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // File systems without the no-replace rename: a hard link fails just as
    // surely on an existing name, and is as much one step.
    if (errno != EINVAL && errno != ENOSYS)
        detail::ThrowFileError("Cannot create file", to, errno);
    if (::link(from.c_str(), to.c_str()) != 0)
        detail::ThrowFileError("Cannot create file", to, errno);
    ::unlink(from.c_str());
}

std::string ResolveLinks(const std::string& path)
{
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    return resolved ? std::string(resolved.get()) : path;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void FlushFolder(const std::string& path)
{
    // A rename lives in the folder's own data, which fsync of the file does
    // not write.
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw detail::WriteFailure(errno);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder and say so; there is nothing more to do.
    if (result != 0 && error != EINVAL && error != EROFS)
        throw detail::WriteFailure(error);
}
bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::string FullPath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    std::string full(cwd);
    if (full.back() != '/')
        full += '/';
    return full + path;
}

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return FullPath("");
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

bool IsLeadByte(unsigned char /*byte*/) { return false; }

std::size_t FolderPartLength(std::string_view path) { return FolderLengthWith(path, "/"); }

bool IsRootPath(std::string_view path) { return path.empty(); }

std::string NativeEntryPath(std::string_view name)
{
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

bool IsReservedComponent(std::string_view /*component*/) { return false; }

std::string SystemErrorText(int code) { return detail::TrimSystemText(std::strerror(code)); }

}  // namespace brv::platform
