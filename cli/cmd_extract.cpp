#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "unpack.h"
#include "xpac_error.h"

namespace xpac {

namespace {

struct ExtractOptions {
    std::string namesPath;
    std::vector<std::string> archives;
    std::string outputFolder;
    bool quiet = false;
};

struct Tally {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unknown = 0;
    std::uint64_t refused = 0;
};

// Counts what the unpacking reports and, on a terminal, keeps one progress
// line up to date.
class ExtractEvents : public brv::UnpackEvents {
public:
    ExtractEvents(const std::string& archive, bool showProgress) : archive_(archive), showProgress_(showProgress) {}

    void EntryStarted(std::uint32_t index, std::int32_t count) override
    {
        if (showProgress_)
            ShowProgress(index, count);
    }
    void EntryResolved(const std::string& /*name*/, std::uint32_t /*dataOffset*/, std::uint32_t dataSize) override
    {
        pendingBytes_ = dataSize;
    }
    void EntryWritten() override
    {
        ++tally.entries;
        tally.bytes += pendingBytes_;
    }
    void UnpackFinished() override { ClearProgress(); }
    void NameRefused(const std::string& /*name*/, std::uint32_t /*hash*/) override { ++tally.refused; }

    void ClearProgress()
    {
        if (progressShown_)
            std::fputs("\r\033[K", stderr);
        progressShown_ = false;
    }

    Tally tally;

private:
    // At most a few redraws a second: a terminal is slow next to small entries.
    void ShowProgress(std::uint32_t index, std::int32_t count)
    {
        const auto now = std::chrono::steady_clock::now();
        if (progressShown_ && now - lastDrawn_ < std::chrono::milliseconds(100))
            return;
        lastDrawn_ = now;
        progressShown_ = true;
        std::fprintf(stderr, "\r%s: entry %u of %d\033[K", archive_.c_str(), static_cast<unsigned>(index),
                     static_cast<int>(count));
        std::fflush(stderr);
    }

    const std::string& archive_;
    const bool showProgress_;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point lastDrawn_{};
    std::uint32_t pendingBytes_ = 0;
};

void PrintSummary(const std::string& archive, const Tally& tally, double seconds)
{
    std::fprintf(stderr, "%s: %llu entries, %llu bytes, %llu unknown names, %llu names refused as unsafe, %.2f s\n",
                 archive.c_str(), static_cast<unsigned long long>(tally.entries),
                 static_cast<unsigned long long>(tally.bytes), static_cast<unsigned long long>(tally.unknown),
                 static_cast<unsigned long long>(tally.refused), seconds);
}

void ExtractOne(const std::string& archive, const brv::NameBase& base, const ExtractOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    ExtractEvents events(archive, !options.quiet && StandardErrorIsTerminal());
    brv::UnpackOptions unpackOptions;
    unpackOptions.outputRoot = options.outputFolder;
    // Every entry is written; the filter only sees each hash, which tells
    // unknown names from names that the list gives.
    unpackOptions.filter = [&](const std::string& /*name*/, std::uint32_t hash) {
        if (!base.FindName(hash))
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
    if (!options.quiet)
        PrintSummary(archive, events.tally,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void Run(const ExtractOptions& options)
{
    brv::NameBase base;
    LoadBase(base, options.namesPath);
    for (const std::string& archive : options.archives)
        ExtractOne(archive, base, options);
}

}  // namespace

void AddExtractCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "extract", "write every entry of each ARCHIVE to a folder named after it (or to DIR), and say how it went");
    auto options = std::make_shared<ExtractOptions>();
    AddNamesOption(*command, options->namesPath);
    command->add_option("ARCHIVE", options->archives, "XPAC archives")->required();
    command->add_option("-o,--output", options->outputFolder, "write the entries straight into DIR")
        ->type_name("DIR");
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
