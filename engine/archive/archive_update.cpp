#include "xpac/archive_update.h"

#include <algorithm>
#include <map>
#include <set>

#include "archive/archive_writer.h"
#include "archive/file_source.h"
#include "archive/held_update.h"
#include "archive/pending_archive.h"
#include "archive/record_data.h"
#include "archive/rollback_journal.h"
#include "archive/writer_session.h"
#include "platform/file.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/pack.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

std::string PastOffsets(const std::string& archivePath)
{
    return "Cannot update \"" + platform::FullPath(archivePath) +
           "\": the data would pass the 4 GiB that an archive's offsets reach";
}

// A file chosen by itself is checked as a folder's files are, and against
// what it was when chosen: the user saw and chose those bytes.
PackedEntry ChosenFile(const std::string& archivePath, const UpdateFile& file)
{
    const FileStamp now = platform::StampOf(file.sourcePath);
    if (file.chosen && (now.size != file.chosen->size || now.modified != file.chosen->modified))
        throw XpacError("Cannot update \"" + platform::FullPath(archivePath) + "\": \"" +
                        platform::FullPath(file.sourcePath) + "\" changed after it was chosen");
    if (!IsSafeEntryName(file.name) || file.name.find_first_of("\r\n") != std::string::npos)
        throw XpacError("Cannot pack \"" + platform::FullPath(file.sourcePath) + "\": the name \"" + file.name +
                        "\" cannot be stored in an archive");
    if (file.part) {
        if (file.part->offset > now.size || now.size - file.part->offset < file.part->size)
            throw XpacError(kStreamReadError);
        return {file.name, file.sourcePath, StoredHash(file.name), 0, file.part->size, file.part->offset};
    }
    if (now.size > kMaxEntrySize)
        throw XpacError("Cannot pack \"" + platform::FullPath(file.sourcePath) +
                        "\": an archive holds files of up to 4294967295 bytes");
    return {file.name, file.sourcePath, StoredHash(file.name), 0, static_cast<std::uint32_t>(now.size), std::nullopt};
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
    if (entry.dataSize != file.dataSize)
        return false;
    platform::File source = platform::File::OpenForReading(file.sourcePath, platform::Sharing::OthersMayRead);
    FileSource archiveBytes(archive);
    FileSource fileBytes(source);
    return SameBytes(archiveBytes, entry.dataOffset, fileBytes, file.partAt.value_or(0), entry.dataSize);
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
        const std::uint64_t newTableEnd = TableEnd(table_.size());
        const std::uint64_t oldTableEnd = TableEnd(layout_.entries.size());
        // A shorter table leaves zero bytes, not stale records, where it ended.
        const std::uint64_t writtenEnd = std::max(newTableEnd, std::min(oldTableEnd, layout_.fileSize));
        RefuseDamagedKeptData();
        // The data of the records that stay keeps its place, but for what the table covers.
        dataFrom_ = std::max(layout_.fileSize, newTableEnd);
        DataPlacer placer(dataFrom_, alignment_, PastOffsets(archivePath_));
        MoveDataBefore(writtenEnd, placer);
        for (Write& write : writes_) {
            const std::uint32_t size = write.file->dataSize;
            const std::uint32_t offset = placer.Place(size, size != 0);
            for (const std::size_t at : write.records)
                table_[at] = {table_[at].nameHash, offset, size, table_[at].reserved};
            pieces_.push_back({offset, size, write.file});
            summary_.bytes += size;
        }
        newLength_ = std::max(dataFrom_, placer.Position());
        tableBytes_ = EncodeHeaderAndTable(layout_.byteOrder, layout_.headerReserved, table_);
        tableBytes_.resize(static_cast<std::size_t>(writtenEnd), '\0');
    }

    // Changes target, the archive itself or a whole copy of it; start is
    // what goes over its first bytes (NewStart, or that marked).
    void WriteOver(platform::File& target, platform::File& archive, const std::string& start,
                   WriteTally* tally = nullptr) const
    {
        WriteOverArchive(target, dataFrom_, start, pieces_, archive, tally);
    }
    std::uint64_t DataBytes() const { return brv::DataBytes(pieces_); }

    // What goes over the archive's start: the header and the new table, up
    // to the end of the old table where that was longer.
    const std::string& NewStart() const { return tableBytes_; }
    std::uint64_t NewLength() const { return newLength_; }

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
        FileSource bytes(archive);
        if (HoldDataOfTheirOwn(bytes, shared))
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
    // to the end; records that shared it share the copy.
    void MoveDataBefore(std::uint64_t end, DataPlacer& placer)
    {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> movedRanges;
        for (std::size_t at = 0; at < table_.size(); ++at) {
            XpacEntry& entry = table_[at];
            if (touched_.count(at) != 0 || entry.dataSize == 0 || entry.dataOffset >= end)
                continue;
            const auto [moved, isNew] = movedRanges.emplace(std::make_pair(entry.dataOffset, entry.dataSize), 0);
            if (isNew) {
                moved->second = placer.Place(entry.dataSize);
                pieces_.push_back({moved->second, entry.dataSize, nullptr, entry.dataOffset});
            }
            entry.dataOffset = moved->second;
        }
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
    std::uint64_t newLength_ = 0;
    std::string tableBytes_;
};

// The change written where the archive stands, under the journal's guard.
void UpdateInPlace(const std::string& archivePath, platform::File& archive, const UpdatePlan& plan,
                   const WriteWatch& watch)
{
    RollbackJournal journal(archivePath, archive, plan.NewStart(), plan.NewLength());
    WriteTally tally(watch, plan.DataBytes(), false);
    plan.WriteOver(archive, archive, journal.MarkedStart(), &tally);
    journal.Commit();
}

// A whole copy of the archive, a piece at a time where the file system
// cannot clone it, so its watch sees it go and may stop it.
void CopyWhole(platform::File& archive, platform::File& copy, WriteTally& tally)
{
    if (archive.CloneTo(copy)) {
        tally.Wrote(archive.Size());
        return;
    }
    static constexpr std::uint64_t kPiece = 64ull << 20;
    const std::uint64_t size = archive.Size();
    for (std::uint64_t done = 0; done < size;) {
        tally.Check();
        const std::uint64_t piece = std::min(kPiece, size - done);
        if (archive.CopyRangeTo(copy, done, piece) != piece)
            throw copy.WriteFailure();
        done += piece;
        tally.Wrote(piece);
    }
}

// The change written into a whole copy of the archive, renamed over target
// once it is on the disk: readers outside this project that hold the old
// file keep reading it whole.
void UpdateThroughCopy(const std::string& target, std::vector<WriterSession*> sessions, const UpdatePlan& plan,
                       bool replaceExisting, const WriteWatch& watch)
{
    PendingArchive pending(target);
    platform::File& archive = sessions.front()->File();
    WriteTally tally(watch, archive.Size() + plan.DataBytes(), true);
    // From offset 0, so every block of the copy lines up with the old one's
    // and a file system that shares blocks needs to write only the change.
    CopyWhole(archive, pending.File(), tally);
    plan.WriteOver(pending.File(), archive, plan.NewStart(), &tally);
    tally.Check();
    for (WriterSession* session : sessions)
        session->ReleaseBeforeReplace();
    pending.Commit(replaceExisting);
}

}  // namespace

FileStamp StampOf(const std::string& path) { return platform::StampOf(path); }

namespace {

// The run once the writer sessions are held: the source's, and the output's
// when the update goes elsewhere.
std::optional<UpdateSummary> UpdateWithin(WriterSession& session, WriterSession* output, const std::string& source,
                                          const std::string& target, const std::string& archivePath,
                                          const UpdateOptions& options)
{
    const bool inPlace = target == source && !options.throughCopy;
    if (!session.HoldsArchive())
        platform::File::OpenForReading(source, platform::Sharing::OthersMayRead);  // throws "Cannot open file ..."
    FileSource reads(session.File());
    const auto layout = ReadXpacTable(reads, archivePath, TableUse::Rewriting);
    if (!layout)
        return std::nullopt;
    const std::vector<PackedEntry> files = CollectSources(archivePath, options, {source, target});
    const std::set<std::uint32_t> removed = RemovedHashes(archivePath, *layout, options, files);
    UpdatePlan plan(archivePath, *layout, session.File(), files, removed);
    plan.Place();
    const UpdateSummary& summary = plan.Summary();
    // Nothing to change: an archive left as it is costs no journal and no flush.
    if (inPlace && summary.replaced + summary.added + summary.removed == 0)
        return summary;
    if (inPlace) {
        UpdateInPlace(source, session.File(), plan, options.watch);
    } else {
        std::vector<WriterSession*> sessions = {&session};
        if (output != nullptr)
            sessions.push_back(output);
        UpdateThroughCopy(target, sessions, plan, options.outputPath.empty() || options.replaceExisting, options.watch);
    }
    return summary;
}

}  // namespace

std::optional<UpdateSummary> UpdateArchive(const std::string& archivePath, const UpdateOptions& options)
{
    const std::string source = platform::ResolveLinks(platform::FullPath(archivePath));
    const std::string target =
        options.outputPath.empty() ? source : platform::ResolveLinks(platform::FullPath(options.outputPath));
    WriterSession session(source, archivePath,
                          target == source ? WriterSession::Access::Write : WriterSession::Access::Read,
                          options.waitSeconds, options.onLeftOver);
    std::optional<WriterSession> output;
    if (target != source)
        output.emplace(target, options.outputPath, WriterSession::Access::Write, options.waitSeconds,
                       options.onLeftOver);
    return UpdateWithin(session, output ? &*output : nullptr, source, target, archivePath, options);
}

std::optional<UpdateSummary> UpdateHeldArchive(WriterSession& session, const std::string& archivePath,
                                               const UpdateOptions& options)
{
    const std::string source = platform::ResolveLinks(platform::FullPath(archivePath));
    UpdateOptions inPlace = options;
    inPlace.outputPath.clear();
    inPlace.throughCopy = false;
    return UpdateWithin(session, nullptr, source, source, archivePath, inPlace);
}

void RestoreHeldArchive(WriterSession& session, const std::string& archivePath, const std::string& start,
                        std::uint64_t length)
{
    const std::string source = platform::ResolveLinks(platform::FullPath(archivePath));
    platform::File& archive = session.File();
    {
        // The journal keeps the start only: the tail past length goes once
        // the start stands, so a kill between the two leaves the archive
        // whole, with bytes after its data that nothing references.
        RollbackJournal journal(source, archive, start, archive.Size());
        const std::string& marked = journal.MarkedStart();
        if (archive.WriteAt(0, marked.data(), marked.size()) != marked.size())
            throw archive.WriteFailure();
        journal.Commit();
    }
    archive.Truncate(length);
    archive.FlushToDisk();
}

PackedEntry CheckedChosenFile(const std::string& archivePath, const UpdateFile& file)
{
    return ChosenFile(archivePath, file);
}

}  // namespace brv
