#pragma once

// The records of one hash in an open archive, for the writers that must not
// change a record whose data the file on disk matches.

#include <vector>

#include "platform/file.h"
#include "xpac/xpac_format.h"

namespace brv {

// True when the records of one hash do not all hold the same bytes (a range
// past the end of the archive counts as other bytes).
bool HoldDataOfTheirOwn(platform::File& archive, const std::vector<XpacEntry>& records);

}  // namespace brv
