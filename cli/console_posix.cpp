#include <unistd.h>

#include "console.h"

namespace xpac {

void UseBinaryStandardStreams() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

}  // namespace xpac
