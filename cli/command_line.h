#pragma once

// What xpac needs of its command line that differs between systems.

#include <optional>
#include <string>

namespace xpac {

// An argument the program received other than the user typed it.
struct UnheldArgument {
    // The argument with each character the code page lacks shown as '?'.
    std::string shown;
    // The code page it was given in.
    unsigned codePage;
};

// Windows hands a program's 8-bit arguments over in the ANSI code page, a
// character it lacks replaced by a look-alike ("é" by "e" in code page 932),
// so a path could lead to another file. The first argument after the
// program's name that the code page cannot hold as typed; nothing where
// every one arrived as it was typed (always elsewhere: arguments are bytes).
std::optional<UnheldArgument> ArgumentTheCodePageCannotHold();

}  // namespace xpac
