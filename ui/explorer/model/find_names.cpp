/*
 * Turns the lists' known names into a search for the ones an archive's table lacks. One base,
 * loaded first, serves every later step: it sifts out the hashes needing a name, gives the folders
 * that patterns are parsed with, and answers look-ups for the search itself. AcceptedNames then
 * reduces the search's result to plain strings.
 */
#include "find_names.h"

#include "xpac/archive_reader.h"
#include "xpac/name_base.h"
#include "xpac/name_guess.h"
#include "xpac/xpac_error.h"

namespace explorer {

brv::RecoveryResult FindNames(const FindNamesInput& input, const brv::RecoveryProgress& progress,
                              std::stop_token stop)
{
    brv::NameBase base;
    base.LoadNameBases(input.namesLists);
    // Loading a long list is no step of the recovery: a stop asked meanwhile is seen here.
    if (stop.stop_requested())
        throw brv::RecoveryStopped{};
    const auto layout = brv::ArchiveReader(input.archivePath).ReadTable(brv::TableUse::Rewriting);
    if (!layout)
        throw brv::XpacError(input.archivePath + ": Invalid XPAC archive!");
    // A hash that several unnamed entries share goes in once for each of them.
    std::vector<std::uint32_t> unknown;
    for (const brv::XpacEntry& entry : layout->entries)
        if (!base.FindName(entry.nameHash))
            unknown.push_back(entry.nameHash);
    const brv::TargetSet targets(std::move(unknown));

    const brv::KnownNameParts known(base.Lines());
    const brv::GuessSources sources{{}, known.Folders()};
    std::vector<brv::GuessPattern> patterns;
    for (const std::string& text : input.patterns)
        patterns.push_back(brv::GuessPattern::Parse(text, sources));

    brv::RecoveryOptions options;
    options.precision = input.precision;
    // The options hold pointers into patterns, so this loop runs only after that vector is full: a
    // later push_back could reallocate it and leave them dangling.
    for (const brv::GuessPattern& pattern : patterns)
        options.patterns.push_back(&pattern);
    options.archives = {input.archivePath};
    // Captures base by reference, so base must outlive the search.
    options.nameOf = [&base](std::uint32_t hash) { return base.FindName(hash); };
    options.progress = progress;
    options.stop = std::move(stop);
    return brv::RecoverNames(brv::NonEmptyLines(base.Lines()), targets, options);
}

// Keeps the result's order; empty when nothing was accepted.
std::vector<std::string> AcceptedNames(const brv::RecoveryResult& result)
{
    std::vector<std::string> names;
    for (const brv::RecoveredName& name : result.names)
        if (name.accepted)
            names.push_back(name.name);
    return names;
}

}  // namespace explorer
