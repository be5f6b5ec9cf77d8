#pragma once

// The scoring of the names the strategies found (scoring.cpp).

#include <cstddef>
#include <vector>

#include "recovery/recovery.h"

namespace brv::recovery {

// The emitters' hits as names with their precision, one per hash, decided
// between the names that hit it and "none of them", and accepted from the
// surest down while the expected share of false names stays within
// 1 - precision; with the tallies per strategy and tier. A name whose
// extension contradicts its entry's data (types) is never accepted.
void ScoreHits(std::vector<Emitter>& emitters, std::vector<TargetType> types, std::size_t unknowns, double precision,
               RecoveryResult& result);

}  // namespace brv::recovery
