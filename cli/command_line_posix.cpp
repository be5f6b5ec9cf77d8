#include "command_line.h"

namespace xpac {

// The arguments are the bytes the user gave.
std::optional<UnheldArgument> ArgumentTheCodePageCannotHold() { return std::nullopt; }

}  // namespace xpac
