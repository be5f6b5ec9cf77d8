/*
 * Applies folders of files and removals to an archive or, given neither, only clears up after an
 * earlier run. Run checks the arguments, translates them into the library's options and makes one
 * UpdateArchive call, during which the left-over callback may report and set a flag. A run with
 * changes then tells its summary on standard error: the notes on shared hashes first, then the
 * line of counts. Clearing up takes the same call, as an update with no changes in it.
 */
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "xpac/archive_update.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace xpac {

namespace {

struct UpdateCommandOptions {
    std::string archive;
    std::vector<std::string> sources;
    std::vector<std::string> namesPaths;
    std::string output;
    std::vector<std::string> removals;
    double waitSeconds = 0;
    bool copy = false;
    bool force = false;
    bool quiet = false;
};

void Run(const UpdateCommandOptions& options)
{
    if (!options.output.empty() && !options.force && brv::PathExists(options.output))
        throw brv::XpacError(options.output + ": the file exists; --force replaces it");
    // With no SOURCE and no --remove there is no change to write to NEW, so that case is refused
    // with --output; without --output the run goes on to settle.
    const bool settleOnly = options.sources.empty() && options.removals.empty();
    if (settleOnly && !options.output.empty())
        throw UsageError("update: nothing to do: give a SOURCE folder or --remove");
    const std::string& target = options.output.empty() ? options.archive : options.output;
    brv::UpdateOptions update;
    update.sources = options.sources;
    for (const std::string& removal : options.removals)
        update.removals.push_back(EntryArgument(removal));
    update.outputPath = options.output;
    update.replaceExisting = options.force;
    update.throughCopy = options.copy;
    update.waitSeconds = options.waitSeconds;
    // Set by the callback during UpdateArchive, whatever became of the left-over file, so "nothing
    // to roll back" is printed only when none was reported.
    bool settled = false;
    update.onLeftOver = [&](const brv::LeftOverFile& leftOver) {
        settled = true;
        TellOfLeftOver(leftOver);
    };
    std::optional<brv::UpdateSummary> summary;
    NamingArchive(options.archive, [&] { summary = brv::UpdateArchive(options.archive, update); });
    if (!summary)
        throw brv::XpacError(InvalidArchiveMessage(options.archive));
    // Nothing to change: the run only settles what a killed run left.
    if (settleOnly) {
        if (!settled && !options.quiet)
            std::cerr << options.archive + ": nothing to roll back\n" << std::flush;
        return;
    }
    // Stands before the quiet test: --quiet drops the counts but not these notes, which tell of
    // records overwritten or a file that changed nothing.
    for (const brv::SharedHashUpdate& shared : summary->sharedHashes)
        std::cerr << "xpac: " + options.archive + ": the " + std::to_string(shared.records) + " records of \"" +
                         shared.name +
                         (shared.replaced ? "\" held data of their own; all now hold the file's\n"
                                          : "\" hold data of their own; the file matches one of them, so none was "
                                            "changed\n")
                  << std::flush;
    if (options.quiet)
        return;
    // Names target, the file that holds the result, where the notes above name ARCHIVE.
    std::cerr << target + ": " + std::to_string(summary->replaced) + " replaced, " + std::to_string(summary->added) +
                     " added, " + std::to_string(summary->removed) + " removed, " + std::to_string(summary->unchanged) +
                     " unchanged, " + std::to_string(summary->bytes) + " bytes\n"
              << std::flush;
}

}  // namespace

void AddUpdateCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "update",
        "put the files of each SOURCE folder into ARCHIVE: a file whose hash ARCHIVE has replaces that entry's data, "
        "keeping its record's place and reserved word; a new one is added at the end of the table; everything else "
        "stays byte for byte. ARCHIVE is changed where it stands, in time that follows the change, under a rollback "
        "journal: a killed run leaves ARCHIVE as it was, or to be rolled back by the next run");
    auto options = std::make_shared<UpdateCommandOptions>();
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    command->add_option("SOURCE", options->sources, "folder of changed and new files, named as unpacking names them");
    // Taken so command lines written for extract work; matching goes by the
    // hash of a file's name, which needs no list.
    AddNamesOption(*command, options->namesPaths, "names list (not needed: files are matched by hash)");
    command->add_option("-o,--output", options->output, "write the updated archive to NEW; ARCHIVE stays")
        ->type_name("NEW");
    // Each --remove takes one value: otherwise in "update a.xpac --remove x src" the folder src
    // would be read as a second removal.
    command
        ->add_option("--remove", options->removals,
                     "drop the entries of this name (\\ or / between folders) or hash (repeatable)")
        ->type_name("NAME|HASH")
        ->allow_extra_args(false);
    // excludes looks --output up by its name as this runs, so that option must be added first.
    command->add_flag("--copy", options->copy,
                      "write a whole copy of ARCHIVE with the change and rename it over ARCHIVE, for programs that "
                      "may hold ARCHIVE open")
        ->excludes("--output");
    AddWaitOption(*command, options->waitSeconds);
    command->add_flag("--force", options->force, "replace NEW if it exists");
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
