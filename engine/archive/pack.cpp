#include "xpac/entry_name.h"
#include "xpac/pack.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "archive/archive_lock.h"
#include "archive/archive_writer.h"
#include "archive/pending_archive.h"
#include "platform/file.h"
#include "xpac/entry_data.h"
#include "xpac/hash_text.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

constexpr std::uint64_t kMaxWord = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void ThrowCannotPack(const std::string& path, const std::string& why)
{
    throw XpacError("Cannot pack \"" + platform::FullPath(path) + "\": " + why);
}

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
        if (platform::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < component.size() &&
            !isLineEnd(component[i + 1]))
            ++i;
    }
    return true;
}

class TreeWalker {
public:
    TreeWalker(std::vector<PackedEntry>& entries, const std::vector<std::string>& skipPaths)
        : entries_(entries), skipPaths_(skipPaths)
    {
    }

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
        if (size > kMaxWord)
            ThrowCannotPack(path, "an archive holds files of up to 4294967295 bytes");
        entries_.push_back({name, path, StoredHash(name), 0, static_cast<std::uint32_t>(size)});
    }

    std::vector<PackedEntry>& entries_;
    const std::vector<std::string>& skipPaths_;
};

const std::string& ShownName(const PackedEntry& entry, const PackedEntry& twin)
{
    return entry.name == twin.name ? entry.sourcePath : entry.name;
}

void LayOut(std::vector<PackedEntry>& entries, const std::string& folder)
{
    std::uint64_t offset = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * entries.size();
    for (PackedEntry& entry : entries) {
        if (offset > kMaxWord)
            ThrowCannotPack(folder, "the files pass the 4 GiB that an archive's offsets reach");
        entry.dataOffset = static_cast<std::uint32_t>(offset);
        offset += entry.dataSize;
    }
}

std::vector<XpacEntry> RecordsOf(const std::vector<PackedEntry>& entries)
{
    std::vector<XpacEntry> records;
    records.reserve(entries.size());
    for (const PackedEntry& entry : entries)
        records.push_back({entry.nameHash, entry.dataOffset, entry.dataSize, 0});
    return records;
}

void OpenFolderOrFail(const std::string& folder)
{
    if (!platform::IsExistingDirectory(folder))
        throw XpacError("Cannot open folder \"" + platform::FullPath(folder) + "\". Not a folder");
}

// One record of the new table of PackFolderLike, with the file whose data it
// gets (nullptr once it shares the range an earlier record's data went to).
struct LikeRecord {
    XpacEntry record;
    const PackedEntry* file;
    // Where the model had the data: the key that tells records sharing one range.
    std::uint32_t modelOffset;
    bool alignedInModel;
    bool fromModel;
};

class LikeLayout {
public:
    LikeLayout(const ArchiveTable& model, std::vector<PackedEntry>& files)
        : model_(model), alignment_(DataAlignment(model.entries))
    {
        std::map<std::uint32_t, PackedEntry*> byHash;
        for (PackedEntry& file : files)
            byHash.emplace(file.nameHash, &file);
        std::map<std::uint32_t, bool> used;
        for (const XpacEntry& entry : model.entries) {
            const auto found = byHash.find(entry.nameHash);
            if (found == byHash.end()) {
                if (used.emplace(entry.nameHash, false).second)
                    leftOut_.push_back(entry.nameHash);
                continue;
            }
            used[entry.nameHash] = true;
            records_.push_back({{entry.nameHash, 0, found->second->dataSize, entry.reserved},
                                found->second,
                                entry.dataOffset,
                                entry.dataOffset % alignment_ == 0,
                                true});
        }
        for (PackedEntry& file : files)
            if (!used[file.nameHash])
                records_.push_back({{file.nameHash, 0, file.dataSize, 0}, &file, 0, false, false});
    }

    // Gives every record its offset and every file the offset of its first record.
    void Place(const std::string& folder)
    {
        std::uint64_t position = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * records_.size();
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> placedRanges;
        for (LikeRecord& like : records_) {
            const std::uint32_t size = like.record.dataSize;
            if (like.fromModel && size != 0) {
                const auto shared = placedRanges.find({like.record.nameHash, like.modelOffset});
                if (shared != placedRanges.end()) {
                    like.record.dataOffset = shared->second;
                    like.file = nullptr;  // its data is already written
                    continue;
                }
            }
            const std::uint64_t offset = size != 0 || like.alignedInModel ? AlignUp(position, alignment_) : position;
            if (offset > kMaxWord)
                ThrowCannotPack(folder, "the files pass the 4 GiB that an archive's offsets reach");
            like.record.dataOffset = static_cast<std::uint32_t>(offset);
            if (size != 0) {
                position = offset + size;
                if (like.fromModel)
                    placedRanges.emplace(std::make_pair(like.record.nameHash, like.modelOffset), like.record.dataOffset);
            }
        }
    }

    void Write(platform::File& archive, std::vector<PackedEntry>& packed) const
    {
        std::vector<XpacEntry> table;
        std::vector<DataPiece> pieces;
        table.reserve(records_.size());
        std::map<std::uint32_t, bool> listed;
        for (const LikeRecord& like : records_) {
            table.push_back(like.record);
            if (listed.emplace(like.record.nameHash, true).second) {
                packed.push_back(*like.file);
                packed.back().dataOffset = like.record.dataOffset;
            }
            if (like.file != nullptr)
                pieces.push_back({like.record.dataOffset, like.record.dataSize, like.file});
        }
        WriteArchive(archive, EncodeHeaderAndTable(model_.byteOrder, model_.headerReserved, table), pieces);
    }

    const std::vector<std::uint32_t>& LeftOut() const { return leftOut_; }

private:
    const ArchiveTable& model_;
    const std::uint32_t alignment_;
    std::vector<LikeRecord> records_;
    std::vector<std::uint32_t> leftOut_;
};

std::string Entries(std::size_t count) { return std::to_string(count) + (count == 1 ? " entry" : " entries"); }

// The lock on an archive that a pack replaces, held from before the left-over
// files beside it are removed until the new one takes its name.
class ReplacedArchive {
public:
    ReplacedArchive(const std::string& target, const std::string& shownPath, const PackOptions& options)
    {
        if (!platform::PathExists(target))
            return;
        lock_.emplace(target, shownPath, ArchiveWriteLock::Access::Replace, options.waitSeconds);
        for (const LeftOverFile& file : RemoveLeftOverFiles(target))
            if (options.onLeftOver)
                options.onLeftOver(file);
    }

    void Commit(PendingArchive& pending, bool replaceExisting)
    {
        if (lock_)
            lock_->ReleaseBeforeReplace();
        pending.Commit(replaceExisting);
    }

private:
    std::optional<ArchiveWriteLock> lock_;
};

}  // namespace

std::vector<PackedEntry> CollectFolderFiles(const std::string& folder, const std::vector<std::string>& skipPaths)
{
    std::vector<PackedEntry> entries;
    std::vector<std::string> skipFull;
    for (const std::string& skip : skipPaths)
        if (!skip.empty())
            skipFull.push_back(platform::FullPath(skip));
    TreeWalker(entries, skipFull).Walk(platform::FullPath(folder), "");
    std::sort(entries.begin(), entries.end(),
              [](const PackedEntry& a, const PackedEntry& b) { return a.name < b.name; });
    return entries;
}

// Case twins, true collisions and a file beside the fallback name of its own
// hash alike: the archive could hold only one of the two under that hash.
void RefuseSharedHashes(const std::vector<PackedEntry>& entries)
{
    std::vector<const PackedEntry*> byHash;
    byHash.reserve(entries.size());
    for (const PackedEntry& entry : entries)
        byHash.push_back(&entry);
    std::stable_sort(byHash.begin(), byHash.end(),
                     [](const PackedEntry* a, const PackedEntry* b) { return a->nameHash < b->nameHash; });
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
    ReplacedArchive replaced(target, archivePath, options);
    const std::vector<PackedEntry> entries = CollectPackEntries(folder, target);
    std::vector<DataPiece> pieces;
    pieces.reserve(entries.size());
    for (const PackedEntry& entry : entries)
        pieces.push_back({entry.dataOffset, entry.dataSize, &entry});
    PendingArchive pending(target);
    WriteArchive(pending.File(), EncodeHeaderAndTable(options.byteOrder, {0, 0}, RecordsOf(entries)), pieces);
    replaced.Commit(pending, options.replaceExisting);
    return entries;
}

std::vector<std::string> LayoutNotKept(const ArchiveTable& model)
{
    struct Range {
        std::uint64_t offset;
        std::uint64_t end;
        std::uint32_t nameHash;
    };
    std::vector<Range> ranges;
    for (const XpacEntry& entry : model.entries)
        if (entry.dataSize != 0)
            ranges.push_back({entry.dataOffset, std::uint64_t{entry.dataOffset} + entry.dataSize, entry.nameHash});
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return std::tie(a.offset, a.end, a.nameHash) < std::tie(b.offset, b.end, b.nameHash);
    });
    const std::uint32_t alignment = DataAlignment(model.entries);
    const std::uint64_t tableEnd = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * model.entries.size();
    std::uint64_t covered = tableEnd;
    std::uint64_t gapBytes = 0;
    std::size_t shared = 0;
    std::size_t insideTable = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Range& range = ranges[i];
        const bool sameAsBefore = i != 0 && ranges[i - 1].offset == range.offset && ranges[i - 1].end == range.end &&
                                  ranges[i - 1].nameHash == range.nameHash;
        if (range.offset < tableEnd)
            ++insideTable;
        else if (range.offset < covered && !sameAsBefore)
            ++shared;
        else if (range.offset > covered && AlignUp(covered, alignment) != range.offset)
            gapBytes += range.offset - covered;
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
    ReplacedArchive replaced(target, archivePath, options);
    std::vector<PackedEntry> files = CollectFolderFiles(folder, {target});
    RefuseSharedHashes(files);
    LikeLayout layout(model, files);
    layout.Place(platform::FullPath(folder));
    PackLikeResult result;
    // Read before the new archive is written: it may replace the model.
    if (!modelPath.empty())
        for (const std::uint32_t hash : HashesWithDataOfTheirOwn(modelPath, model))
            if (std::any_of(files.begin(), files.end(), [&](const PackedEntry& file) { return file.nameHash == hash; }))
                result.otherData.push_back(hash);
    PendingArchive pending(target);
    layout.Write(pending.File(), result.entries);
    replaced.Commit(pending, options.replaceExisting);
    result.leftOut = layout.LeftOut();
    result.notKept = LayoutNotKept(model);
    return result;
}

}  // namespace brv
