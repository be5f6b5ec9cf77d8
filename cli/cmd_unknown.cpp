#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <cstdint>
#include <vector>

#include "commands.h"
#include "entry_selection.h"
#include "table_writer.h"
#include "xpac/entry_contents.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"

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

// The content types met, each with a small number of its own, so that an
// unknown entry takes 8 bytes: its type's number above its hash.
class TypeNumbers {
public:
    std::uint64_t Key(const brv::ContentType& type, std::uint32_t hash)
    {
        auto found = std::find(types_.begin(), types_.end(), &type);
        if (found == types_.end())
            found = types_.insert(types_.end(), &type);
        return static_cast<std::uint64_t>(found - types_.begin()) << 32 | hash;
    }
    const brv::ContentType& TypeOf(std::uint64_t key) const { return *types_[key >> 32]; }
    // Type numbers in the order of their names.
    std::vector<std::uint64_t> ByName() const
    {
        std::vector<std::uint64_t> numbers(types_.size());
        for (std::size_t t = 0; t < numbers.size(); ++t)
            numbers[t] = t;
        std::sort(numbers.begin(), numbers.end(),
                  [&](std::uint64_t a, std::uint64_t b) { return types_[a]->name < types_[b]->name; });
        return numbers;
    }

private:
    std::vector<const brv::ContentType*> types_;
};

struct Survey {
    // Per archive, its unknown entries as sorted, distinct keys (TypeNumbers).
    std::vector<std::vector<std::uint64_t>> unknown;
    std::vector<ArchiveCoverage> coverage;
    // Top folders grouped as the hash groups names: ASCII case folded.
    std::map<std::string, FolderCount> folders;
    TypeNumbers types;
};

// Each table streams through: memory follows the unknown entries, 8 bytes
// each, and the folders, never the count an archive declares.
void SurveyArchive(const brv::NameBase& base, const std::string& path, Survey& survey)
{
    brv::EntryContentReader reader(path);
    if (!reader.IsArchive())
        throw brv::XpacError(InvalidArchiveMessage(path));
    ArchiveCoverage& coverage = survey.coverage.emplace_back();
    std::vector<std::uint64_t>& unknown = survey.unknown.emplace_back();
    while (const auto entry = reader.Next()) {
        ++coverage.total;
        // A name unpacking refuses as unsafe resolves nothing: its entry
        // goes under its fallback name, and its text is no folder.
        const EntryNaming naming = NameEntry(base, entry->nameHash);
        if (!naming.known) {
            unknown.push_back(survey.types.Key(reader.TypeOf(*entry), entry->nameHash));
            continue;
        }
        ++coverage.resolved;
        const std::string_view top = brv::TopFolderOf(naming.name);
        FolderCount& count = survey.folders[brv::FoldCase(top)];
        if (count.resolved++ == 0)
            count.folder = std::string(top);
    }
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    unknown.shrink_to_fit();
}

// Calls row(key, archives) for each key of one type number in hash order,
// merging the archives' sorted keys: a hash whose data is of two types in
// two archives is a row under each.
template <class Row>
void MergeType(const Survey& survey, std::uint64_t type, const Row& row)
{
    const std::size_t count = survey.unknown.size();
    std::vector<std::vector<std::uint64_t>::const_iterator> at(count), end(count);
    for (std::size_t a = 0; a < count; ++a) {
        const auto& keys = survey.unknown[a];
        at[a] = std::lower_bound(keys.begin(), keys.end(), type << 32);
        end[a] = std::lower_bound(keys.begin(), keys.end(), (type + 1) << 32);
    }
    for (;;) {
        std::uint64_t next = UINT64_MAX;
        for (std::size_t a = 0; a < count; ++a)
            if (at[a] != end[a])
                next = std::min(next, *at[a]);
        if (next == UINT64_MAX)
            return;
        std::vector<std::size_t> holders;
        for (std::size_t a = 0; a < count; ++a)
            if (at[a] != end[a] && *at[a] == next) {
                holders.push_back(a);
                ++at[a];
            }
        row(next, holders);
    }
}

void Run(const UnknownOptions& options)
{
    brv::NameBase base;
    LoadBase(base, options.namesPaths);
    Survey survey;
    for (const std::string& archive : options.archives)
        NamingArchive(archive, [&] { SurveyArchive(base, archive, survey); });

    TableWriter table(std::cout, options.format, true);
    // Grouped by what the data is: the names of one group often share a pattern.
    table.BeginTable("unknown", {"hash", "type", "archives"});
    std::vector<std::pair<std::string_view, std::size_t>> typeCounts;
    for (const std::uint64_t type : survey.types.ByName()) {
        const std::string_view name = survey.types.TypeOf(type << 32).name;
        std::size_t hashes = 0;
        MergeType(survey, type, [&](std::uint64_t key, const std::vector<std::size_t>& holders) {
            std::vector<std::string> names;
            for (const std::size_t a : holders)
                names.push_back(options.archives[a]);
            table.Row({brv::FormatHash(static_cast<std::uint32_t>(key)), name, Cell(std::move(names))});
            ++hashes;
        });
        typeCounts.emplace_back(name, hashes);
    }
    table.BeginTable("types", {"type", "unknown"});
    for (const auto& [name, hashes] : typeCounts)
        table.Row({name, hashes});
    table.BeginTable("archives", {"archive", "resolved", "total"});
    for (std::size_t a = 0; a < options.archives.size(); ++a)
        table.Row({options.archives[a], survey.coverage[a].resolved, survey.coverage[a].total});
    table.BeginTable("folders", {"folder", "resolved"});
    for (const auto& [folded, count] : survey.folders)
        table.Row({count.folder, count.resolved});
    table.Finish();
}

}  // namespace

void AddUnknownCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "unknown",
        "list the hashes of ARCHIVE that the names list does not resolve (or resolves to a name unpacking refuses "
        "as unsafe), grouped by the content type of their data (png, ogg, text, ...; \"data\" when nothing tells), "
        "sorted within each type, each once with the archives that hold it; then the count per type, resolved and "
        "total entries per archive, and resolved entries per top folder (\"\" for names outside any folder)");
    auto options = std::make_shared<UnknownOptions>();
    command->add_option("ARCHIVE", options->archives, "XPAC archives")->required();
    AddNamesOption(*command, options->namesPaths);
    AddFormatOption(*command, options->format);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
