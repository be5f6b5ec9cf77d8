#pragma once

// What xpac needs of the console that differs between systems.

namespace xpac {

// Standard input and output carry bytes: no line-end or end-of-file translation.
void UseBinaryStandardStreams();
// A write past the user's file size limit fails like a full disk instead of
// ending the process with no message.
void ReportFileSizeLimitAsWriteError();
// True when standard error is a terminal (a progress bar may be drawn).
bool StandardErrorIsTerminal();
// True when standard output is a terminal (binary data is not written to it).
bool StandardOutputIsTerminal();
// The width of the terminal that standard error shows on; 80 when unknown.
int TerminalColumns();

}  // namespace xpac
