/*
 * Answers console questions on POSIX systems from the standard descriptors, and does nothing where
 * bytes need no translation.
 */
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console.h"

namespace xpac {

void UseBinaryStandardStreams() {}

// Terminals here take the bytes as they are.
void ShowAnsiTextInConsoles() {}

// With the signal ignored, the write itself fails with EFBIG.
void ReportFileSizeLimitAsWriteError() { std::signal(SIGXFSZ, SIG_IGN); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

int TerminalColumns()
{
    winsize size{};
    // A terminal can report 0 columns; that counts as unknown too.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}

}  // namespace xpac
