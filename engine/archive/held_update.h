#pragma once

// Changes in place of an archive whose writer session the caller already
// holds: for the mod packages, which keep their store beside the archive in
// step with it under the same lock, and which make packages of chosen files
// as update takes them.

#include <cstdint>
#include <optional>
#include <string>

#include "archive/writer_session.h"
#include "xpac/archive_update.h"
#include "xpac/pack.h"

namespace brv {

// UpdateArchive where the archive stands (outputPath and throughCopy are
// not used), under the session's lock. Throws as UpdateArchive does.
std::optional<UpdateSummary> UpdateHeldArchive(WriterSession& session, const std::string& archivePath,
                                               const UpdateOptions& options);

// Puts start over the archive's first bytes under the rollback journal, then
// cuts the archive to length: the archive as it was before changes that only
// wrote over its start and past its end. A kill before the cut leaves the
// start put back and unreferenced bytes after the data. Throws "Stream write error" and the
// journal's failures.
void RestoreHeldArchive(WriterSession& session, const std::string& archivePath, const std::string& start,
                        std::uint64_t length);

// A file chosen by itself as UpdateArchive takes it: its stored hash and
// size, checked against its stamp and for a name an archive can hold. Throws
// as UpdateArchive does for such a file.
PackedEntry CheckedChosenFile(const std::string& archivePath, const UpdateFile& file);

}  // namespace brv
