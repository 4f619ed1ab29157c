// The end of run, where both runs go: three empty lines, the closing box and
// the end of the program.
#pragma once

#include "job/core/runtime.h"

namespace karawaku {

[[noreturn]] void EndOfRun(Runtime& rt);

}  // namespace karawaku
