/*
 * Wraps the platform layer's path and file calls in free functions, where each read or write opens
 * a file object of its own, so no handle or position carries over from one call to the next.
 */
#include "xpac/system_files.h"

#include "platform/file.h"
#include "xpac/xpac_error.h"

namespace brv {

std::size_t PathFolderLength(std::string_view path) { return platform::FolderPartLength(path); }

bool PathExists(const std::string& path) { return platform::PathExists(path); }

bool IsFolder(const std::string& path) { return platform::IsExistingDirectory(path); }

std::string FullPath(const std::string& path) { return platform::FullPath(path); }

std::optional<FileStamp> StampOfFile(const std::string& path)
{
    try {
        return platform::StampOf(path);
    } catch (const XpacError&) {
        // An XpacError becomes an empty stamp; an exception of another type still reaches the
        // caller.
        return std::nullopt;
    }
}

std::size_t ReadFileAt(const std::string& path, std::uint64_t offset, void* buffer, std::size_t size)
{
    platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
    return file.ReadAt(offset, buffer, size);
}

std::string ReadWholeFile(const std::string& path)
{
    platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t got = file.Read(buffer, sizeof buffer);
        text.append(buffer, got);
        // A short read is taken as the end of the file, so a file of exactly 65536 bytes needs a
        // second read, which gets 0.
        if (got < sizeof buffer)
            return text;
    }
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    platform::File file = platform::File::Create(path);
    if (file.Write(text.data(), text.size()) != text.size())
        throw file.WriteFailure();
}

void AppendToFile(const std::string& path, const std::string& text)
{
    platform::File out = platform::File::OpenForAppending(path);
    // The old end is noted before writing, so that a write that falls short can be cut back to it
    // before the throw.
    const std::uint64_t end = out.Position();
    if (out.Write(text.data(), text.size()) != text.size()) {
        out.Truncate(end);
        throw out.WriteFailure();
    }
}

}  // namespace brv
