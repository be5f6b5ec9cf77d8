#include <iostream>
#include <memory>
#include <string>

#include "archive_table.h"
#include "commands.h"
#include "entry_selection.h"
#include "hash_text.h"
#include "table_writer.h"
#include "unpack.h"
#include "xpac_error.h"

namespace xpac {

namespace {

struct ListOptions {
    std::string namesPath;
    std::string archive;
    OutputFormat format = OutputFormat::Text;
    EntrySelection selection;
};

void WriteTextRows(const brv::ArchiveTable& table, const brv::NameBase& base, const EntrySelection& selection)
{
    std::string row;
    for (const brv::XpacEntry& entry : table.entries) {
        row = brv::WrittenName(base, entry.nameHash);
        if (!selection.Takes(row, base.FindName(entry.nameHash).has_value()))
            continue;
        row += '\t';
        row += brv::FormatOffset(entry.dataOffset);
        row += '\t';
        row += std::to_string(entry.dataSize);
        row += '\n';
        std::cout << row;
    }
}

// csv and json carry every field: the hash for names not yet known, the
// numbers as numbers for scripts.
void WriteTable(const brv::ArchiveTable& table, const brv::NameBase& base, const ListOptions& options)
{
    TableWriter writer(std::cout, options.format);
    writer.BeginTable("entries", {"hash", "name", "offset", "size", "known"});
    for (const brv::XpacEntry& entry : table.entries) {
        const std::string name = brv::WrittenName(base, entry.nameHash);
        const bool known = base.FindName(entry.nameHash).has_value();
        if (options.selection.Takes(name, known))
            writer.Row({brv::FormatHash(entry.nameHash), name, entry.dataOffset, entry.dataSize, Cell::Boolean(known)});
    }
    writer.Finish();
}

void Run(const ListOptions& options)
{
    // The table first: a file that is no archive fails before a long list loads.
    const auto table = brv::ReadArchiveTable(options.archive);
    if (!table)
        throw brv::XpacError(InvalidArchiveMessage(options.archive));
    brv::NameBase base;
    LoadBase(base, options.namesPath);
    if (options.format == OutputFormat::Text)
        WriteTextRows(*table, base, options.selection);
    else
        WriteTable(*table, base, options);
}

}  // namespace

void AddListCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "list",
        "print the table of ARCHIVE in table order: name, offset and size of each entry, tab-separated; with "
        "--format csv or json: hash, name, offset, size and known (whether the names list has the name)");
    auto options = std::make_shared<ListOptions>();
    AddNamesOption(*command, options->namesPath);
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    AddFormatOption(*command, options->format);
    AddSelectionOptions(*command, options->selection);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac

namespace xpac {

std::string InvalidArchiveMessage(const std::string& archivePath) { return archivePath + ": Invalid XPAC archive!"; }

}  // namespace xpac
