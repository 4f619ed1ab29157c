// How many lines of the creation history a removal reads for the number in
// the count file: one rule for the removal run and for a front end that
// tells the user beforehand what the run will do. Portable, no platform code.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "services/failure.h"

namespace karawaku {

// The count less one is the list's upper bound, so a count of 2.5 reads two
// lines. A count below 1 fails with 5, one too large to hold with 6.
inline double RemovalEntryCount(double createdCount) {
  const double upperBound = createdCount - 1;
  if (!(upperBound >= 0)) RaiseFailure(kFailBadArgument);
  if (upperBound >= std::numeric_limits<std::int32_t>::max()) RaiseFailure(kFailOverflow);
  return std::floor(upperBound) + 1;
}

}  // namespace karawaku
