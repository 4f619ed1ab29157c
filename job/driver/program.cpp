// One program start.
#include "job/driver/program.h"

namespace karawaku {

int Program::Run() {
  std::int16_t exitCode = 0;
  try {
    try {
      job_.Run();
    } catch (const Failure& failure) {
      runtime_.trap.ReportEscaped(failure);
    }
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  runtime_.files.CloseWorkFiles();
  return exitCode;
}

}  // namespace karawaku
