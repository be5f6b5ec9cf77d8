#include "archive/archive_writer.h"

#include <algorithm>

#include "xpac/xpac_error.h"

namespace brv {

namespace {

void WriteAll(platform::File& target, const char* bytes, std::size_t size)
{
    if (target.Write(bytes, size) != size)
        throw XpacError(kStreamWriteError);
}

void WriteZeros(platform::File& target, std::uint64_t count)
{
    static constexpr char kZeros[kMaxDataAlignment] = {};
    while (count != 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeros));
        WriteAll(target, kZeros, piece);
        count -= piece;
    }
}

[[noreturn]] void ThrowFileChanged(const std::string& path)
{
    throw XpacError("Cannot pack \"" + platform::FullPath(path) + "\": the file changed while it was packed");
}

void CopyFileData(const PackedEntry& entry, platform::File& target)
{
    platform::File source = platform::File::OpenForReading(entry.sourcePath, platform::Sharing::OthersMayRead);
    // The table already holds the size seen when the tree was listed.
    if (source.Size() != entry.dataSize)
        ThrowFileChanged(entry.sourcePath);
    if (entry.dataSize != 0 && source.CopyRangeTo(target, 0, entry.dataSize) != entry.dataSize) {
        if (source.Size() != entry.dataSize)
            ThrowFileChanged(entry.sourcePath);
        throw XpacError(kStreamWriteError);
    }
}

void CopyOldRange(platform::File& oldArchive, const DataPiece& piece, platform::File& target)
{
    if (oldArchive.CopyRangeTo(target, piece.oldOffset, piece.size) != piece.size)
        throw XpacError(oldArchive.Size() < piece.oldOffset + piece.size ? kStreamReadError : kStreamWriteError);
}

}  // namespace

void WriteArchive(platform::File& target, const std::string& headerAndTable, const std::vector<DataPiece>& pieces,
                  platform::File* oldArchive)
{
    WriteAll(target, headerAndTable.data(), headerAndTable.size());
    std::uint64_t position = headerAndTable.size();
    for (const DataPiece& piece : pieces) {
        if (piece.size == 0)
            continue;
        WriteZeros(target, piece.offset - position);
        if (piece.file != nullptr)
            CopyFileData(*piece.file, target);
        else
            CopyOldRange(*oldArchive, piece, target);
        position = piece.offset + piece.size;
    }
}

}  // namespace brv
