#pragma once

// Find Names: the automatic recovery of `xpac guess --auto` on one archive,
// with the same inputs read the same way, so the window proposes and accepts
// exactly the names the command does. Portable, so it is tested natively;
// the window runs it on a worker thread (find_names_dialog.cpp).

#include <stop_token>
#include <string>
#include <vector>

#include "xpac/name_recovery.h"

namespace explorer {

struct FindNamesInput {
    // The names lists, the first one winning a hash, as several --names.
    std::vector<std::string> namesLists;
    std::string archivePath;
    // Patterns whose candidates join the strategies', as --pattern.
    std::vector<std::string> patterns;
    double precision = 0.999;
};

// The hashes of the archive no list names, tried against the names the lists
// know, as guess --auto --archive does. Throws the errors of reading the
// lists and the archive, PatternError for a pattern it cannot read, and
// RecoveryStopped once stop is asked; progress is the recovery's.
brv::RecoveryResult FindNames(const FindNamesInput& input, const brv::RecoveryProgress& progress = {},
                              std::stop_token stop = {});

// The names the search accepted at its precision, as --append-to takes them.
std::vector<std::string> AcceptedNames(const brv::RecoveryResult& result);

}  // namespace explorer
