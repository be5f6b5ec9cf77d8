#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "platform/file_common.h"

namespace brv::platform {

const bool kRenamesOverOpenFiles = false;
const char kPathSeparator = '\\';

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// An offset in the OVERLAPPED of a handle opened for plain I/O makes one call
// read or write there, instead of a seek and the call.
OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

void File::Close() noexcept
{
    if (handle_ != kNoHandle)
        ::CloseHandle(Handle(handle_));
    handle_ = kNoHandle;
}

File File::OpenForReading(const std::string& path, Sharing sharing)
{
    const DWORD share = sharing == Sharing::OthersMayRead           ? FILE_SHARE_READ
                        : sharing == Sharing::OthersMayReadAndWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                                    : 0;
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        detail::ThrowFileError("Cannot open file", path, static_cast<int>(::GetLastError()));
    return File(FromHandle(handle));
}

namespace {

// A file for reading and writing, shared with nobody; what names the failure.
HANDLE OpenExclusively(const std::string& path, DWORD disposition, const char* what)
{
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        detail::ThrowFileError(what, path, static_cast<int>(::GetLastError()));
    return handle;
}

}  // namespace

// A file held open here is shared with nobody, so the system refuses to
// empty it: inUse needs no check of its own.
File File::Create(const std::string& path, const File* /*inUse*/)
{
    return File(FromHandle(OpenExclusively(path, CREATE_ALWAYS, "Cannot create file")));
}

File File::CreateNew(const std::string& path)
{
    return File(FromHandle(OpenExclusively(path, CREATE_NEW, "Cannot create file")));
}

File File::OpenForAppending(const std::string& path)
{
    const HANDLE handle = OpenExclusively(path, OPEN_ALWAYS, "Cannot open file");
    File file(FromHandle(handle));
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(handle, zero, nullptr, FILE_END))
        detail::ThrowFileError("Cannot open file", path, static_cast<int>(::GetLastError()));
    return file;
}

File File::OpenForUpdating(const std::string& path)
{
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        detail::ThrowFileError("Cannot open file", path, static_cast<int>(::GetLastError()));
    return File(FromHandle(handle));
}

File::NewFileResult File::TryCreateNew(const std::string& path, File& file)
{
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        file = File(FromHandle(handle));
        return NewFileResult::Created;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileResult::AlreadyThere
                                                                       : NewFileResult::Failed;
}

std::size_t File::Read(void* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(Handle(handle_), static_cast<char*>(buffer) + done, piece, &got, nullptr)) {
            // A pipe whose writer has closed it ends here, as a file ends.
            if (::GetLastError() == ERROR_BROKEN_PIPE)
                break;
            throw XpacError(kStreamReadError);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::size_t File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        OVERLAPPED where = At(offset + done);
        DWORD got = 0;
        if (!::ReadFile(Handle(handle_), static_cast<char*>(buffer) + done, piece, &got, &where)) {
            // Reading from an offset at or past the end reports the end as an error.
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            throw XpacError(kStreamReadError);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::size_t File::Write(const void* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD put = 0;
        const BOOL wrote = ::WriteFile(Handle(handle_), static_cast<const char*>(data) + done, piece, &put, nullptr);
        if (!wrote || put == 0) {
            writeError_ = wrote ? 0 : static_cast<int>(::GetLastError());
            break;
        }
        done += put;
    }
    return done;
}

std::size_t File::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        OVERLAPPED where = At(offset + done);
        DWORD put = 0;
        const BOOL wrote = ::WriteFile(Handle(handle_), static_cast<const char*>(data) + done, piece, &put, &where);
        if (!wrote || put == 0) {
            writeError_ = wrote ? 0 : static_cast<int>(::GetLastError());
            break;
        }
        done += put;
    }
    return done;
}

void File::Seek(std::uint64_t position)
{
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!::SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN))
        throw XpacError(kStreamReadError);
}

void File::Truncate(std::uint64_t size)
{
    Seek(size);
    if (!::SetEndOfFile(Handle(handle_)))
        throw detail::WriteFailure(static_cast<int>(::GetLastError()));
}

std::uint64_t File::Position() const
{
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(Handle(handle_), zero, &position, FILE_CURRENT))
        throw XpacError(kStreamReadError);
    return static_cast<std::uint64_t>(position.QuadPart);
}

std::uint64_t File::Size() const
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Handle(handle_), &size))
        throw XpacError(kStreamReadError);
    return static_cast<std::uint64_t>(size.QuadPart);
}

FileStamp File::Status() const
{
    FILETIME written{};
    if (!::GetFileTime(Handle(handle_), nullptr, nullptr, &written))
        throw XpacError(kStreamReadError);
    const std::uint64_t modified = (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    return {Size(), static_cast<std::int64_t>(modified)};
}

std::uint64_t File::CopyRangeTo(File& target, std::uint64_t offset, std::uint64_t size)
{
    // Windows has no in-kernel copy between open handles; large pieces keep
    // the number of system calls low.
    static constexpr std::size_t kBufferSize = 1 << 20;
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBufferSize)));
    // Positioned reads, so another reader of this handle (the table, read
    // ahead on another thread) never moves the copy; they move the position,
    // which goes back afterwards for a caller that reads straight through.
    // (A read that fails ends the caller's work on this file, so that way out
    // keeps no position.)
    const std::uint64_t position = Position();
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kBufferSize));
        const std::size_t got = ReadAt(offset + done, buffer.data(), piece);
        const std::size_t put = target.Write(buffer.data(), got);
        done += put;
        if (got != piece || put != got)
            break;
    }
    Seek(position);
    return done;
}

bool File::CloneTo(File& /*target*/) { return false; }

namespace {

// The lock covers one byte far past any end a file reaches: Windows' locks
// keep other handles from reading and writing the bytes they cover, and the
// data must stay readable and writable through every handle of this process.
OVERLAPPED LockedByte()
{
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFE;
    where.OffsetHigh = 0x7FFFFFFF;
    return where;
}

DWORD LockFlags(File::LockKind kind) { return kind == File::LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0; }

}  // namespace

bool File::TryLock(LockKind kind)
{
    OVERLAPPED where = LockedByte();
    if (::LockFileEx(Handle(handle_), LockFlags(kind) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return false;
    throw XpacError(kStreamReadError);
}

void File::Lock(LockKind kind)
{
    OVERLAPPED where = LockedByte();
    if (!::LockFileEx(Handle(handle_), LockFlags(kind), 0, 1, 0, &where))
        throw XpacError(kStreamReadError);
}

FileIdentity File::Identity() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Handle(handle_), &info))
        throw XpacError(kStreamReadError);
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

void File::Unlock() noexcept
{
    OVERLAPPED where = LockedByte();
    if (IsOpen())
        ::UnlockFileEx(Handle(handle_), 0, 1, 0, &where);
}

// A file held open here is shared with no deleter, so no rename replaces it
// under its name while it is open.
bool File::IsFileAt(const std::string& path) const { return PathExists(path); }

// The new file takes the default security of its folder, as files Windows
// programs save do; a read-only attribute would refuse the rename anyway.
void File::TakeModeAndOwnerOf(const std::string& /*path*/) {}

void File::FlushToDisk()
{
    if (!::FlushFileBuffers(Handle(handle_)))
        throw detail::WriteFailure(static_cast<int>(::GetLastError()));
}

bool IsExistingDirectory(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeDirectory(const std::string& path) { return ::CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool PathExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

// A reparse point leads elsewhere unless its tag says otherwise: a file kept
// in the cloud is a reparse point too, and stays where it is. Wine gives the
// links it shows no tag at all.
bool LeadsElsewhere(const std::string& path)
{
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    ::FindClose(search);
    return found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0);
}

}  // namespace

PathKind KindAt(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return LeadsElsewhere(path) ? PathKind::Link : PathKind::Other;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return PathKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Directory : PathKind::File;
}

// MAX_PATH counts the ending zero; a folder keeps room for a file name of
// eight and three characters below it (CreateDirectoryA says so).
bool FitsInPath(std::string_view path, std::size_t folderLength)
{
    constexpr std::size_t kMaxFolderPath = MAX_PATH - 12;
    return path.size() < MAX_PATH && (folderLength == 0 || folderLength - 1 < kMaxFolderPath);
}

XpacError LinkInTheWay(const std::string& path)
{
    return detail::FileError("Cannot create file", path, ERROR_CANT_RESOLVE_FILENAME);
}

std::string LastErrorText() { return SystemErrorText(static_cast<int>(::GetLastError())); }

bool IsSharingViolation(int code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

FileStamp StampOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        detail::ThrowFileError("Cannot open file", path, static_cast<int>(::GetLastError()));
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        detail::ThrowFileError("Cannot open file", path, ERROR_ACCESS_DENIED);
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    const std::uint64_t modified = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                   data.ftLastWriteTime.dwLowDateTime;
    return {size, static_cast<std::int64_t>(modified)};
}

namespace {

// Closes a search handle when the listing ends, however it ends.
struct FindCloser {
    void operator()(HANDLE handle) const { ::FindClose(handle); }
};

DirectoryEntry EntryOf(const WIN32_FIND_DATAA& found)
{
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {found.cFileName, EntryKind::Directory, 0};
    // The ANSI listing puts '?', which no file name may hold, for each
    // character the code page cannot show: such a file cannot be opened by
    // this name.
    if (std::string_view(found.cFileName).find('?') != std::string_view::npos)
        return {found.cFileName, EntryKind::Other, 0};
    const std::uint64_t size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    return {found.cFileName, EntryKind::File, size};
}

}  // namespace

std::vector<DirectoryEntry> ListDirectory(const std::string& path)
{
    std::string pattern = path;
    // A folder whose name ends in a double-byte character with a '\\' byte
    // ends in no separator.
    if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/') ||
        FolderPartLength(pattern) != pattern.size())
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found{};
    const HANDLE first = ::FindFirstFileA(pattern.c_str(), &found);
    if (first == INVALID_HANDLE_VALUE)
        detail::ThrowFileError("Cannot open folder", path, static_cast<int>(::GetLastError()));
    const std::unique_ptr<void, FindCloser> search(first);
    std::vector<DirectoryEntry> entries;
    do {
        const std::string_view name = found.cFileName;
        if (name != "." && name != "..")
            entries.push_back(EntryOf(found));
    } while (::FindNextFileA(first, &found));
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES)
        detail::ThrowFileError("Cannot open folder", path, static_cast<int>(error));
    return entries;
}

namespace {

// True when another program holds the file at path open without letting it
// be deleted, which also keeps a rename from replacing it.
bool IsHeldOpen(const std::string& path)
{
    const HANDLE file = ::CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(file);
    return false;
}

}  // namespace

void RenameFile(const std::string& from, const std::string& to, bool replaceExisting)
{
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExA(from.c_str(), to.c_str(), flags))
        return;
    DWORD error = ::GetLastError();
    // A file another program holds open refuses to be replaced with "Access
    // denied", which reads as a matter of rights; the user is told what an
    // open of that file would say instead.
    if (error == ERROR_ACCESS_DENIED && replaceExisting && IsHeldOpen(to))
        error = ERROR_SHARING_VIOLATION;
    detail::ThrowFileError("Cannot create file", to, static_cast<int>(error));
}

// Wine's and Windows' ANSI calls have no symbolic links of their own to follow.
std::string ResolveLinks(const std::string& path) { return path; }

bool RemoveFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

// RenameFile's MOVEFILE_WRITE_THROUGH returns only once the new name is on the disk.
void FlushFolder(const std::string& /*path*/) {}
bool RemoveEmptyFolder(const std::string& path) { return ::RemoveDirectoryA(path.c_str()) != 0; }

std::string FullPath(const std::string& path)
{
    const DWORD needed = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::string full(needed, '\0');
    const DWORD length = ::GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    return full;
}

std::string ProgramFolder()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, FolderPartLength(path));
}

bool IsLeadByte(unsigned char byte) { return ::IsDBCSLeadByteEx(CP_ACP, byte) != 0; }

std::size_t FolderPartLength(std::string_view path) { return FolderLengthWith(path, "\\:"); }

// "C:", "\" and nothing: drive roots are never tested or created.
bool IsRootPath(std::string_view path) { return path.size() < 3; }

std::string NativeEntryPath(std::string_view name) { return std::string(name); }

namespace {

// '\\', '/' and ':' are never asked about here: the caller splits on the
// first two and refuses the third in any name.
bool IsForbiddenInFileNames(unsigned char byte)
{
    // Compared in place: a search of the set per byte is a call per byte of every name.
    switch (byte) {
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return byte < 0x20;
    }
}

// A '|' (7C) can be the second byte of a double-byte character, which
// Windows takes like any other character.
bool HoldsForbiddenCharacter(std::string_view component)
{
    for (std::size_t i = 0; i < component.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(component[i]);
        // Lead bytes lie above 0x80; the test is a call, and most bytes are ASCII.
        if (byte >= 0x80 && IsLeadByte(byte))
            ++i;
        else if (IsForbiddenInFileNames(byte))
            return true;
    }
    return false;
}

}  // namespace

bool IsReservedComponent(std::string_view component)
{
    if (component.empty())
        return false;
    // The system refuses the name outright ("Invalid name").
    if (HoldsForbiddenCharacter(component))
        return true;
    // Windows drops trailing dots and spaces, so "a." would land on "a".
    if (component.back() == '.' || component.back() == ' ')
        return true;
    // A device name stays a device with any extension and trailing spaces.
    std::string_view stemView = component.substr(0, component.find('.'));
    while (!stemView.empty() && stemView.back() == ' ')
        stemView.remove_suffix(1);
    // No device name is longer (CONOUT$; COM and a superscript digit of two
    // bytes in UTF-8): most parts of most names end here, uncopied.
    if (stemView.size() > 7)
        return false;
    std::string stem(stemView);
    // ASCII letters only, as toupper in the C locale, without a call per byte.
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end())
        return true;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT"))
        return false;
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
        return true;
    // The superscript digits one to three count as digits here too; which
    // bytes spell them depends on the ANSI code page.
    wchar_t wide[8] = {};
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, stem.data(), static_cast<int>(stem.size()), wide, static_cast<int>(std::size(wide)));
    return length == 4 && (wide[3] == L'\u00B9' || wide[3] == L'\u00B2' || wide[3] == L'\u00B3');
}

std::string SystemErrorText(int code)
{
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return "System error " + std::to_string(code);
    std::string message(text, length);
    ::LocalFree(text);
    return detail::TrimSystemText(message);
}

}  // namespace brv::platform
