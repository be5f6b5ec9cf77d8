/*
 * Turns archive entries into CSV lines and writes them to a file in the order the view gives.
 * ExportRows writes the column line first, with the call that starts the file, then gathers the
 * lines from ExportLine and appends them in pieces. An empty view therefore still leaves a file
 * with its column line.
 */
#include "list_export.h"

#include "xpac/system_files.h"

namespace explorer {

namespace {

// Written a piece at a time: a million rows never stand in memory at once.
constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

std::string ExportLine(ArchiveModel& model, std::size_t index, const EvidenceOf& evidence)
{
    const Entry& entry = model.At(index);
    const std::string name = model.Name(index);
    brv::ListedEntry listed;
    listed.hash = entry.hash;
    listed.name = name;
    if (!model.IsPending(index))
        listed.offset = entry.offset;
    listed.size = entry.size;
    listed.known = entry.state == EntryState::Known || entry.state == EntryState::Added;
    listed.refused = entry.state == EntryState::Refused;
    listed.type = model.TypeOf(index).name;
    // Runs once the other fields are filled, so the callback sees them and can change them.
    if (evidence)
        evidence(static_cast<std::uint32_t>(index), listed);
    return brv::CsvLine(brv::EntryListRow(listed));
}

void ExportRows(ArchiveModel& model, const EntryView& rows, const std::string& path, const EvidenceOf& evidence)
{
    model.TellTypes();
    brv::WriteWholeFile(path, brv::CsvLine(brv::EntryListColumns()));
    std::string piece;
    for (std::size_t row = 0; row < rows.Size(); ++row) {
        piece += ExportLine(model, rows[row], evidence);
        // Tested after a line is added, so a piece ends on a whole line and may run past 1 MiB by
        // part of one.
        if (piece.size() >= kPieceBytes) {
            brv::AppendToFile(path, piece);
            piece.clear();
        }
    }
    if (!piece.empty())
        brv::AppendToFile(path, piece);
}

}  // namespace explorer
