/*
 * Puts an archive's bytes in place. DataPlacer gives out the offsets; WriteArchive and
 * WriteOverArchive then pass the pieces to WritePieces, which fills the gap before each with zeros
 * and copies its bytes from a source file, another archive or the target itself. When a copy
 * between files comes up short, the size of the file read from decides whether that file or the
 * target gets the blame. A WriteTally, where given, is asked before a piece and told after it.
 */
#include "archive/archive_writer.h"

#include <algorithm>

#include "xpac/xpac_error.h"

namespace brv {

namespace {

void WriteAll(platform::File& target, const char* bytes, std::size_t size)
{
    if (target.Write(bytes, size) != size)
        throw target.WriteFailure();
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
    const std::uint64_t from = entry.partAt.value_or(0);
    // A part of a larger file needs only its own range: with partAt 100 and dataSize 50, a file of
    // 150 bytes or more passes. A file packed whole must have exactly the listed size.
    const auto sizeAsSeen = [&] {
        return entry.partAt ? source.Size() >= from + entry.dataSize : source.Size() == entry.dataSize;
    };
    if (!sizeAsSeen())
        ThrowFileChanged(entry.sourcePath);
    if (entry.dataSize != 0 && source.CopyRangeTo(target, from, entry.dataSize) != entry.dataSize) {
        // A short copy has two possible causes. If the source has shrunk since the first check, it
        // changed; otherwise the target took too few bytes.
        if (!sizeAsSeen())
            ThrowFileChanged(entry.sourcePath);
        throw target.WriteFailure();
    }
}

void CopyOldRange(platform::File& oldArchive, const DataPiece& piece, platform::File& target)
{
    if (oldArchive.CopyRangeTo(target, piece.oldOffset, piece.size) == piece.size)
        return;
    if (oldArchive.Size() < piece.oldOffset + piece.size)
        throw XpacError(kStreamReadError);
    throw target.WriteFailure();
}

// Within one file, through positioned calls: the reads of one handle must not
// move where its writes go.
void CopyWithinFile(platform::File& file, const DataPiece& piece)
{
    static constexpr std::size_t kPiece = 1 << 20;
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(piece.size, kPiece)));
    // Runs front to back, reading each chunk whole before writing it, so a piece may move to a
    // lower offset even where its new range overlaps its old one.
    for (std::uint64_t done = 0; done < piece.size;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size - done, kPiece));
        if (file.ReadAt(piece.oldOffset + done, buffer.data(), size) != size)
            throw XpacError(kStreamReadError);
        if (file.WriteAt(piece.offset + done, buffer.data(), size) != size)
            throw file.WriteFailure();
        done += size;
    }
    // The positioned calls are not relied on to leave the file position at the piece's end, where
    // the next zeros and sequential writes must start.
    file.Seek(piece.offset + piece.size);
}

void WritePieces(platform::File& target, std::uint64_t position, const std::vector<DataPiece>& pieces,
                 platform::File* oldArchive, WriteTally* tally)
{
    for (const DataPiece& piece : pieces) {
        if (piece.size == 0)
            continue;
        if (tally != nullptr)
            tally->Check();
        // Offsets are unsigned, so a piece that starts before position would wrap to a huge count
        // of zeros; this is why pieces must come in order.
        WriteZeros(target, piece.offset - position);
        if (piece.file != nullptr)
            CopyFileData(*piece.file, target);
        else if (oldArchive == &target)
            CopyWithinFile(target, piece);
        else
            CopyOldRange(*oldArchive, piece, target);
        position = piece.offset + piece.size;
        // Only piece bytes are counted, not the zeros between, which matches the sum DataBytes
        // gives as the whole.
        if (tally != nullptr)
            tally->Wrote(piece.size);
    }
}

}  // namespace

void WriteTally::Check() const
{
    if (stoppable_ && watch_.stop.stop_requested())
        throw Stopped{};
}

void WriteTally::Wrote(std::uint64_t bytes)
{
    done_ += bytes;
    if (watch_.progress)
        watch_.progress(done_, whole_);
}

std::uint64_t DataBytes(const std::vector<DataPiece>& pieces)
{
    std::uint64_t bytes = 0;
    for (const DataPiece& piece : pieces)
        bytes += piece.size;
    return bytes;
}

std::uint32_t DataPlacer::Place(std::uint32_t size, bool aligned)
{
    // From position 10 at alignment 16, a piece of 5 bytes goes to offset 16 and leaves the
    // position at 21. Unaligned, it goes to 10 and leaves 15.
    std::uint64_t offset = aligned ? AlignUp(position_, alignment_) : position_;
    // An empty record needs no room: once the data fills all that offsets
    // reach, it stands at the last offset there is.
    if (size == 0 && offset >= kMaxDataEnd && position_ <= kMaxDataEnd)
        offset = kMaxDataEnd - 1;
    if (!FitsOffsets(offset, size))
        throw XpacError(tooFar_);
    // The maximum matters for an empty record set back to kMaxDataEnd - 1, which must not pull the
    // position back.
    position_ = std::max(position_, offset + size);
    return static_cast<std::uint32_t>(offset);
}

void WriteArchive(platform::File& target, const std::string& headerAndTable, const std::vector<DataPiece>& pieces,
                  platform::File* oldArchive, WriteTally* tally)
{
    WriteAll(target, headerAndTable.data(), headerAndTable.size());
    WritePieces(target, headerAndTable.size(), pieces, oldArchive, tally);
}

void WriteOverArchive(platform::File& target, std::uint64_t dataFrom, const std::string& headerAndTable,
                      const std::vector<DataPiece>& pieces, platform::File& oldArchive, WriteTally* tally)
{
    target.Seek(dataFrom);
    WritePieces(target, dataFrom, pieces, &oldArchive, tally);
    // Written last: should a piece fail or a stop be thrown, the bytes before dataFrom are still
    // the old ones.
    if (target.WriteAt(0, headerAndTable.data(), headerAndTable.size()) != headerAndTable.size())
        throw target.WriteFailure();
}

}  // namespace brv
