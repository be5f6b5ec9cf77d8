#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "entry_selection.h"
#include "progress.h"
#include "xpac/archive_reader.h"
#include "xpac/unpack.h"
#include "xpac/xpac_error.h"

namespace xpac {

namespace {

struct ExtractOptions {
    std::vector<std::string> namesPaths;
    std::vector<std::string> archives;
    std::string outputFolder;
    bool quiet = false;
    EntrySelection selection;
};

struct Tally {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unknown = 0;
    std::uint64_t refused = 0;
};

// Counts what the unpacking reports and, on a terminal, keeps a progress
// bar up to date.
class ExtractEvents : public brv::UnpackEvents {
public:
    explicit ExtractEvents(std::unique_ptr<ProgressBar> progress) : progress_(std::move(progress)) {}

    void EntryStarted(std::uint32_t /*index*/, std::int32_t /*count*/) override { refused_ = false; }
    void EntryResolved(const std::string& /*name*/, std::uint32_t /*dataOffset*/, std::uint32_t dataSize) override
    {
        // Only entries the filter takes get here, so only they count as refused.
        if (refused_)
            ++tally.refused;
        pendingBytes_ = dataSize;
        if (progress_)
            progress_->Update(tally.entries, tally.bytes);
    }
    void EntryWritten() override
    {
        ++tally.entries;
        tally.bytes += pendingBytes_;
        if (progress_)
            progress_->Update(tally.entries, tally.bytes);
    }
    void UnpackFinished() override { ClearProgress(); }
    void NameRefused(const std::string& /*name*/, std::uint32_t /*hash*/) override { refused_ = true; }

    void ClearProgress()
    {
        if (progress_)
            progress_->Clear();
    }

    Tally tally;

private:
    std::unique_ptr<ProgressBar> progress_;
    std::uint32_t pendingBytes_ = 0;
    bool refused_ = false;
};

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The bar needs the totals of what will be written before the first entry:
// one pass over the table, a block at a time. The pass never decides how the
// command ends: a table it cannot read whole fails the unpacking at the same
// entry, with the same message and the same files written as without a bar,
// and the bar counts what it could read.
std::unique_ptr<ProgressBar> MakeProgressBar(const std::string& archive, const brv::NameBase& base,
                                             const EntrySelection& selection)
{
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    try {
        brv::ArchiveReader table(archive);
        if (!table.IsArchive())
            return nullptr;
        while (const auto entry = table.Next()) {
            const EntryNaming naming = NameEntry(base, entry->nameHash);
            if (selection.Takes(naming.name, naming.known)) {
                ++entries;
                bytes += entry->dataSize;
            }
        }
    } catch (const brv::XpacError&) {
        // The unpacking meets the same failure and reports it.
    }
    return std::make_unique<ProgressBar>(FileNameOf(archive), entries, bytes);
}

void PrintSummary(const std::string& archive, const Tally& tally, double seconds)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s\n", seconds);
    std::cerr << archive + ": " + std::to_string(tally.entries) + " entries, " + std::to_string(tally.bytes) +
                     " bytes, " + std::to_string(tally.unknown) + " unknown names, " + std::to_string(tally.refused) +
                     " names refused as unsafe, " + time
              << std::flush;
}

// The file of such a hash holds its last record's data, while a game reads
// the first's: a user who packs the tree again should know.
void WarnOfHashesWithDataOfTheirOwn(const std::string& archive, const brv::NameBase& base,
                                    const EntrySelection& selection)
{
    brv::ArchiveReader reader(archive);
    const auto layout = reader.ReadTable();
    if (!layout)
        return;
    for (const std::uint32_t hash : brv::HashesWithDataOfTheirOwn(reader, *layout)) {
        const EntryNaming naming = NameEntry(base, hash);
        if (!selection.Takes(naming.name, naming.known))
            continue;
        const auto records = std::count_if(layout->entries.begin(), layout->entries.end(),
                                           [&](const brv::XpacEntry& entry) { return entry.nameHash == hash; });
        std::cerr << "xpac: " + archive + ": the " + std::to_string(records) + " records of \"" +
                         naming.name +
                         "\" hold data of their own; the file holds the last one's, a game reads the first's\n"
                  << std::flush;
    }
}

void ExtractOne(const std::string& archive, const brv::NameBase& base, const ExtractOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    ExtractEvents events(!options.quiet && StandardErrorIsTerminal()
                             ? MakeProgressBar(archive, base, options.selection)
                             : nullptr);
    brv::UnpackOptions unpackOptions;
    unpackOptions.outputRoot = options.outputFolder;
    unpackOptions.filter = [&](const std::string& name, std::uint32_t hash) {
        const EntryNaming naming = NameEntry(base, hash);
        if (!options.selection.Takes(name, naming.known))
            return false;
        // Refused names have a count of their own.
        if (!naming.known && !naming.refused)
            ++events.tally.unknown;
        return true;
    };
    brv::UnpackResult result;
    try {
        result = brv::UnpackArchive(archive, base, events, unpackOptions);
    } catch (...) {
        events.ClearProgress();
        throw;
    }
    if (result == brv::UnpackResult::InvalidSignature)
        throw brv::XpacError(InvalidArchiveMessage(archive));
    WarnOfHashesWithDataOfTheirOwn(archive, base, options.selection);
    if (!options.quiet)
        PrintSummary(archive, events.tally,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void Run(const ExtractOptions& options)
{
    brv::NameBase base;
    LoadBase(base, options.namesPaths);
    if (options.archives.size() == 1) {
        const std::string& archive = options.archives.front();
        NamingArchive(archive, [&] { ExtractOne(archive, base, options); });
        return;
    }
    // One archive that fails does not stop the others; each failure is
    // named with its archive as it comes, and the exit code tells of them.
    std::size_t failed = 0;
    for (const std::string& archive : options.archives) {
        try {
            ExtractOne(archive, base, options);
        } catch (const brv::XpacError& error) {
            ++failed;
            const std::string message = FailureText(error);
            const std::string prefix = archive + ": ";
            std::cerr << "xpac: " + (message.starts_with(prefix) ? std::string() : prefix) + message + '\n' << std::flush;
        }
    }
    if (failed > 0)
        throw ReportedFailure();
}

}  // namespace

void AddExtractCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "extract",
        "write the entries of each ARCHIVE to a folder named after it (or to DIR), and say how it went; a "
        "progress bar on standard error when it is a terminal; an archive that fails does not stop the others");
    auto options = std::make_shared<ExtractOptions>();
    AddNamesOption(*command, options->namesPaths);
    command->add_option("ARCHIVE", options->archives, "XPAC archives")->required();
    command->add_option("-o,--output", options->outputFolder, "write the entries straight into DIR")
        ->type_name("DIR");
    command->add_flag("-q,--quiet", options->quiet, "no summary line and no progress bar");
    AddSelectionOptions(*command, options->selection);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
