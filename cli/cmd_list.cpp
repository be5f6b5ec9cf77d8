#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "entry_selection.h"
#include "table_writer.h"
#include "xpac/archive_reader.h"
#include "xpac/entry_contents.h"
#include "xpac/entry_listing.h"
#include "xpac/hash_text.h"
#include "xpac/xpac_error.h"

namespace xpac {

namespace {

struct ListOptions {
    std::vector<std::string> namesPaths;
    std::string archive;
    OutputFormat format = OutputFormat::Text;
    EntrySelection selection;
    brv::ReadOptions read;
};

// Rows go out as the records are read: the first at once, memory the same
// whatever count the archive declares, and where the table is cut short the
// rows before the cut stand before the error, as the unpacking writes the
// entries before it.
void WriteTextRows(brv::ArchiveReader& table, const brv::NameBase& base, const EntrySelection& selection)
{
    while (const auto entry = table.Next()) {
        EntryNaming naming = NameEntry(base, entry->nameHash);
        if (!selection.Takes(naming.name, naming.known))
            continue;
        std::string& row = naming.name;
        row += '\t';
        row += brv::FormatOffset(entry->dataOffset);
        row += '\t';
        row += std::to_string(entry->dataSize);
        row += '\n';
        std::cout << row;
    }
}

// csv and json carry every field: the hash for names not yet known, the
// numbers as numbers for scripts, whether the list's name was refused, what
// the data is, and what the evidence beside the list says of the name.
void WriteTable(brv::EntryContentReader& table, const brv::NameBase& base, const ListOptions& options)
{
    const brv::NameGrades grades = LoadGrades(base, options.namesPaths);
    TableWriter writer(std::cout, options.format);
    writer.BeginTable("entries", brv::EntryListColumns());
    try {
        while (const auto entry = table.Next()) {
            const EntryNaming naming = NameEntry(base, entry->nameHash);
            if (!options.selection.Takes(naming.name, naming.known))
                continue;
            brv::ListedEntry listed;
            listed.hash = entry->nameHash;
            listed.name = naming.name;
            listed.offset = entry->dataOffset;
            listed.size = entry->dataSize;
            listed.known = naming.known;
            listed.refused = naming.refused;
            listed.type = table.TypeOf(*entry).name;
            if (base.FindName(entry->nameHash))
                listed.grade = brv::GradeName(grades.GradeOf(entry->nameHash));
            listed.rivals = grades.RivalsOf(entry->nameHash);
            std::vector<Cell> cells;
            for (const brv::ListField& field : brv::EntryListRow(listed))
                cells.push_back(Cell::Of(field));
            writer.Row(cells);
        }
    } catch (const brv::XpacError&) {
        // The rows before the cut stay a whole document a script can read;
        // the error and the exit code tell it that more was promised.
        writer.Finish();
        throw;
    }
    writer.Finish();
}

// The header first: a file that is no archive fails before a long list
// loads. A failure of the archive's reading names the archive; the list's
// name their own files.
template <typename Reader, typename Write>
void ListWith(const ListOptions& options, Write write)
{
    std::optional<Reader> table;
    NamingArchive(options.archive, [&] { table.emplace(options.archive, options.read); });
    if (!table->IsArchive())
        throw brv::XpacError(InvalidArchiveMessage(options.archive));
    brv::NameBase base;
    LoadBase(base, options.namesPaths);
    NamingArchive(options.archive, [&] { write(*table, base); });
}

void Run(const ListOptions& options)
{
    if (options.format == OutputFormat::Text)
        ListWith<brv::ArchiveReader>(options, [&](brv::ArchiveReader& table, const brv::NameBase& base) {
            WriteTextRows(table, base, options.selection);
        });
    else
        ListWith<brv::EntryContentReader>(options, [&](brv::EntryContentReader& table, const brv::NameBase& base) {
            WriteTable(table, base, options);
        });
}

}  // namespace

void AddListCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "list",
        "print the table of ARCHIVE in table order: name, offset and size of each entry, tab-separated; with "
        "--format csv or json: hash, name, offset, size, known (whether the entry goes under the name the names "
        "list gives), refused (whether that name was refused as unsafe, so the entry goes under its fallback "
        "name), type (what the data is, told by its first bytes: png, ogg, text, ...; \"data\" when nothing "
        "tells), grade (of the list's name, from the evidence beside the list: confirmed, found, guessed or "
        "listed) and rivals (the list's other names for the hash)");
    auto options = std::make_shared<ListOptions>();
    AddNamesOption(*command, options->namesPaths);
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    AddFormatOption(*command, options->format);
    AddSelectionOptions(*command, options->selection);
    AddWaitOption(*command, options->read.waitSeconds, true);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
