#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands.h"
#include "entry_selection.h"
#include "table_writer.h"
#include "xpac/hash_text.h"
#include "xpac/name_guess.h"

namespace xpac {

namespace {

struct UnknownOptions {
    std::vector<std::string> namesPaths;
    std::vector<std::string> archives;
    OutputFormat format = OutputFormat::Text;
};

struct ArchiveCoverage {
    std::size_t resolved = 0;
    std::size_t total = 0;
};

struct FolderCount {
    std::string folder;  // as first seen
    std::size_t resolved = 0;
};

void Run(const UnknownOptions& options)
{
    brv::NameBase base;
    LoadBase(base, options.namesPaths);

    // Unknown hash -> the archives (by argument position) that hold it.
    std::map<std::uint32_t, std::vector<std::size_t>> unknown;
    std::vector<ArchiveCoverage> coverage(options.archives.size());
    // Top folders grouped as the hash groups names: ASCII case folded.
    std::map<std::string, FolderCount> folders;
    // Each table streams through: memory follows the distinct unknown hashes
    // and folders, never the count an archive declares.
    for (std::size_t a = 0; a < options.archives.size(); ++a) {
        brv::ArchiveTableReader table(options.archives[a]);
        if (!table.IsArchive())
            throw brv::XpacError(InvalidArchiveMessage(options.archives[a]));
        while (const auto entry = table.Next()) {
            ++coverage[a].total;
            // A name unpacking refuses as unsafe resolves nothing: its entry
            // goes under its fallback name, and its text is no folder.
            const EntryNaming naming = NameEntry(base, entry->nameHash);
            if (naming.known) {
                ++coverage[a].resolved;
                const std::string_view top = brv::TopFolderOf(naming.name);
                FolderCount& count = folders[brv::FoldCase(top)];
                if (count.resolved++ == 0)
                    count.folder = std::string(top);
                continue;
            }
            std::vector<std::size_t>& holders = unknown[entry->nameHash];
            if (holders.empty() || holders.back() != a)
                holders.push_back(a);
        }
    }

    TableWriter table(std::cout, options.format, true);
    table.BeginTable("unknown", {"hash", "archives"});
    for (const auto& [hash, holders] : unknown) {
        std::vector<std::string> names;
        for (const std::size_t a : holders)
            names.push_back(options.archives[a]);
        table.Row({brv::FormatHash(hash), Cell(std::move(names))});
    }
    table.BeginTable("archives", {"archive", "resolved", "total"});
    for (std::size_t a = 0; a < options.archives.size(); ++a)
        table.Row({options.archives[a], coverage[a].resolved, coverage[a].total});
    table.BeginTable("folders", {"folder", "resolved"});
    for (const auto& [folded, count] : folders)
        table.Row({count.folder, count.resolved});
    table.Finish();
}

}  // namespace

void AddUnknownCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "unknown",
        "list the hashes of ARCHIVE that the names list does not resolve (or resolves to a name unpacking refuses "
        "as unsafe), sorted, each once with the archives that hold it; then resolved and total entries per "
        "archive, and resolved entries per top folder (\"\" for names outside any folder)");
    auto options = std::make_shared<UnknownOptions>();
    command->add_option("ARCHIVE", options->archives, "XPAC archives")->required();
    AddNamesOption(*command, options->namesPaths);
    AddFormatOption(*command, options->format);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
