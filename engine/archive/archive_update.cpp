#include "xpac/archive_update.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "archive/archive_lock.h"
#include "archive/archive_writer.h"
#include "archive/file_source.h"
#include "archive/pending_archive.h"
#include "archive/record_data.h"
#include "archive/rollback_journal.h"
#include "platform/file.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/pack.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

constexpr std::uint64_t kMaxWord = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void ThrowPastOffsets(const std::string& archivePath)
{
    throw XpacError("Cannot update \"" + platform::FullPath(archivePath) +
                    "\": the data would pass the 4 GiB that an archive's offsets reach");
}

// A file chosen by itself is checked as a folder's files are, and against
// what it was when chosen: the user saw and chose those bytes.
PackedEntry ChosenFile(const std::string& archivePath, const UpdateFile& file)
{
    const platform::FileStatus now = platform::StatusOf(file.sourcePath);
    if (file.chosen && (now.size != file.chosen->size || now.modified != file.chosen->modified))
        throw XpacError("Cannot update \"" + platform::FullPath(archivePath) + "\": \"" +
                        platform::FullPath(file.sourcePath) + "\" changed after it was chosen");
    if (!IsSafeEntryName(file.name) || file.name.find_first_of("\r\n") != std::string::npos)
        throw XpacError("Cannot pack \"" + platform::FullPath(file.sourcePath) + "\": the name \"" + file.name +
                        "\" cannot be stored in an archive");
    if (now.size > kMaxWord)
        throw XpacError("Cannot pack \"" + platform::FullPath(file.sourcePath) +
                        "\": an archive holds files of up to 4294967295 bytes");
    return {file.name, file.sourcePath, StoredHash(file.name), 0, static_cast<std::uint32_t>(now.size)};
}

// The files of every source, each source's files sorted by name and the
// sources in the order given, then the files chosen by themselves.
std::vector<PackedEntry> CollectSources(const std::string& archivePath, const UpdateOptions& options,
                                        const std::vector<std::string>& skipPaths)
{
    std::vector<PackedEntry> files;
    for (const std::string& source : options.sources) {
        if (!platform::IsExistingDirectory(source))
            throw XpacError("Cannot open folder \"" + platform::FullPath(source) + "\". Not a folder");
        std::vector<PackedEntry> more = CollectFolderFiles(source, skipPaths);
        files.insert(files.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    for (const UpdateFile& file : options.files)
        files.push_back(ChosenFile(archivePath, file));
    RefuseSharedHashes(files);
    return files;
}

std::set<std::uint32_t> RemovedHashes(const std::string& archivePath, const ArchiveTable& layout,
                                      const UpdateOptions& options, const std::vector<PackedEntry>& files)
{
    std::set<std::uint32_t> present;
    for (const XpacEntry& entry : layout.entries)
        present.insert(entry.nameHash);
    std::set<std::uint32_t> removed;
    for (const std::string& removal : options.removals) {
        const std::uint32_t hash = HashOfNameOrHash(removal);
        if (present.count(hash) == 0)
            throw XpacError(archivePath + ": no entry \"" + removal + "\"");
        removed.insert(hash);
    }
    for (const PackedEntry& file : files)
        if (removed.count(file.nameHash) != 0)
            throw XpacError("\"" + file.name + "\" is both removed and given as a file (\"" + file.sourcePath + "\")");
    return removed;
}

// True when the file holds exactly the bytes of the archive's range.
bool SameData(platform::File& archive, const XpacEntry& entry, const PackedEntry& file)
{
    if (entry.dataSize != file.dataSize || std::uint64_t{entry.dataOffset} + entry.dataSize > archive.Size())
        return false;
    platform::File source = platform::File::OpenForReading(file.sourcePath, platform::Sharing::OthersMayRead);
    static constexpr std::size_t kPiece = 64 * 1024;
    std::vector<char> ours(kPiece);
    std::vector<char> theirs(kPiece);
    archive.Seek(entry.dataOffset);
    for (std::uint64_t done = 0; done < entry.dataSize;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(entry.dataSize - done, kPiece));
        if (archive.Read(ours.data(), piece) != piece || source.Read(theirs.data(), piece) != piece ||
            !std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(piece), theirs.begin()))
            return false;
        done += piece;
    }
    return true;
}

// The plan of the new archive: the new table and where the old bytes go.
class UpdatePlan {
public:
    UpdatePlan(const std::string& archivePath, const ArchiveTable& layout, platform::File& archive,
               const std::vector<PackedEntry>& files, const std::set<std::uint32_t>& removed)
        : archivePath_(archivePath), layout_(layout)
    {
        alignment_ = DataAlignment(layout.entries);
        std::map<std::uint32_t, std::vector<std::size_t>> recordsByHash;
        for (const XpacEntry& entry : layout.entries) {
            if (removed.count(entry.nameHash) != 0) {
                ++summary_.removed;
                continue;
            }
            recordsByHash[entry.nameHash].push_back(table_.size());
            table_.push_back(entry);
        }
        for (const PackedEntry& file : files) {
            const auto found = recordsByHash.find(file.nameHash);
            if (found == recordsByHash.end()) {
                // Added: its record follows the kept ones.
                writes_.push_back({&file, {table_.size()}});
                table_.push_back({file.nameHash, 0, file.dataSize, 0});
                ++summary_.added;
            } else {
                PlanReplacement(archive, file, found->second);
            }
        }
        for (const Write& write : writes_)
            for (const std::size_t at : write.records)
                touched_.insert(at);
        // Added records are in table order after the kept ones; among themselves by name.
        SortAdded(layout.entries.size() - summary_.removed);
    }

    // Gives every record its new offset: the table is rewritten where it
    // stands, and everything the run writes besides goes past the old end
    // (and past the table, should it grow past that), so the bytes of every
    // record that stays are left where they are.
    void Place()
    {
        const std::uint64_t newTableEnd = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * table_.size();
        const std::uint64_t oldTableEnd = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * layout_.entries.size();
        // A shorter table leaves zero bytes, not stale records, where it ended.
        const std::uint64_t writtenEnd = std::max(newTableEnd, std::min(oldTableEnd, layout_.fileSize));
        RefuseDamagedKeptData();
        // The data of the records that stay keeps its place, but for what the table covers.
        std::uint64_t position = MoveDataBefore(writtenEnd, std::max(layout_.fileSize, newTableEnd));
        for (Write& write : writes_) {
            const std::uint32_t size = write.file->dataSize;
            const std::uint32_t offset = size != 0 ? PlaceAt(position, size) : static_cast<std::uint32_t>(
                                                                                   std::min(position, kMaxWord));
            for (const std::size_t at : write.records)
                table_[at] = {table_[at].nameHash, offset, size, table_[at].reserved};
            pieces_.push_back({offset, size, write.file});
            position = std::uint64_t{offset} + size;
            summary_.bytes += size;
        }
        dataFrom_ = std::max(layout_.fileSize, newTableEnd);
        tableBytes_ = EncodeHeaderAndTable(layout_.byteOrder, layout_.headerReserved, table_);
        tableBytes_.resize(static_cast<std::size_t>(writtenEnd), '\0');
    }

    // Changes target, the archive itself or a whole copy of it.
    void WriteOver(platform::File& target, platform::File& archive) const
    {
        WriteOverArchive(target, dataFrom_, tableBytes_, pieces_, archive);
    }

    // The bytes of the old archive that WriteOver overwrites: its start, up to
    // the end of the new table or of the old one, whichever is longer.
    std::uint64_t OverwrittenLength() const { return tableBytes_.size(); }

    const UpdateSummary& Summary() const { return summary_; }

private:
    struct Write {
        const PackedEntry* file;
        std::vector<std::size_t> records;  // indexes into table_
    };

    // Unpacking leaves the data of a hash's last record on disk, while a
    // game reads its first: a file that matches any record of its hash is
    // that unpacking, unchanged, and must not overwrite the records it does
    // not match. Only a file that matches none was edited.
    void PlanReplacement(platform::File& archive, const PackedEntry& file, const std::vector<std::size_t>& records)
    {
        const bool edited = std::none_of(records.begin(), records.end(),
                                         [&](std::size_t at) { return SameData(archive, table_[at], file); });
        if (edited) {
            writes_.push_back({&file, records});
            ++summary_.replaced;
        } else {
            ++summary_.unchanged;
        }
        std::vector<XpacEntry> shared;
        for (const std::size_t at : records)
            shared.push_back(table_[at]);
        if (HoldDataOfTheirOwn(archive, shared))
            summary_.sharedHashes.push_back({file.nameHash, file.name, records.size(), edited});
    }

    void SortAdded(std::size_t keptCount)
    {
        const auto firstAdded = std::stable_partition(writes_.begin(), writes_.end(), [&](const Write& write) {
            return write.records.front() < keptCount;
        });
        std::stable_sort(firstAdded, writes_.end(),
                         [](const Write& a, const Write& b) { return a.file->name < b.file->name; });
        std::size_t at = keptCount;
        for (auto write = firstAdded; write != writes_.end(); ++write, ++at) {
            table_[at] = {write->file->nameHash, 0, write->file->dataSize, 0};
            write->records = {at};
        }
    }

    // An entry that stays and claims bytes past the end of the archive was
    // cut short: new data after the end would become the rest of its data.
    void RefuseDamagedKeptData() const
    {
        for (std::size_t at = 0; at < table_.size(); ++at) {
            const XpacEntry& entry = table_[at];
            if (touched_.count(at) == 0 && entry.dataSize != 0 &&
                std::uint64_t{entry.dataOffset} + entry.dataSize > layout_.fileSize)
                throw XpacError("Cannot update \"" + platform::FullPath(archivePath_) + "\": the data of entry " +
                                FormatHash(entry.nameHash) +
                                " runs past the end of the archive; the archive is damaged");
        }
    }

    // Data the new table would overwrite (or that lay in the old table) goes
    // to the end from position; records that shared it share the copy.
    // Returns the position after it.
    std::uint64_t MoveDataBefore(std::uint64_t end, std::uint64_t position)
    {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> movedRanges;
        for (std::size_t at = 0; at < table_.size(); ++at) {
            XpacEntry& entry = table_[at];
            if (touched_.count(at) != 0 || entry.dataSize == 0 || entry.dataOffset >= end)
                continue;
            const auto [moved, isNew] = movedRanges.emplace(std::make_pair(entry.dataOffset, entry.dataSize), 0);
            if (isNew) {
                moved->second = PlaceAt(position, entry.dataSize);
                pieces_.push_back({moved->second, entry.dataSize, nullptr, entry.dataOffset});
                position = std::uint64_t{moved->second} + entry.dataSize;
            }
            entry.dataOffset = moved->second;
        }
        return position;
    }

    std::uint32_t PlaceAt(std::uint64_t position, std::uint32_t size) const
    {
        const std::uint64_t offset = AlignUp(position, alignment_);
        if (offset + size > kMaxWord + 1)
            ThrowPastOffsets(archivePath_);
        return static_cast<std::uint32_t>(offset);
    }

    const std::string& archivePath_;
    const ArchiveTable& layout_;
    std::vector<XpacEntry> table_;
    std::vector<Write> writes_;
    std::set<std::size_t> touched_;
    UpdateSummary summary_;
    std::uint32_t alignment_ = 1;
    std::vector<DataPiece> pieces_;
    std::uint64_t dataFrom_ = 0;
    std::string tableBytes_;
};

// The change written where the archive stands, under the journal's guard.
void UpdateInPlace(const std::string& archivePath, platform::File& archive, const UpdatePlan& plan)
{
    RollbackJournal journal(archivePath, archive, plan.OverwrittenLength());
    plan.WriteOver(archive, archive);
    journal.Commit();
}

// The change written into a whole copy of the archive, renamed over target
// once it is on the disk: readers outside this project that hold the old
// file keep reading it whole.
void UpdateThroughCopy(const std::string& target, std::vector<ArchiveWriteLock*> locks, const UpdatePlan& plan,
                       bool replaceExisting)
{
    PendingArchive pending(target);
    platform::File& archive = locks.front()->File();
    // From offset 0, so every block of the copy lines up with the old one's
    // and a file system that shares blocks needs to write only the change.
    if (!archive.CloneTo(pending.File()) &&
        archive.CopyRangeTo(pending.File(), 0, archive.Size()) != archive.Size())
        throw pending.File().WriteFailure();
    plan.WriteOver(pending.File(), archive);
    for (ArchiveWriteLock* lock : locks)
        lock->ReleaseBeforeReplace();
    pending.Commit(replaceExisting);
}

void ReportLeftOvers(const std::vector<LeftOverFile>& files, const LeftOverReport& report)
{
    if (report)
        for (const LeftOverFile& file : files)
            report(file);
}

}  // namespace

FileStamp StampOf(const std::string& path)
{
    const platform::FileStatus status = platform::StatusOf(path);
    return {status.size, status.modified};
}

std::optional<UpdateSummary> UpdateArchive(const std::string& archivePath, const UpdateOptions& options)
{
    const std::string source = platform::ResolveLinks(platform::FullPath(archivePath));
    const std::string target =
        options.outputPath.empty() ? source : platform::ResolveLinks(platform::FullPath(options.outputPath));
    const bool inPlace = target == source && !options.throughCopy;
    // A journal left by a killed run is rolled back through a handle that
    // may write, whichever way this run writes.
    const bool rollBack = platform::PathExists(JournalPath(source));
    ArchiveWriteLock lock(source, archivePath,
                          inPlace || rollBack ? ArchiveWriteLock::Access::Update : ArchiveWriteLock::Access::Replace,
                          options.waitSeconds);
    RollBackLeftJournal(source, lock.File(), options.onLeftOver);
    std::optional<ArchiveWriteLock> outputLock;
    if (target != source && platform::PathExists(target))
        outputLock.emplace(target, options.outputPath, ArchiveWriteLock::Access::Replace, options.waitSeconds);
    if (target == source || outputLock)
        ReportLeftOvers(RemoveLeftOverFiles(target), options.onLeftOver);
    FileSource reads(lock.File());
    const auto layout = ReadXpacTable(reads, archivePath, TableUse::Rewriting);
    if (!layout)
        return std::nullopt;
    const std::vector<PackedEntry> files = CollectSources(archivePath, options, {source, target});
    const std::set<std::uint32_t> removed = RemovedHashes(archivePath, *layout, options, files);
    UpdatePlan plan(archivePath, *layout, lock.File(), files, removed);
    plan.Place();
    const UpdateSummary& summary = plan.Summary();
    // Nothing to change: an archive left as it is costs no journal and no flush.
    if (inPlace && summary.replaced + summary.added + summary.removed == 0)
        return summary;
    if (inPlace) {
        UpdateInPlace(source, lock.File(), plan);
    } else {
        std::vector<ArchiveWriteLock*> locks = {&lock};
        if (outputLock)
            locks.push_back(&*outputLock);
        UpdateThroughCopy(target, locks, plan, options.outputPath.empty() || options.replaceExisting);
    }
    return summary;
}

}  // namespace brv
