#include "entry_selection.h"

#include <map>

namespace xpac {

void AddSelectionOptions(CLI::App& command, EntrySelection& selection)
{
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
    const std::map<std::string, UnknownPolicy> policies{
        {"include", UnknownPolicy::Include}, {"only", UnknownPolicy::Only}, {"skip", UnknownPolicy::Skip}};
    command
        .add_option("--unknown", selection.unknown,
                    "entries whose hash the names list does not resolve: include them (default), only them, or "
                    "skip them")
        ->type_name("include|only|skip")
        ->transform(CLI::CheckedTransformer(policies, CLI::ignore_case))
        ->default_str("include");
}

}  // namespace xpac
