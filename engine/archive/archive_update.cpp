#include "xpac/archive_update.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "archive/archive_writer.h"
#include "archive/file_source.h"
#include "archive/pending_archive.h"
#include "archive/record_data.h"
#include "platform/file.h"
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

// The files of every source, each source's files sorted by name and the
// sources in the order given.
std::vector<PackedEntry> CollectSources(const UpdateOptions& options, const std::vector<std::string>& skipPaths)
{
    std::vector<PackedEntry> files;
    for (const std::string& source : options.sources) {
        if (!platform::IsExistingDirectory(source))
            throw XpacError("Cannot open folder \"" + platform::FullPath(source) + "\". Not a folder");
        std::vector<PackedEntry> more = CollectFolderFiles(source, skipPaths);
        files.insert(files.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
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

    // Gives every record its new offset.
    void Place()
    {
        const std::uint64_t oldTableEnd = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * layout_.entries.size();
        const std::uint64_t newTableEnd = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * table_.size();
        std::uint64_t firstUsed = layout_.fileSize;
        for (std::size_t at = 0; at < table_.size(); ++at)
            if (touched_.count(at) == 0 && table_[at].dataSize != 0 && table_[at].dataOffset >= oldTableEnd)
                firstUsed = std::min<std::uint64_t>(firstUsed, table_[at].dataOffset);
        // A longer table moves the old bytes by whole steps of the alignment,
        // so every offset keeps the alignment it had.
        shift_ = newTableEnd <= firstUsed ? 0 : AlignUp(newTableEnd - firstUsed, alignment_);
        copyFrom_ = std::max(oldTableEnd, newTableEnd > shift_ ? newTableEnd - shift_ : 0);
        for (std::size_t at = 0; at < table_.size(); ++at) {
            XpacEntry& entry = table_[at];
            if (touched_.count(at) != 0 || entry.dataOffset < oldTableEnd)
                continue;
            if (entry.dataOffset + shift_ > kMaxWord)
                ThrowPastOffsets(archivePath_);
            entry.dataOffset = static_cast<std::uint32_t>(entry.dataOffset + shift_);
        }
        std::uint64_t position = copyFrom_ < layout_.fileSize ? layout_.fileSize + shift_ : newTableEnd;
        for (Write& write : writes_) {
            const std::uint32_t size = write.file->dataSize;
            const std::uint64_t offset = size != 0 ? AlignUp(position, alignment_) : position;
            if (offset > kMaxWord)
                ThrowPastOffsets(archivePath_);
            for (const std::size_t at : write.records)
                table_[at] = {table_[at].nameHash, static_cast<std::uint32_t>(offset), size, table_[at].reserved};
            position = offset + size;
            summary_.bytes += size;
        }
    }

    void WriteTo(platform::File& archive, platform::File& target) const
    {
        std::vector<DataPiece> pieces;
        if (copyFrom_ < layout_.fileSize)
            pieces.push_back({copyFrom_ + shift_, layout_.fileSize - copyFrom_, nullptr, copyFrom_});
        for (const Write& write : writes_) {
            const XpacEntry& entry = table_[write.records.front()];
            pieces.push_back({entry.dataOffset, entry.dataSize, write.file});
        }
        WriteArchive(target, EncodeHeaderAndTable(layout_.byteOrder, layout_.headerReserved, table_), pieces, &archive);
    }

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

    const std::string& archivePath_;
    const ArchiveTable& layout_;
    std::vector<XpacEntry> table_;
    std::vector<Write> writes_;
    std::set<std::size_t> touched_;
    UpdateSummary summary_;
    std::uint32_t alignment_ = 1;
    std::uint64_t shift_ = 0;
    std::uint64_t copyFrom_ = 0;
};

}  // namespace

std::optional<UpdateSummary> UpdateArchive(const std::string& archivePath, const UpdateOptions& options)
{
    const std::string source = platform::FullPath(archivePath);
    const std::string target = options.outputPath.empty() ? source : platform::FullPath(options.outputPath);
    platform::File archive = platform::File::OpenForReading(archivePath, platform::Sharing::OthersMayRead);
    FileSource reads(archive);
    const auto layout = ReadXpacTable(reads, archivePath, TableUse::Rewriting);
    if (!layout)
        return std::nullopt;
    const std::vector<PackedEntry> files = CollectSources(options, {source, target});
    const std::set<std::uint32_t> removed = RemovedHashes(archivePath, *layout, options, files);
    UpdatePlan plan(archivePath, *layout, archive, files, removed);
    plan.Place();
    {
        PendingArchive pending(target);
        plan.WriteTo(archive, pending.File());
        // Windows renames nothing over a file that is still open.
        archive.Close();
        pending.Commit(options.outputPath.empty() || options.replaceExisting);
    }
    return plan.Summary();
}

}  // namespace brv
