#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "entry_selection.h"
#include "hash_text.h"
#include "platform/file.h"
#include "table_writer.h"

namespace xpac {

namespace {

struct DiffOptions {
    std::string namesPath;
    std::string oldPath;
    std::string newPath;
    OutputFormat format = OutputFormat::Text;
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

// Reads up to size bytes at offset; fewer where the file ends.
std::size_t ReadAt(brv::platform::File& file, std::uint64_t offset, char* buffer, std::size_t size)
{
    if (offset >= file.Size())
        return 0;
    file.Seek(offset);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t step = file.Read(buffer + got, size - got);
        if (step == 0)
            break;
        got += step;
    }
    return got;
}

// True when both entries hold the same bytes. Data that runs past the end of
// its file differs from data that does not.
bool SameContent(brv::platform::File& oldFile, const brv::XpacEntry& oldEntry, brv::platform::File& newFile,
                 const brv::XpacEntry& newEntry)
{
    static constexpr std::size_t kChunk = 65536;
    std::vector<char> oldBytes(kChunk);
    std::vector<char> newBytes(kChunk);
    for (std::uint64_t done = 0; done < oldEntry.dataSize;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, oldEntry.dataSize - done));
        const std::size_t oldGot = ReadAt(oldFile, oldEntry.dataOffset + done, oldBytes.data(), want);
        const std::size_t newGot = ReadAt(newFile, newEntry.dataOffset + done, newBytes.data(), want);
        if (oldGot != newGot || !std::equal(oldBytes.begin(), oldBytes.begin() + static_cast<std::ptrdiff_t>(oldGot),
                                            newBytes.begin()))
            return false;
        if (oldGot < want)
            return true;  // both end at the same place with the same bytes
        done += want;
    }
    return true;
}

enum class Change { Added, Changed, Removed };
constexpr const char* kChangeNames[] = {"added", "changed", "removed"};

struct Difference {
    Change change;
    std::uint32_t hash;
    const brv::XpacEntry* oldEntry;
    const brv::XpacEntry* newEntry;
};

void Run(const DiffOptions& options)
{
    brv::NameBase base;
    LoadBase(base, options.namesPath);
    const brv::ArchiveTable oldTable = ReadArchiveOrFail(options.oldPath);
    const brv::ArchiveTable newTable = ReadArchiveOrFail(options.newPath);
    brv::platform::File oldFile =
        brv::platform::File::OpenForReading(options.oldPath, brv::platform::Sharing::OthersMayRead);
    brv::platform::File newFile =
        brv::platform::File::OpenForReading(options.newPath, brv::platform::Sharing::OthersMayRead);

    const EntriesByHash oldByHash = ByHash(oldTable);
    const EntriesByHash newByHash = ByHash(newTable);
    std::vector<Difference> differences;
    std::size_t unchanged = 0;
    static const std::vector<brv::XpacEntry> kNoEntries;
    std::vector<std::uint32_t> hashes;
    for (const auto& [hash, entries] : oldByHash)
        hashes.push_back(hash);
    for (const auto& [hash, entries] : newByHash)
        if (!oldByHash.contains(hash))
            hashes.push_back(hash);
    std::sort(hashes.begin(), hashes.end());
    for (const std::uint32_t hash : hashes) {
        const auto oldIt = oldByHash.find(hash);
        const auto newIt = newByHash.find(hash);
        const auto& olds = oldIt != oldByHash.end() ? oldIt->second : kNoEntries;
        const auto& news = newIt != newByHash.end() ? newIt->second : kNoEntries;
        // Entries that share a hash pair up in table order.
        for (std::size_t k = 0; k < std::max(olds.size(), news.size()); ++k) {
            if (k >= olds.size())
                differences.push_back({Change::Added, hash, nullptr, &news[k]});
            else if (k >= news.size())
                differences.push_back({Change::Removed, hash, &olds[k], nullptr});
            else if (olds[k].dataSize != news[k].dataSize || !SameContent(oldFile, olds[k], newFile, news[k]))
                differences.push_back({Change::Changed, hash, &olds[k], &news[k]});
            else
                ++unchanged;
        }
    }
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
    auto options = std::make_shared<DiffOptions>();
    command->add_option("OLD", options->oldPath, "the earlier archive")->required();
    command->add_option("NEW", options->newPath, "the later archive")->required();
    AddNamesOption(*command, options->namesPath);
    AddFormatOption(*command, options->format);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
