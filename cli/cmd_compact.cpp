/*
 * Runs archive compaction from the command line and reports what it dropped. AddCompactCommand
 * fills a CompactOptions, whose callback calls Run; Run passes the wait time and left-over handler
 * to brv::CompactArchive and turns its result into an error or into lines on standard error.
 */
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "xpac/pack.h"
#include "xpac/xpac_error.h"

namespace xpac {

namespace {

struct CompactOptions {
    std::string archive;
    double waitSeconds = 0;
    bool quiet = false;
};

void Run(const CompactOptions& options)
{
    brv::PackOptions compact;
    compact.waitSeconds = options.waitSeconds;
    compact.onLeftOver = TellOfLeftOver;
    // Three outcomes: no value means the archive is not valid and raises an error, an empty list
    // means there was nothing to compact, and otherwise each string describes one dropped part.
    std::optional<std::vector<std::string>> compacted;
    NamingArchive(options.archive, [&] { compacted = brv::CompactArchive(options.archive, compact); });
    if (!compacted)
        throw brv::XpacError(InvalidArchiveMessage(options.archive));
    // Comes after the validity check, so --quiet drops the report but still lets an invalid
    // archive fail.
    if (options.quiet)
        return;
    // The explorer's Compact tells the same, in a box.
    if (compacted->empty())
        std::cerr << options.archive + ": nothing to compact: the archive is laid out as packing lays one out\n";
    for (const std::string& part : *compacted)
        std::cerr << options.archive + ": compacted away: " + part + '\n';
    std::cerr << std::flush;
}

}  // namespace

void AddCompactCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "compact",
        "rewrite ARCHIVE in its own layout, as pack --like lays out its unchanged unpacking: its byte order, header, "
        "table and data alignment kept, the data after the table in table order, every record with data of its own "
        "(records of one hash that shared one range share one copy); what that drops (the old bytes of replaced and "
        "removed entries, gaps, bytes after the data) is told on standard error. The new archive is written beside, "
        "flushed and renamed over ARCHIVE; one with nothing to compact stays untouched");
    // Shared with the callback, because parsing fills these fields after this function has
    // returned.
    auto options = std::make_shared<CompactOptions>();
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    AddWaitOption(*command, options->waitSeconds);
    command->add_flag("-q,--quiet", options->quiet, "nothing on standard error unless something fails");
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
