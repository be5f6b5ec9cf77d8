/*
 * Turns hashes from the command line into names: Run parses each argument, loads the names lists,
 * then prints to standard output the record count if asked for and one line per hash, in the order
 * given and with repeats kept.
 */
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "xpac/hash_text.h"

namespace xpac {

namespace {

struct ResolveOptions {
    std::vector<std::string> namesPaths;
    std::vector<std::string> hashes;
    bool count = false;
};

void Run(const ResolveOptions& options)
{
    std::vector<std::uint32_t> hashes;
    // Parsed before the lists load, so a bad hash ends the run with nothing printed.
    for (const std::string& argument : options.hashes)
        hashes.push_back(ParseHashArgument(argument));
    if (hashes.empty() && !options.count)
        throw UsageError("resolve: give at least one HASH, or --count");
    brv::NameBase base;
    LoadBase(base, options.namesPaths);
    if (options.count)
        std::cout << base.RecordCount() << '\n';
    for (const std::uint32_t hash : hashes)
        std::cout << base.ResolveName(hash) << '\n';
}

}  // namespace

void AddResolveCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("resolve", "print the name that the names list gives each HASH");
    auto options = std::make_shared<ResolveOptions>();
    AddNamesOption(*command, options->namesPaths);
    // Not marked required, since --count alone is a full request; Run refuses the case with
    // neither.
    command->add_option("HASH", options->hashes, "name hashes, 1 to 8 hexadecimal digits");
    command->add_flag("--count", options->count, "print the number of names in the list");
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
