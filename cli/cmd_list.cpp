#include <iostream>
#include <memory>
#include <string>

#include "archive_table.h"
#include "commands.h"
#include "hash_text.h"
#include "unpack.h"
#include "xpac_error.h"

namespace xpac {

namespace {

struct ListOptions {
    std::string namesPath;
    std::string archive;
};

void Run(const ListOptions& options)
{
    // The table first: a file that is no archive fails before a long list loads.
    const auto table = brv::ReadArchiveTable(options.archive);
    if (!table)
        throw brv::XpacError(InvalidArchiveMessage(options.archive));
    brv::NameBase base;
    LoadBase(base, options.namesPath);
    std::string row;
    for (const brv::XpacEntry& entry : table->entries) {
        row = brv::WrittenName(base, entry.nameHash);
        row += '\t';
        row += brv::FormatOffset(entry.dataOffset);
        row += '\t';
        row += std::to_string(entry.dataSize);
        row += '\n';
        std::cout << row;
    }
}

}  // namespace

void AddListCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "list", "print the table of ARCHIVE: name, offset and size of each entry, tab-separated, in table order");
    auto options = std::make_shared<ListOptions>();
    AddNamesOption(*command, options->namesPath);
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    command->callback([options] { Run(*options); });
}

}  // namespace xpac

namespace xpac {

std::string InvalidArchiveMessage(const std::string& archivePath) { return archivePath + ": Invalid XPAC archive!"; }

}  // namespace xpac
