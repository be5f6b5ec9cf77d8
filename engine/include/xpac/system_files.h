#pragma once

// Files and paths of the system the program runs on, for the programs built
// on the engine: through the engine's file layer, so a failure reads as every
// other file's ("Cannot open file ..." and the like).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "xpac/file_stamp.h"

namespace brv {

// The length of the folder part of a path of this system: up to and including
// its last separator ('\' or ':' on Windows, where the second byte of a
// double-byte character separates nothing; '/' elsewhere). 0 when it has none.
std::size_t PathFolderLength(std::string_view path);
// True when something, file or folder, has this path.
bool PathExists(const std::string& path);
// True when path names an existing folder.
bool IsFolder(const std::string& path);
// The absolute form of path, as shown in messages.
std::string FullPath(const std::string& path);
// The size and time of the last change of the file at path (links
// followed); nothing when no file can be looked at there.
std::optional<FileStamp> StampOfFile(const std::string& path);

// The whole file, read shared with other readers.
std::string ReadWholeFile(const std::string& path);
// Up to size bytes of the file from offset, read shared with other readers;
// fewer where it ends.
std::size_t ReadFileAt(const std::string& path, std::uint64_t offset, void* buffer, std::size_t size);
// Creates path (emptying an existing file) holding text. Throws
// "Stream write error" when the disk takes less.
void WriteWholeFile(const std::string& path, const std::string& text);
// Adds text at the end of path, creating it when missing. A write that falls
// short is cut back, so the file is as it was, and throws "Stream write error".
void AppendToFile(const std::string& path, const std::string& text);

}  // namespace brv
