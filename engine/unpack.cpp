#include "unpack.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "hash_text.h"
#include "platform/file.h"
#include "xpac_error.h"
#include "xpac_format.h"

namespace brv {

namespace {

// Data that runs past the end of the archive is copied in pieces of this size,
// and only whole pieces reach the file: users' tools know the partial file
// such an archive leaves, so it must stay exactly that.
constexpr std::uint32_t kCopyPieceSize = 61440;

constexpr std::string_view kNoDotSuffix = "_unpacked";

bool IsNameSeparator(char c) { return c == '\\' || c == '/'; }

// A component that climbs out of the folder, or one the system would not take
// as the plain name it reads as.
bool IsUnsafeComponent(std::string_view component)
{
    return component == ".." || platform::IsReservedComponent(component);
}

// The whole pieces of a range that could be read before the end of the file.
std::uint64_t WholePiecesBefore(std::uint64_t fileSize, std::uint64_t offset, std::uint64_t size)
{
    const std::uint64_t available = fileSize > offset ? fileSize - offset : 0;
    return std::min(size, available / kCopyPieceSize * kCopyPieceSize);
}

// Windows drops blanks and dots from the end of a folder's name: a folder made
// as "my mod " is "my mod", and every path below the first spelling misses it.
std::string_view WithoutTrailingBlanksAndDots(std::string_view name)
{
    const std::size_t last = name.find_last_not_of(" .");
    return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

std::string WithTrailingSeparator(std::string path)
{
    if (path.empty() || path.back() != platform::kPathSeparator)
        path += platform::kPathSeparator;
    return path;
}

// WrittenName, telling the caller about a name it refuses.
std::string WritableName(const NameBase& base, std::uint32_t hash, UnpackEvents& events)
{
    std::string name = base.ResolveName(hash);
    if (IsSafeEntryName(name))
        return name;
    events.NameRefused(name, hash);
    return FallbackName(hash);
}

void WriteEntry(const std::string& root, const std::string& name, platform::File& archive, const XpacEntry& entry)
{
    const std::string folder = root + platform::NativeEntryPath(std::string_view(name).substr(0, EntryFolderLength(name)));
    // Not looked at: a folder that cannot be made shows as a file that cannot be created.
    EnsureDirectoryPath(folder);
    WriteStreamRange(root + platform::NativeEntryPath(name), archive, entry.dataOffset, entry.dataSize);
}

}  // namespace

std::string OutputRoot(const std::string& archivePath)
{
    const std::size_t folderLength = platform::FolderPartLength(archivePath);
    const std::string_view fileName = std::string_view(archivePath).substr(folderLength);
    // A dot in a folder name never cuts: the archive's own folder may hold other files.
    const std::size_t dot = fileName.find('.');
    const std::string_view cutName = WithoutTrailingBlanksAndDots(fileName.substr(0, dot));
    std::string root = archivePath.substr(0, folderLength);
    // The same folder name on every system, so an archive unpacks alike everywhere.
    if (dot == std::string_view::npos || cutName.empty())
        root.append(WithoutTrailingBlanksAndDots(fileName)).append(kNoDotSuffix);
    else
        root.append(cutName);
    return root + platform::kPathSeparator;
}

bool IsSafeEntryName(const std::string& name)
{
    // '/' separates on both systems here, so a name cannot climb out by either
    // separator; ':' would name a drive, a device or a data stream.
    if (name.empty() || IsNameSeparator(name.front()) || name.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const auto end = std::find_if(name.begin() + static_cast<std::ptrdiff_t>(start), name.end(), IsNameSeparator);
        const std::size_t stop = static_cast<std::size_t>(end - name.begin());
        if (IsUnsafeComponent(std::string_view(name).substr(start, stop - start)))
            return false;
        if (end == name.end())
            return true;
        start = stop + 1;
    }
}

std::string WrittenName(const NameBase& base, std::uint32_t hash)
{
    std::string name = base.ResolveName(hash);
    return IsSafeEntryName(name) ? name : FallbackName(hash);
}

std::size_t EntryFolderLength(std::string_view name)
{
    std::size_t folderEnd = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        if (platform::IsLeadByte(byte)) {
            ++i;
            continue;
        }
        if (byte == '\\' || byte == ':')
            folderEnd = i + 1;
    }
    return folderEnd;
}

bool EnsureDirectoryPath(const std::string& path)
{
    // Up to the first folder that exists, then the missing ones from the top
    // down, as a recursion over the parents would go; but in one string cut
    // shorter level by level, so a name of a hundred thousand folders costs
    // neither a stack frame nor a copy of itself per level.
    std::string folder = path;
    std::vector<std::size_t> missing;
    for (;;) {
        if (!folder.empty() && folder.back() == platform::kPathSeparator)
            folder.pop_back();
        if (platform::IsRootPath(folder) || platform::IsExistingDirectory(folder))
            break;
        const std::size_t parentLength = platform::FolderPartLength(folder);
        if (parentLength == folder.size())
            break;
        missing.push_back(folder.size());
        folder.resize(parentLength);
    }
    // Every level is a prefix of path, each missing one longer than the last.
    for (auto length = missing.rbegin(); length != missing.rend(); ++length) {
        folder.append(path, folder.size(), *length - folder.size());
        if (!platform::MakeDirectory(folder))
            return false;
    }
    return true;
}

void WriteStreamRange(const std::string& filePath, platform::File& archive, std::uint32_t offset,
                      std::uint32_t size)
{
    // An entry named like the archive, unpacked into the archive's own folder,
    // must not empty the archive it is read from.
    platform::File output = platform::File::Create(filePath, &archive);
    if (size == 0)
        return;
    const std::uint64_t archiveSize = archive.Size();
    const std::uint64_t end = std::uint64_t{offset} + size;
    const std::uint64_t toCopy = end <= archiveSize ? size : WholePiecesBefore(archiveSize, offset, size);
    if (toCopy != 0 && archive.CopyRangeTo(output, offset, toCopy) != toCopy) {
        // A short copy is the output's fault, unless the archive itself shrank
        // under the copy (another program cut it).
        throw XpacError(archive.Size() < offset + toCopy ? kStreamReadError : kStreamWriteError);
    }
    if (toCopy != size)
        throw XpacError(kStreamReadError);
}

UnpackResult UnpackArchive(const std::string& archivePath, const NameBase& base, UnpackEvents& events,
                           const UnpackOptions& options)
{
    platform::File archive = platform::File::OpenForReading(archivePath, platform::Sharing::Exclusive);
    const auto header = ReadXpacHeader(archive);
    if (!header)
        return UnpackResult::InvalidSignature;

    // Full paths, so a short relative path is never taken for a drive root.
    const std::string root = options.outputRoot.empty()
                                 ? OutputRoot(platform::FullPath(archivePath))
                                 : WithTrailingSeparator(platform::FullPath(options.outputRoot));
    const std::int32_t count = header->entryCount;
    // Unsigned, so the step after an entry count of INT32_MAX cannot overflow.
    const std::uint32_t last = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    for (std::uint32_t index = 1; index <= last; ++index) {
        events.EntryStarted(index, count);
        const XpacEntry entry = ReadXpacEntry(archive, header->byteOrder);
        const std::string name = WritableName(base, entry.nameHash, events);
        if (options.filter && !options.filter(name, entry.nameHash))
            continue;
        events.EntryResolved(name, entry.dataOffset, entry.dataSize);
        WriteEntry(root, name, archive, entry);
        events.EntryWritten();
    }
    events.UnpackFinished();
    return UnpackResult::Unpacked;
}

}  // namespace brv
