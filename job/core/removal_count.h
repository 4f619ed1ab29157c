// How many lines of the creation history a removal reads for the number in
// the count file, and whether the list can give them: one rule for the
// removal run and for a front end that tells the user beforehand what the
// run will do. Portable, no platform code.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "services/failure.h"
#include "services/work_files.h"

namespace karawaku {

// The count less one is the list's upper bound, so a count of 2.5 reads two
// lines. A count below 1 fails with 5, one too large to hold with 6.
inline double RemovalEntryCount(double createdCount) {
  const double upperBound = createdCount - 1;
  if (!(upperBound >= 0)) RaiseFailure(kFailBadArgument);
  if (upperBound >= std::numeric_limits<std::int32_t>::max()) RaiseFailure(kFailOverflow);
  return std::floor(upperBound) + 1;
}

// Whether reading lines lines from the list file at path must run past its
// end (54) before any other failure: more than its whole lines and the end
// mark's empty one, and no line too long to read (15 would come first). Told
// from one pass over the file, so a count far beyond the lines fails at once
// and takes no memory for them; false when the file cannot be looked at.
inline bool ListFallsShort(WorkFiles& files, const Text& path, double lines) {
  const std::optional<WorkFiles::LineCensus> census = files.CountLines(path);
  return census && census->longest <= kMaxLineBytes && lines > static_cast<double>(census->whole) + 1;
}

}  // namespace karawaku
