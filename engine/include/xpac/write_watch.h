#pragma once

// What a caller sees of an archive being written, and how it stops one: a
// window's progress bar and its Cancel.

#include <cstdint>
#include <functional>
#include <stop_token>

namespace brv {

struct WriteWatch {
    // Told after each piece of data written: the bytes written so far, of
    // all the run writes (a whole copy of the archive counted in).
    std::function<void(std::uint64_t done, std::uint64_t whole)> progress;
    // Asked before each piece of an archive written beside its target (pack,
    // Compact, update with an output path or through a copy): a stop throws
    // Stopped, the new file is removed and the target stays as it was. A
    // change in place runs to its end under its journal: it is not stopped.
    std::stop_token stop;
};

}  // namespace brv
