#pragma once

// One writer of an archive at a time, and readers of this project only while
// no writer is at work: a writer holds an exclusive lock on the archive for
// its whole run, a reader a shared one while it reads. Both wait for the
// other a bounded time, and a reader's wait can be stopped.

#include <stop_token>
#include <string>

#include "platform/file.h"

namespace brv {

// Opens the file at path (links already followed), for updating when
// writable, else read-only for other readers too, and takes
// the exclusive lock, trying again for up to waitSeconds while another
// writer or readers hold the lock, or another program keeps the file to
// itself. Throws "<shownPath>: another program is writing this archive"
// (ErrorKind::AnotherWriter) or, when only readers hold it, "<shownPath>:
// another program is reading this archive" (ErrorKind::AnotherReader) once
// that time has passed, and the opening's own failures ("Cannot open file
// ...": ErrorKind::HeldOpen for a sharing violation).
platform::File LockForWriting(const std::string& path, const std::string& shownPath, bool writable,
                              double waitSeconds);

// Opens the file at path with sharing, trying again for up to waitSeconds
// while another program keeps it to itself; throws Stopped once stop is asked.
platform::File OpenForReading(const std::string& path, platform::Sharing sharing, double waitSeconds,
                              std::stop_token stop);

// Takes the shared lock on archive (a reader's handle of the archive shown
// as shownPath), waiting up to waitSeconds while a writer holds the
// exclusive one. Throws "<shownPath>: another program is writing this
// archive" (ErrorKind::AnotherWriter) past that, Stopped once stop is asked,
// and "<shownPath>: a run that did not finish left this archive half-written;
// the next update of it rolls it back" when the archive bears the mark of a
// change in place that was killed, whichever name it was reached by.
void LockForReading(platform::File& archive, const std::string& shownPath, double waitSeconds,
                    std::stop_token stop);

}  // namespace brv
