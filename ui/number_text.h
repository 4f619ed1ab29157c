// The number text of the item writer: how a number looks on the panel and in
// the work files. Portable, no platform code.
#pragma once

#include "ui/shell.h"

namespace karawaku {

// Sign position (space or "-"), up to 15 significant digits in the plain or
// the D-exponent form, and one trailing space: 12 gives " 12 ", 1e16 " 1D+016 ".
Text FormatNumber(double value);

}  // namespace karawaku
