#pragma once

// Which entries list and extract take: --include and --exclude patterns on
// the names entries are written under, and --unknown for entries whose hash
// the names list does not resolve.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "name_glob.h"

namespace xpac {

enum class UnknownPolicy { Include, Only, Skip };

struct EntrySelection {
    brv::NameFilter filter;
    UnknownPolicy unknown = UnknownPolicy::Include;

    // known: the names list gives a name for the entry's hash.
    bool Takes(const std::string& name, bool known) const
    {
        if (unknown == UnknownPolicy::Only ? known : (unknown == UnknownPolicy::Skip && !known))
            return false;
        return filter.Matches(name);
    }
};

// Adds --include GLOB, --exclude GLOB (both repeatable) and
// --unknown include|only|skip to a command.
void AddSelectionOptions(CLI::App& command, EntrySelection& selection);

}  // namespace xpac
