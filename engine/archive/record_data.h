#pragma once

// Comparing entries' bytes, for the writers that must not change a record
// whose data the file on disk matches and for the tools that compare entries.

#include <cstdint>
#include <vector>

#include "xpac/xpac_format.h"

namespace brv {

// True when size bytes of a from aOffset equal those of b from bOffset, both
// there whole.
bool SameBytes(XpacSource& a, std::uint64_t aOffset, XpacSource& b, std::uint64_t bOffset, std::uint64_t size);

// True when the records of one hash do not all hold the same bytes (a range
// past the end of the archive counts as other bytes).
bool HoldDataOfTheirOwn(XpacSource& archive, const std::vector<XpacEntry>& records);

}  // namespace brv
