// What the two platform files would otherwise both spell out: the ownership
// of a File's handle and the scan for a folder part.

#include "platform/file_common.h"

#include <algorithm>

namespace brv::platform {

File::File(File&& other) noexcept : handle_(other.handle_), writeError_(other.writeError_)
{
    other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        writeError_ = other.writeError_;
        other.handle_ = kNoHandle;
    }
    return *this;
}

File::~File() { Close(); }

XpacError File::WriteFailure() const { return detail::WriteFailure(writeError_); }

std::size_t FolderLengthWith(std::string_view text, std::string_view separators)
{
    std::size_t folderEnd = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // Lead bytes lie above 0x80; the test is a call, and most bytes are ASCII.
        if (byte >= 0x80 && IsLeadByte(byte)) {
            ++i;
            continue;
        }
        // Compared in place: a search of the separators per byte (std::find
        // on bytes is a memchr) would be a call per byte of every name.
        for (const char separator : separators)
            if (static_cast<char>(byte) == separator)
                folderEnd = i + 1;
    }
    return folderEnd;
}

}  // namespace brv::platform
