/*
 * Packs the files of a folder tree into an archive, laid out afresh or after a model archive. Both
 * ways open a WriterSession on the resolved target, walk the folder, refuse files that share a
 * name hash, give the data its offsets, and write table and data to a PendingArchive that the
 * session then puts in place of the target. The PackedEntry vector carries the state: the walk
 * fills in names, paths, hashes and sizes, and offsets follow once the number of files is known.
 * The data pieces of a plain pack point into that vector, so it must stay put until the archive is
 * written.
 */
#include "xpac/entry_name.h"
#include "xpac/pack.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "archive/archive_writer.h"
#include "archive/file_source.h"
#include "archive/like_layout.h"
#include "archive/pending_archive.h"
#include "archive/writer_session.h"
#include "platform/file.h"
#include "xpac/archive_reader.h"
#include "xpac/hash_text.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Builds the text without throwing, so that the layout code can be handed a finished message for a
// failure it may meet later.
std::string CannotPack(const std::string& path, const std::string& why)
{
    return "Cannot pack \"" + platform::FullPath(path) + "\": " + why;
}

[[noreturn]] void ThrowCannotPack(const std::string& path, const std::string& why)
{
    throw XpacError(CannotPack(path, why));
}

constexpr const char* kPastOffsets = "the files pass the 4 GiB that an archive's offsets reach";

// An empty folder gives the bare name, and a folder that already ends in a true separator gets no
// second one.
std::string ChildPath(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    // A folder whose name ends in a double-byte character with a '\\' byte
    // ends in no separator.
    if (!path.empty() && (path.back() != platform::kPathSeparator || platform::FolderPartLength(path) != path.size()))
        path += platform::kPathSeparator;
    return path + name;
}

// A component that would split differently, or that a names list could not
// hold on one line, would not come back under the same name. A '\\' that is
// the second byte of a double-byte character splits nothing: unpacking
// writes such names, so they must pack back.
bool IsStorableComponent(std::string_view component)
{
    const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    for (std::size_t i = 0; i < component.size(); ++i) {
        const char c = component[i];
        if (c == '\\' || isLineEnd(c))
            return false;
        // A lead byte takes the byte after it along, so a '\\' in second place is never tested. A
        // line end is not taken along: the next turn of the loop sees it and refuses the name. A
        // lead byte at the very end stands alone.
        if (platform::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < component.size() &&
            !isLineEnd(component[i + 1]))
            ++i;
    }
    return true;
}

// Holds references to both vectors, so they must outlive the walker. Entries are appended in the
// order of the directory listings; sorting is left to the caller.
class TreeWalker {
public:
    TreeWalker(std::vector<PackedEntry>& entries, const std::vector<std::string>& skipPaths)
        : entries_(entries), skipPaths_(skipPaths)
    {
    }

    // Carries two paths down the tree: the one on disk, and the name in the archive, which is
    // joined with '\\' whatever separator the platform uses. Folders get no entry of their own, so
    // an empty one leaves no trace in the archive.
    void Walk(const std::string& folder, const std::string& namePrefix)
    {
        for (const platform::DirectoryEntry& item : platform::ListDirectory(folder)) {
            const std::string path = ChildPath(folder, item.name);
            if (!IsStorableComponent(item.name))
                ThrowCannotPack(path, "its name cannot be stored in an archive");
            const std::string name = namePrefix + item.name;
            switch (item.kind) {
            case platform::EntryKind::Directory:
                Walk(path, name + '\\');
                break;
            case platform::EntryKind::File:
                if (!IsSkipped(path))
                    AddFile(path, name, item.size);
                break;
            case platform::EntryKind::Other:
                ThrowCannotPack(path, "not a file or folder");
            }
        }
    }

private:
    // The archive being written, when it lies in the tree, and the new file
    // beside it (or one a killed run left) are no files of the tree.
    bool IsSkipped(const std::string& path) const
    {
        // Paths are compared byte for byte, so the skip paths must be in the same full form as the
        // walked ones. For a skip path "out/a.pac", the file "out/.a.pac.0012ABCD.tmp" is skipped
        // too, but the same name in "out/sub" is packed, since the folder parts differ.
        const std::size_t folderLength = platform::FolderPartLength(path);
        for (const std::string& skip : skipPaths_) {
            if (path == skip)
                return true;
            const std::size_t skipFolderLength = platform::FolderPartLength(skip);
            if (folderLength == skipFolderLength && path.compare(0, folderLength, skip, 0, folderLength) == 0 &&
                IsPendingFileName(path.substr(folderLength), skip.substr(skipFolderLength)))
                return true;
        }
        return false;
    }

    void AddFile(const std::string& path, const std::string& name, std::uint64_t size)
    {
        if (!IsSafeEntryName(name))
            ThrowCannotPack(path, "its name cannot be stored in an archive");
        // Must come before the cast to 32 bits below: a size of 4294967296 would turn into 0
        // there.
        if (size > kMaxEntrySize)
            ThrowCannotPack(path, "an archive holds files of up to 4294967295 bytes");
        // The 0 is the data offset, unknown until all files are counted, because the table in
        // front of the data grows with their number.
        entries_.push_back({name, path, StoredHash(name), 0, static_cast<std::uint32_t>(size), std::nullopt});
    }

    std::vector<PackedEntry>& entries_;
    const std::vector<std::string>& skipPaths_;
};

// Two equal names would tell the user nothing, so the paths on disk are shown instead. The test is
// symmetric, so both sides of a message switch together.
const std::string& ShownName(const PackedEntry& entry, const PackedEntry& twin)
{
    return entry.name == twin.name ? entry.sourcePath : entry.name;
}

// Data goes down in the order of the entries, starting where the table ends. The number of entries
// must therefore be final: one more would move the end of the table.
void LayOut(std::vector<PackedEntry>& entries, const std::string& folder)
{
    DataPlacer placer(TableEnd(entries.size()), 1, CannotPack(folder, kPastOffsets));
    for (PackedEntry& entry : entries)
        entry.dataOffset = placer.Place(entry.dataSize);
}

// Copies the offsets as they stand, so the layout must be done first.
std::vector<XpacEntry> RecordsOf(const std::vector<PackedEntry>& entries)
{
    std::vector<XpacEntry> records;
    records.reserve(entries.size());
    for (const PackedEntry& entry : entries)
        records.push_back({entry.nameHash, entry.dataOffset, entry.dataSize, 0});
    return records;
}

// Tests the path and keeps nothing open. Callers run it before they open a session, so a wrong
// folder is told before the target is touched.
void OpenFolderOrFail(const std::string& folder)
{
    if (!platform::IsExistingDirectory(folder))
        throw XpacError("Cannot open folder \"" + platform::FullPath(folder) + "\". Not a folder");
}

std::string Entries(std::size_t count) { return std::to_string(count) + (count == 1 ? " entry" : " entries"); }

}  // namespace

std::vector<PackedEntry> CollectFolderFiles(const std::string& folder, const std::vector<std::string>& skipPaths)
{
    std::vector<PackedEntry> entries;
    std::vector<std::string> skipFull;
    // An empty path means there is nothing to skip.
    for (const std::string& skip : skipPaths)
        if (!skip.empty())
            skipFull.push_back(platform::FullPath(skip));
    TreeWalker(entries, skipFull).Walk(platform::FullPath(folder), "");
    // Directory listings come in no promised order; sorting by name gives the same tree the same
    // layout each time.
    std::sort(entries.begin(), entries.end(),
              [](const PackedEntry& a, const PackedEntry& b) { return a.name < b.name; });
    return entries;
}

// Case twins, true collisions and a file beside the fallback name of its own
// hash alike: the archive could hold only one of the two under that hash.
void RefuseSharedHashes(const std::vector<PackedEntry>& entries)
{
    // Pointers are sorted instead of the entries, which keep their name order for the layout.
    std::vector<const PackedEntry*> byHash;
    byHash.reserve(entries.size());
    for (const PackedEntry& entry : entries)
        byHash.push_back(&entry);
    // Stable, so of two files with one hash the message names first the one that comes first in
    // the entries.
    std::stable_sort(byHash.begin(), byHash.end(),
                     [](const PackedEntry* a, const PackedEntry* b) { return a->nameHash < b->nameHash; });
    // After the sort equal hashes are neighbours. The search stops at the first pair, so further
    // clashes show up only on the next run.
    const auto twin = std::adjacent_find(byHash.begin(), byHash.end(), [](const PackedEntry* a, const PackedEntry* b) {
        return a->nameHash == b->nameHash;
    });
    if (twin != byHash.end()) {
        const PackedEntry& first = **twin;
        const PackedEntry& second = **std::next(twin);
        throw XpacError("\"" + ShownName(first, second) + "\" and \"" + ShownName(second, first) +
                        "\" share the hash " + FormatHash(first.nameHash) + "; an archive can hold only one of them");
    }
}

// Clashes are refused before offsets are given out. Passing the target as the path to skip keeps
// an archive inside the folder from being packed into itself.
std::vector<PackedEntry> CollectPackEntries(const std::string& folder, const std::string& skipPath)
{
    std::vector<PackedEntry> entries = CollectFolderFiles(folder, {skipPath});
    RefuseSharedHashes(entries);
    LayOut(entries, platform::FullPath(folder));
    return entries;
}

std::vector<PackedEntry> PackFolder(const std::string& folder, const std::string& archivePath,
                                    const PackOptions& options)
{
    const std::string target = platform::ResolveLinks(platform::FullPath(archivePath));
    OpenFolderOrFail(folder);
    // Declared before the pending file, so on a failure that file is removed while the session
    // still exists.
    WriterSession session(target, archivePath, WriterSession::Access::Write, options.waitSeconds, options.onLeftOver);
    const std::vector<PackedEntry> entries = CollectPackEntries(folder, target);
    std::vector<DataPiece> pieces;
    pieces.reserve(entries.size());
    // Each piece keeps a pointer to its entry, which stays valid because the vector is const from
    // here on.
    for (const PackedEntry& entry : entries)
        pieces.push_back({entry.dataOffset, entry.dataSize, &entry});
    PendingArchive pending(target);
    WriteTally tally(options.watch, DataBytes(pieces), true);
    WriteArchive(pending.File(), EncodeHeaderAndTable(options.byteOrder, {0, 0}, RecordsOf(entries)), pieces, nullptr,
                 &tally);
    // Until this call the new data lies in a file beside the target, so a failure further up
    // leaves the old archive as it was.
    session.Replace(pending, options.replaceExisting);
    return entries;
}

// Sweeps the data ranges by offset and keeps the furthest end seen in covered. With the table
// ending at 100, ranges 100-110, 105-120 and 130-140 and a file of 150 bytes, the second counts as
// shared, 120 to 130 is a gap of 10 bytes, and 10 bytes follow the last data.
std::vector<std::string> LayoutNotKept(const ArchiveTable& model)
{
    struct Range {
        std::uint64_t offset;
        std::uint64_t end;
        std::uint32_t nameHash;
    };
    std::vector<Range> ranges;
    // Empty entries own no bytes and would only disturb the sweep. The sum is taken in 64 bits:
    // offset 4294967295 plus size 2 would wrap to 1 in 32.
    for (const XpacEntry& entry : model.entries)
        if (entry.dataSize != 0)
            ranges.push_back({entry.dataOffset, std::uint64_t{entry.dataOffset} + entry.dataSize, entry.nameHash});
    // The hash is part of the order so that identical records end up side by side, which
    // sameAsBefore relies on.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return std::tie(a.offset, a.end, a.nameHash) < std::tie(b.offset, b.end, b.nameHash);
    });
    // Plain padding is no gap. With alignment 16 and data ending at 110, a next offset of 112 is
    // expected; one of 128 counts all 18 bytes.
    const std::uint32_t alignment = DataAlignment(model.entries);
    const std::uint64_t tableEnd = TableEnd(model.entries.size());
    std::uint64_t covered = tableEnd;
    std::uint64_t gapBytes = 0;
    std::size_t shared = 0;
    std::size_t insideTable = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Range& range = ranges[i];
        // A record repeated with the same range and hash is not counted as shared data; the same
        // range under another hash is.
        const bool sameAsBefore = i != 0 && ranges[i - 1].offset == range.offset && ranges[i - 1].end == range.end &&
                                  ranges[i - 1].nameHash == range.nameHash;
        if (range.offset < tableEnd)
            ++insideTable;
        else if (range.offset < covered && !sameAsBefore)
            ++shared;
        else if (range.offset > covered && AlignUp(covered, alignment) != range.offset)
            // Of a damaged archive's data past its end, only the bytes the
            // file holds were a gap.
            gapBytes += std::min(range.offset, std::max(covered, model.fileSize)) - covered;
        // A long range may enclose later ones: after 100-200, the range 120-130 must not pull the
        // end back.
        covered = std::max(covered, range.end);
    }
    std::vector<std::string> notKept;
    if (gapBytes != 0)
        notKept.push_back(std::to_string(gapBytes) + " bytes in gaps between entries' data");
    if (shared != 0)
        notKept.push_back("the shared or overlapping data of " + Entries(shared) + "; each has data of its own now");
    if (insideTable != 0)
        notKept.push_back("the data inside the table of " + Entries(insideTable) + "; each has data of its own now");
    if (model.fileSize > covered)
        notKept.push_back(std::to_string(model.fileSize - covered) + " bytes after the last entry's data");
    return notKept;
}

PackLikeResult PackFolderLike(const std::string& folder, const std::string& archivePath, const ArchiveTable& model,
                              const PackOptions& options, const std::string& modelPath)
{
    const std::string target = platform::ResolveLinks(platform::FullPath(archivePath));
    OpenFolderOrFail(folder);
    WriterSession session(target, archivePath, WriterSession::Access::Write, options.waitSeconds, options.onLeftOver);
    std::vector<PackedEntry> files = CollectFolderFiles(folder, {target});
    RefuseSharedHashes(files);
    // The layout gets a pointer to the files, so they must outlive it. Place comes before Pieces,
    // Table and Packed are asked for.
    LikeLayout layout(model, &files);
    layout.Place(CannotPack(folder, kPastOffsets));
    PackLikeResult result;
    // Read before the new archive is written: it may replace the model.
    if (!modelPath.empty()) {
        // Without the readers' lock: the model may be the archive this run
        // holds the writers' lock on.
        platform::File modelFile = platform::File::OpenForReading(modelPath, platform::Sharing::OthersMayReadAndWrite);
        FileSource modelData(modelFile);
        // Hashes without a file in the folder are dropped here. With no model path the list stays
        // empty.
        for (const std::uint32_t hash : HashesWithDataOfTheirOwn(modelData, model))
            if (std::any_of(files.begin(), files.end(), [&](const PackedEntry& file) { return file.nameHash == hash; }))
                result.otherData.push_back(hash);
    }
    PendingArchive pending(target);
    const std::vector<DataPiece> pieces = layout.Pieces();
    WriteTally tally(options.watch, DataBytes(pieces), true);
    // Byte order and reserved header values come from the model; options.byteOrder is not used on
    // this path.
    WriteArchive(pending.File(), EncodeHeaderAndTable(model.byteOrder, model.headerReserved, layout.Table()), pieces,
                 nullptr, &tally);
    result.entries = layout.Packed();
    session.Replace(pending, options.replaceExisting);
    result.leftOut = layout.LeftOut();
    result.notKept = LayoutNotKept(model);
    return result;
}

}  // namespace brv
