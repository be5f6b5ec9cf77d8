#pragma once

// What xpac needs of the console that differs between systems.

namespace xpac {

// Standard input and output carry bytes: no line-end or end-of-file translation.
void UseBinaryStandardStreams();
// True when standard error is a terminal (a progress bar may be drawn).
bool StandardErrorIsTerminal();
// The width of the terminal that standard error shows on; 80 when unknown.
int TerminalColumns();

}  // namespace xpac
