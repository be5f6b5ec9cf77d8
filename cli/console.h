#pragma once

// What xpac needs of the console that differs between systems.

namespace xpac {

// Standard input and output carry bytes: no line-end or end-of-file translation.
void UseBinaryStandardStreams();
// A write past the user's file size limit fails like a full disk instead of
// ending the process with no message.
void ReportFileSizeLimitAsWriteError();
// Where standard output or standard error is a console, what std::cout and
// std::cerr write (all of xpac's text goes through them) reaches it as the
// characters its ANSI bytes stand for: a Windows console would read the bytes
// in its own code page. Into a pipe or a file the bytes go as they are. Call
// before anything is written.
void ShowAnsiTextInConsoles();
// True when standard error is a terminal (a progress bar may be drawn).
bool StandardErrorIsTerminal();
// True when standard output is a terminal (binary data is not written to it).
bool StandardOutputIsTerminal();
// The width of the terminal that standard error shows on; 80 when unknown.
int TerminalColumns();

}  // namespace xpac
