#include <limits>
#include <map>
#include <optional>

#include "archive/archive_lock.h"
#include "archive/archive_writer.h"
#include "archive/file_source.h"
#include "archive/pending_archive.h"
#include "archive/rollback_journal.h"
#include "platform/file.h"
#include "xpac/pack.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

constexpr std::uint64_t kMaxWord = std::numeric_limits<std::uint32_t>::max();

// Every record in its place in the table, its data laid out again after the
// table in table order at the archive's alignment, read from the old archive.
std::vector<DataPiece> LayOutAgain(const std::string& archivePath, std::vector<XpacEntry>& table,
                                   std::uint32_t alignment)
{
    std::vector<DataPiece> pieces;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> placed;
    std::uint64_t position = kXpacHeaderSize + std::uint64_t{kXpacEntrySize} * table.size();
    for (XpacEntry& entry : table) {
        const std::pair<std::uint32_t, std::uint32_t> range{entry.dataOffset, entry.dataSize};
        if (entry.dataSize != 0) {
            if (const auto shared = placed.find(range); shared != placed.end()) {
                entry.dataOffset = shared->second;
                continue;
            }
        }
        const bool aligned = entry.dataSize != 0 || entry.dataOffset % alignment == 0;
        const std::uint64_t offset = aligned ? AlignUp(position, alignment) : position;
        if (offset + entry.dataSize > kMaxWord + 1)
            throw XpacError("Cannot pack \"" + platform::FullPath(archivePath) +
                            "\": the files pass the 4 GiB that an archive's offsets reach");
        if (entry.dataSize != 0) {
            pieces.push_back({offset, entry.dataSize, nullptr, entry.dataOffset});
            placed.emplace(range, static_cast<std::uint32_t>(offset));
            position = offset + entry.dataSize;
        }
        entry.dataOffset = static_cast<std::uint32_t>(offset);
    }
    return pieces;
}

}  // namespace

std::optional<std::vector<std::string>> CompactArchive(const std::string& archivePath, const PackOptions& options)
{
    const std::string target = platform::ResolveLinks(platform::FullPath(archivePath));
    // A journal a killed update left is rolled back first, as update does.
    const bool rollBack = platform::PathExists(JournalPath(target));
    ArchiveWriteLock lock(target, archivePath,
                          rollBack ? ArchiveWriteLock::Access::Update : ArchiveWriteLock::Access::Replace,
                          options.waitSeconds);
    RollBackLeftJournal(target, lock.File(), options.onLeftOver);
    for (const LeftOverFile& file : RemoveLeftOverFiles(target))
        if (options.onLeftOver)
            options.onLeftOver(file);
    FileSource reads(lock.File());
    const auto model = ReadXpacTable(reads, archivePath, TableUse::Rewriting);
    if (!model)
        return std::nullopt;
    std::vector<std::string> notKept = LayoutNotKept(*model);
    if (notKept.empty())
        return notKept;
    std::vector<XpacEntry> table = model->entries;
    const std::vector<DataPiece> pieces = LayOutAgain(archivePath, table, DataAlignment(model->entries));
    PendingArchive pending(target);
    WriteArchive(pending.File(), EncodeHeaderAndTable(model->byteOrder, model->headerReserved, table), pieces,
                 &lock.File());
    lock.ReleaseBeforeReplace();
    pending.Commit(true);
    return notKept;
}

}  // namespace brv
