#pragma once

// Which entries list and extract take: --include and --exclude patterns on
// the names entries are written under, and --unknown for entries written
// under their fallback names.

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "xpac/name_base.h"
#include "xpac/name_glob.h"

namespace xpac {

// An entry's name as the unpacking writes it. A name the list gives but the
// unpacking refuses as unsafe is no known name: the entry goes under its
// fallback name, as an entry the list does not name at all.
struct EntryNaming {
    std::string name;  // what it is written and listed under
    bool known;        // the name comes from the list
    bool refused;      // the list's name was refused as unsafe
};

EntryNaming NameEntry(const brv::NameBase& base, std::uint32_t hash);

enum class UnknownPolicy { Include, Only, Skip };

struct EntrySelection {
    brv::NameFilter filter;
    UnknownPolicy unknown = UnknownPolicy::Include;

    // known: the entry is written under the name the list gives (EntryNaming).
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
