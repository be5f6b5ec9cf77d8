/*
 * Declares the mod subcommands and runs them: each Add function sets up one subcommand's options
 * and a callback that hands them to the brv library and prints what comes back. The options sit
 * behind a shared_ptr that the callback captures by value, so the storage CLI11 writes into
 * outlives the Add function and is filled by the time the callback runs. Tab-separated rows go to
 * standard output, summaries and notices to standard error, so a pipe receives rows alone.
 * Argument combinations that the parser does not rule out are checked in the callbacks or in
 * RunMake, which throw UsageError before the library is called.
 */
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/mod_package.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace xpac {

namespace {

// An entry may carry no name, only its hash; the fallback is built from that hash, so the name
// column is filled by the same rule wherever entries are listed.
std::string ShownName(const brv::ModEntry& entry)
{
    return entry.name.empty() ? brv::FallbackName(entry.hash) : entry.name;
}

std::string Entries(std::size_t count) { return std::to_string(count) + (count == 1 ? " entry" : " entries"); }

struct MakeCommandOptions {
    std::string archive;
    std::string folder;
    std::vector<std::string> from;
    std::string output;
    brv::MakeModOptions make;
    bool quiet = false;
};

// Checks the arguments from cheap to costly, then builds the package from a folder or from two
// archives. Whether --from is empty decides the way taken, so the checks must leave exactly one of
// the two forms complete.
void RunMake(MakeCommandOptions& options)
{
    if (!options.from.empty() && options.from.size() != 2)
        throw UsageError("mod make: --from takes OLD and NEW");
    if (options.from.empty() && (options.archive.empty() || options.folder.empty()))
        throw UsageError("mod make: give ARCHIVE FOLDER, or --from OLD NEW");
    // Testing ARCHIVE is enough, as FOLDER is the second positional and is filled after it.
    if (!options.from.empty() && !options.archive.empty())
        throw UsageError("mod make: give ARCHIVE FOLDER or --from OLD NEW, not both");
    // An existing package is refused here, before any archive is read. The same flag travels on to
    // the library inside options.make.
    if (!options.make.replaceExisting && brv::PathExists(options.output))
        throw brv::XpacError(options.output + ": the file exists; --force replaces it");
    const brv::ModManifest manifest =
        options.from.empty() ? brv::MakeModFromFolder(options.archive, options.folder, options.output, options.make)
                             : brv::MakeModFromArchives(options.from[0], options.from[1], options.output, options.make);
    if (options.quiet)
        return;
    // Indexing the map creates a missing action with count zero, so the summary needs no special
    // case: two replacements and one addition give "2 replaced, 1 added, 0 removed".
    std::map<brv::ModAction, std::size_t> counts;
    for (const brv::ModEntry& entry : manifest.entries)
        ++counts[entry.action];
    // Joined into one string first, because cerr flushes after each insertion and separate pieces
    // could be interleaved with other output.
    std::cerr << options.output + ": " + std::to_string(counts[brv::ModAction::Replace]) + " replaced, " +
                     std::to_string(counts[brv::ModAction::Add]) + " added, " +
                     std::to_string(counts[brv::ModAction::Remove]) + " removed\n"
              << std::flush;
}

void RunShow(const std::string& package)
{
    const brv::ModManifest manifest = brv::ReadModManifest(package);
    std::cout << "name\t" << manifest.info.name << "\nversion\t" << manifest.info.version << "\nauthor\t"
              << manifest.info.author << "\ndescription\t" << manifest.info.description << "\ntarget\t"
              << manifest.targetFile << "\nbyte order\t"
              << (manifest.byteOrder == brv::XpacByteOrder::BigEndian ? "big" : "little") << "\nentries\t"
              << manifest.entries.size() << "\n";
    // Five columns per entry: hash, action, name, old size, new size.
    for (const brv::ModEntry& entry : manifest.entries) {
        std::cout << brv::FormatHash(entry.hash) << '\t' << brv::ModActionName(entry.action) << '\t' << ShownName(entry)
                  << '\t';
        // An addition has no old data and a removal no new data. The size is left blank but its
        // tab stays, so the columns keep their places: an addition of 120 bytes ends in two tabs
        // and 120, a removal of 120 bytes in 120 and one tab.
        if (entry.action != brv::ModAction::Add)
            std::cout << entry.baseSize;
        std::cout << '\t';
        if (entry.action != brv::ModAction::Remove)
            std::cout << entry.dataSize;
        std::cout << '\n';
    }
}

// Shared by check, apply and status, so a change to these columns shows in the output of all
// three.
void PrintChecks(const std::vector<brv::EntryCheck>& checks)
{
    for (const brv::EntryCheck& check : checks) {
        std::cout << check.mod << '\t' << brv::FormatHash(check.entry.hash) << '\t' << ShownName(check.entry) << '\t'
                  << brv::ModActionName(check.entry.action) << '\t' << brv::EntryStateName(check.state);
        // The note about the earlier mod follows the state without a tab, so it belongs to the
        // fifth column and the row keeps its width.
        if (!check.earlierMod.empty())
            std::cout << " (over " << check.earlierMod << ")";
        std::cout << '\n';
    }
}

// Decides the outcome of mod check. An entry already applied counts as clean, and an empty list
// does too, since all_of is true when there is nothing to test.
bool AllClean(const std::vector<brv::EntryCheck>& checks)
{
    return std::all_of(checks.begin(), checks.end(), [](const brv::EntryCheck& check) {
        return check.state == brv::EntryState::Applies || check.state == brv::EntryState::AlreadyApplied;
    });
}

// Serves check, apply and revert, each binding only its part: packages for check and apply, mod
// and all for revert, run for the two that write.
struct RunCommandOptions {
    std::string archive;
    std::vector<std::string> packages;
    std::string mod;
    bool all = false;
    brv::ModRunOptions run;
    bool quiet = false;
};

void TellOfRun(const std::string& archive, const brv::ModRunSummary& summary, bool quiet)
{
    // Told even with --quiet, since these files hold both sides of a change the user still has to
    // settle; quiet drops only the summary below.
    for (const std::string& file : summary.conflictFiles)
        std::cerr << "xpac: both sides of a change that does not merge are in \"" + file + "\"\n";
    if (quiet)
        return;
    if (summary.restoredOriginal)
        std::cerr << archive + ": every mod out; the archive is its original again\n" << std::flush;
    else
        std::cerr << archive + ": " + Entries(summary.written) + " written\n" << std::flush;
}

void AddMake(CLI::App& mod)
{
    auto* command = mod.add_subcommand(
        "make", "a mod package of the files of FOLDER that differ from ARCHIVE (read as update reads a folder), or "
                "of what turns OLD into NEW");
    auto options = std::make_shared<MakeCommandOptions>();
    command->add_option("ARCHIVE", options->archive, "the archive the mod is for");
    command->add_option("FOLDER", options->folder, "folder of changed and new files, named as unpacking names them");
    command->add_option("--from", options->from, "the difference of two archives")->expected(2)->type_name("OLD NEW");
    command->add_option("-o,--output", options->output, "the package to write")->required()->type_name("MOD");
    command->add_option("--name", options->make.info.name, "the mod's name");
    command->add_option("--version", options->make.info.version, "the mod's version");
    command->add_option("--author", options->make.info.author, "the mod's author");
    command->add_option("--description", options->make.info.description, "what the mod does");
    // Without allow_extra_args(false) a vector option goes on taking arguments, and "--remove NAME
    // ARCHIVE FOLDER" would take the two positionals as removals. With it each --remove takes one
    // value and is repeated for more.
    command->add_option("--remove", options->make.removals, "an entry the mod removes (repeatable)")
        ->type_name("NAME|HASH")
        ->allow_extra_args(false);
    command->add_flag("--with-base", options->make.withBase,
                      "keep the replaced entries' old data too, for a merge after a game update");
    command->add_flag("--force", options->make.replaceExisting, "replace MOD if it exists");
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    // The removals are converted in place before RunMake, which passes options.make to the library
    // as it stands.
    command->callback([options] {
        for (std::string& removal : options->make.removals)
            removal = EntryArgument(removal);
        RunMake(*options);
    });
}

void AddShow(CLI::App& mod)
{
    auto* command = mod.add_subcommand("show", "the manifest of MOD and every entry with its action and sizes");
    auto package = std::make_shared<std::string>();
    command->add_option("MOD", *package, "mod package")->required();
    command->callback([package] { RunShow(*package); });
}

void AddCheck(CLI::App& mod)
{
    auto* command = mod.add_subcommand(
        "check", "what each entry of each MOD would do to ARCHIVE, in the order given; nothing is written. Exit 0 "
                 "only when every entry applies cleanly");
    auto options = std::make_shared<RunCommandOptions>();
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    command->add_option("MOD", options->packages, "mod packages, the later winning a shared entry")->required();
    // The rows and the tally are printed before the throw, so a failed check still shows its full
    // result. ReportedFailure carries no message; it only makes the command fail.
    command->callback([options] {
        const auto checks = brv::CheckMods(options->archive, options->packages);
        PrintChecks(checks);
        std::cerr << options->archive + ": " + brv::TallyOfChecks(checks) + "\n" << std::flush;
        if (!AllClean(checks))
            throw ReportedFailure{};
    });
}

void AddApply(CLI::App& mod)
{
    auto* command = mod.add_subcommand(
        "apply", "apply each MOD to ARCHIVE in the order given, on top of the mods applied already, through the "
                 "same change in place as update; without MOD, bring the applied mods back onto a new version of "
                 "ARCHIVE");
    auto options = std::make_shared<RunCommandOptions>();
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    // Not required, unlike in check: an empty list reaches ApplyMods and asks it to bring back the
    // mods applied already.
    command->add_option("MOD", options->packages, "mod packages, the later winning a shared entry");
    command->add_flag("--force", options->run.force, "apply stale entries that do not merge anyway");
    AddWaitOption(*command, options->run.waitSeconds);
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    command->callback([options] {
        // Set before the call, as ApplyMods takes the handler along with the other run options.
        options->run.onLeftOver = TellOfLeftOver;
        const auto summary = brv::ApplyMods(options->archive, options->packages, options->run);
        if (!options->quiet)
            PrintChecks(summary.entries);
        TellOfRun(options->archive, summary, options->quiet);
    });
}

void AddRevert(CLI::App& mod)
{
    auto* command = mod.add_subcommand(
        "revert", "take NAME out of ARCHIVE: each entry it won goes back to the mod below it or to the original");
    auto options = std::make_shared<RunCommandOptions>();
    command->add_option("ARCHIVE", options->archive, "XPAC archive")->required();
    command->add_option("NAME", options->mod, "the mod's name, as mod status lists it");
    command->add_flag("--all", options->all, "every mod: the original archive again");
    AddWaitOption(*command, options->run.waitSeconds);
    command->add_flag("-q,--quiet", options->quiet, "no summary line");
    command->callback([options] {
        // True when both or neither are given: --all with a NAME compares true with true, no
        // argument at all compares false with false. Past this line, an empty mod goes with --all.
        if (options->all == !options->mod.empty())
            throw UsageError("mod revert: give the mod's NAME or --all");
        options->run.onLeftOver = TellOfLeftOver;
        TellOfRun(options->archive, brv::RevertMods(options->archive, options->mod, options->all, options->run),
                  options->quiet);
    });
}

void AddStatus(CLI::App& mod)
{
    auto* command = mod.add_subcommand(
        "status", "the mods applied to ARCHIVE in order, the mod each changed entry comes from, and whether the "
                  "archive changed since (a game update): then what apply would do to bring the mods back");
    auto archive = std::make_shared<std::string>();
    command->add_option("ARCHIVE", *archive, "XPAC archive")->required();
    command->callback([archive] {
        const brv::ModStatus status = brv::StatusOfMods(*archive);
        // Having no mods is a normal answer and not a failure: the notice goes to standard error,
        // standard output stays empty and the command succeeds.
        if (!status.hasStore) {
            std::cerr << *archive + ": no mod is applied\n" << std::flush;
            return;
        }
        // Raised before it is printed, so the first mod shows as "mod 1".
        std::size_t order = 0;
        for (const brv::AppliedMod& mod : status.mods)
            std::cout << "mod " << ++order << '\t' << mod.info.name << '\t' << mod.info.version << '\t'
                      << Entries(mod.entries) << '\n';
        // The same fallback as ShownName, written out because a ModWinner is not a ModEntry.
        for (const brv::ModWinner& winner : status.winners)
            std::cout << brv::FormatHash(winner.hash) << '\t'
                      << (winner.name.empty() ? brv::FallbackName(winner.hash) : winner.name) << '\t'
                      << brv::ModActionName(winner.action) << '\t' << winner.mod << '\n';
        // What follows describes bringing the mods back, which has a meaning only once the archive
        // differs from the one they were applied to.
        if (!status.changedSince)
            return;
        std::cerr << *archive + ": the archive changed since the mods were applied (a game update?); "
                                "\"xpac mod apply " + *archive + "\" would bring them back:\n" << std::flush;
        PrintChecks(status.bringBack);
        std::cerr << *archive + ": " + brv::TallyOfChecks(status.bringBack) + "\n" << std::flush;
    });
}

}  // namespace

void AddModCommand(CLI::App& app)
{
    auto* mod = app.add_subcommand(
        "mod", "make, check, apply and revert mod packages of an archive");
    // Exactly one subcommand must follow, so "xpac mod" alone is a parse error and does not
    // quietly do nothing.
    mod->require_subcommand(1);
    AddMake(*mod);
    AddShow(*mod);
    AddCheck(*mod);
    AddApply(*mod);
    AddRevert(*mod);
    AddStatus(*mod);
}

}  // namespace xpac
