#pragma once

#include <cstdint>

namespace brv {

// What tells that a file changed: its size and the time of its last change,
// in the system's own ticks (only ever compared for equality).
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};

}  // namespace brv
