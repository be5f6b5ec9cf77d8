/*
 * Compares two archives by name hash and prints which entries were added, changed or removed. Run
 * groups the entries of both tables by hash, walks every hash that either side has, and pairs
 * entries of the same hash by position. A pair with equal sizes still has its data compared
 * through the two archive readers. The rows go to standard output and the totals to standard
 * error, so a script can take the table alone.
 */
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "entry_selection.h"
#include "table_writer.h"
#include "xpac/archive_reader.h"
#include "xpac/hash_text.h"

namespace xpac {

namespace {

struct DiffOptions {
    std::vector<std::string> namesPaths;
    std::string oldPath;
    std::string newPath;
    OutputFormat format = OutputFormat::Text;
    brv::ReadOptions read;
};

// Entries of one archive by hash, in table order within a hash.
using EntriesByHash = std::map<std::uint32_t, std::vector<brv::XpacEntry>>;

EntriesByHash ByHash(const brv::ArchiveTable& table)
{
    EntriesByHash byHash;
    for (const brv::XpacEntry& entry : table.entries)
        byHash[entry.nameHash].push_back(entry);
    return byHash;
}

// The order counts: Run sorts the rows by it, and indexes both kChangeNames and its counters with
// it.
enum class Change { Added, Changed, Removed };
constexpr const char* kChangeNames[] = {"added", "changed", "removed"};

struct Difference {
    Change change;
    std::uint32_t hash;
    // Null on the side that lacks the entry. Otherwise these point into the vectors of Run's two
    // maps, which must stay alive and unchanged until the last row is written.
    const brv::XpacEntry* oldEntry;
    const brv::XpacEntry* newEntry;
};

void Run(const DiffOptions& options)
{
    brv::NameBase base;
    LoadBase(base, options.namesPaths);
    const brv::ArchiveTable oldTable = ReadArchiveOrFail(options.oldPath);
    const brv::ArchiveTable newTable = ReadArchiveOrFail(options.newPath);
    brv::ArchiveReader oldData(options.oldPath, options.read);
    brv::ArchiveReader newData(options.newPath, options.read);

    const EntriesByHash oldByHash = ByHash(oldTable);
    const EntriesByHash newByHash = ByHash(newTable);
    std::vector<Difference> differences;
    std::size_t unchanged = 0;
    // Both arms of the conditionals below are const lvalues of one type, so olds and news refer to
    // the stored vectors, not to copies. The pointers kept in differences depend on that.
    static const std::vector<brv::XpacEntry> kNoEntries;
    std::vector<std::uint32_t> hashes;
    for (const auto& [hash, entries] : oldByHash)
        hashes.push_back(hash);
    // Hashes already taken from the old archive are skipped, so each hash is walked once.
    for (const auto& [hash, entries] : newByHash)
        if (!oldByHash.contains(hash))
            hashes.push_back(hash);
    std::sort(hashes.begin(), hashes.end());
    for (const std::uint32_t hash : hashes) {
        const auto oldIt = oldByHash.find(hash);
        const auto newIt = newByHash.find(hash);
        const auto& olds = oldIt != oldByHash.end() ? oldIt->second : kNoEntries;
        // With two old and three new entries of one hash, positions 0 and 1 are compared and
        // position 2 is added.
        const auto& news = newIt != newByHash.end() ? newIt->second : kNoEntries;
        // Entries that share a hash pair up in table order.
        for (std::size_t k = 0; k < std::max(olds.size(), news.size()); ++k) {
            if (k >= olds.size())
                differences.push_back({Change::Added, hash, nullptr, &news[k]});
            else if (k >= news.size())
                differences.push_back({Change::Removed, hash, &olds[k], nullptr});
            else if (olds[k].dataSize != news[k].dataSize || !brv::SameEntryData(oldData, olds[k], newData, news[k]))
                differences.push_back({Change::Changed, hash, &olds[k], &news[k]});
            else
                ++unchanged;
        }
    }
    // A stable sort keeps ascending hashes, and table order within a hash, inside each kind of
    // change.
    std::stable_sort(differences.begin(), differences.end(),
                     [](const Difference& a, const Difference& b) { return a.change < b.change; });

    TableWriter table(std::cout, options.format);
    table.BeginTable("differences", {"change", "hash", "name", "old_size", "new_size"});
    std::size_t counts[3] = {};
    for (const Difference& difference : differences) {
        ++counts[static_cast<int>(difference.change)];
        // As listings show names: none for an unknown hash or a name refused as unsafe.
        const EntryNaming naming = NameEntry(base, difference.hash);
        table.Row({kChangeNames[static_cast<int>(difference.change)], brv::FormatHash(difference.hash),
                   naming.known ? Cell(naming.name) : Cell(),
                   difference.oldEntry ? Cell(difference.oldEntry->dataSize) : Cell(),
                   difference.newEntry ? Cell(difference.newEntry->dataSize) : Cell()});
    }
    table.Finish();
    std::cout.flush();
    std::cerr << counts[0] << " added, " << counts[1] << " changed, " << counts[2] << " removed, "
              << unchanged << " unchanged\n";
}

}  // namespace

void AddDiffCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "diff",
        "entries added, changed (other size or other bytes) and removed between OLD and NEW versions of an "
        "archive, by hash, with the names the list knows; entries that share a hash pair up in table order");
    // The parser writes into these options after this function has returned; the callback's copy
    // of the pointer keeps them alive until then.
    auto options = std::make_shared<DiffOptions>();
    command->add_option("OLD", options->oldPath, "the earlier archive")->required();
    command->add_option("NEW", options->newPath, "the later archive")->required();
    AddWaitOption(*command, options->read.waitSeconds, true);
    AddNamesOption(*command, options->namesPaths);
    AddFormatOption(*command, options->format);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
