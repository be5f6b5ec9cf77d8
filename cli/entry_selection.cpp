/*
 * Settles the name an entry goes under and fills an EntrySelection from the command line.
 * NameEntry turns a hash into a listed or a fallback name, and its known flag is what
 * EntrySelection::Takes expects beside that name. The option callbacks write into the selection
 * while CLI11 parses, so it is complete only after parsing.
 */
#include "entry_selection.h"

#include "xpac/entry_name.h"

namespace xpac {

EntryNaming NameEntry(const brv::NameBase& base, std::uint32_t hash)
{
    const auto listed = base.FindName(hash);
    if (!listed)
        return {brv::FallbackName(hash), false, false};
    std::string name(*listed);
    // A refused name leaves known false, so --unknown only takes the entry and --unknown skip
    // drops it.
    if (!brv::IsWritableName(name, hash))
        return {brv::FallbackName(hash), false, true};
    return {std::move(name), true, false};
}

// The callbacks hold a reference to selection, so it must outlive the parsing of command.
void AddSelectionOptions(CLI::App& command, EntrySelection& selection)
{
    // Each flag takes one GLOB, so a word after it is not read as another pattern; take_all hands
    // the values of repeated flags to the callback together.
    command
        .add_option_function<std::vector<std::string>>(
            "--include",
            [&selection](const std::vector<std::string>& patterns) {
                for (const std::string& pattern : patterns)
                    selection.filter.Include(pattern);
            },
            "take only entries whose name matches GLOB (repeatable: any of them); * and ? stay within a folder, "
            "** crosses folders, [a-z] is a class; \\ or / separate folders; ASCII letters match in either case; "
            "a pattern without a separator matches in every folder, one that names a folder takes all under it")
        ->type_name("GLOB")
        ->allow_extra_args(false)
        ->take_all();
    command
        .add_option_function<std::vector<std::string>>(
            "--exclude",
            [&selection](const std::vector<std::string>& patterns) {
                for (const std::string& pattern : patterns)
                    selection.filter.Exclude(pattern);
            },
            "leave out entries whose name matches GLOB (repeatable; wins over --include)")
        ->type_name("GLOB")
        ->allow_extra_args(false)
        ->take_all();
    command
        .add_option_function<std::string>(
            "--unknown",
            [&selection](const std::string& policy) {
                // IsMember has already turned away other words, so the last branch can only mean
                // include.
                selection.unknown = policy == "only"   ? UnknownPolicy::Only
                                    : policy == "skip" ? UnknownPolicy::Skip
                                                       : UnknownPolicy::Include;
            },
            "entries written under __Unknown\\, because the names list does not resolve their hash or its name "
            "for it was refused as unsafe: include them (the default), only them, or skip them")
        ->type_name("include|only|skip")
        ->check(CLI::IsMember({"include", "only", "skip"}));
}

}  // namespace xpac
