/*
 * Rewrites an archive in the layout that LikeLayout gives its own records, keeping their present
 * data. The table is read through the session's file, the new archive is written to a
 * PendingArchive, and the session then replaces the old one with it.
 */
#include <optional>

#include "archive/archive_writer.h"
#include "archive/file_source.h"
#include "archive/like_layout.h"
#include "archive/pending_archive.h"
#include "archive/writer_session.h"
#include "platform/file.h"
#include "xpac/pack.h"
#include "xpac/xpac_error.h"

namespace brv {

// Returns nullopt when no table model could be read, an empty list when the layout needs no change
// and the archive is left alone, and otherwise what LayoutNotKept reported before the rewrite.
std::optional<std::vector<std::string>> CompactArchive(const std::string& archivePath, const PackOptions& options)
{
    const std::string target = platform::ResolveLinks(platform::FullPath(archivePath));
    WriterSession session(target, archivePath, WriterSession::Access::Write, options.waitSeconds, options.onLeftOver);
    if (!session.HoldsArchive())
        platform::File::OpenForReading(target, platform::Sharing::OthersMayRead);  // throws "Cannot open file ..."
    FileSource reads(session.File());
    const auto model = ReadXpacTable(reads, archivePath, TableUse::Rewriting);
    if (!model)
        return std::nullopt;
    std::vector<std::string> notKept = LayoutNotKept(*model);
    if (notKept.empty())
        return notKept;
    // As pack --like lays out the archive's own unpacking, every record with
    // the bytes it has now.
    LikeLayout layout(*model, nullptr);
    // Placed before the pending archive is made, so data that passes the offset limit throws
    // before any writing starts.
    layout.Place("Cannot pack \"" + target + "\": the files pass the 4 GiB that an archive's offsets reach");
    PendingArchive pending(target);
    const std::vector<DataPiece> pieces = layout.Pieces();
    WriteTally tally(options.watch, DataBytes(pieces), true);
    WriteArchive(pending.File(), EncodeHeaderAndTable(model->byteOrder, model->headerReserved, layout.Table()), pieces,
                 &session.File(), &tally);
    session.Replace(pending, true);
    return notKept;
}

}  // namespace brv
