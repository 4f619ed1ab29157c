// One program start.
#include "job/driver/program.h"

#include "job/replicate/creation_history.h"

namespace karawaku {

int Program::Run() {
  // The failure report says in words what stopped the job.
  runtime_.trap.SetReportWords([this] {
    JobState& job = job_.State();
    job.Stopped = ReadStop(runtime_.os, job, runtime_.trap);
    return StopLine(job.Stopped);
  });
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
  EndWorkFiles();
  return exitCode;
}

void Program::EndWorkFiles() {
  CreationHistory(runtime_, job_.State()).Settle();
  runtime_.files.CloseWorkFiles();
}

}  // namespace karawaku
