// The creation history: the list file (one created folder per line, file 1)
// and the count file (the number of lines, file 2) in the working directory.
// The first record of a run replaces the previous run's files.
#pragma once

#include "job/core/job_state.h"
#include "job/core/runtime.h"

namespace karawaku {

class CreationHistory {
 public:
  CreationHistory(Runtime& runtime, JobState& job) : rt_(runtime), job_(job) {}

  void RecordCreatedFolder(const Text& path);
  void WriteCountRecord();  // at the end of a run that recorded folders
  // At the end of the program, however it ends (the failure line, the
  // failure report, a closed window, log-off, a signal), before the files
  // close: a folder made but not recorded is removed again, and a count file
  // that is open and still empty gets the count of the lines written, so a
  // removal undoes exactly what was made. Raises nothing.
  void SettleAtProgramEnd();

 private:
  // One step of recording the folder just made: a failure that ends the run
  // (any code but 64, on which the run goes on), or any failure to write its
  // line, removes that folder first.
  template <class Body>
  void RecordingStep(StepNumber number, Body&& body);
  void RemoveUnrecordedFolder();

  Runtime& rt_;
  JobState& job_;
};

inline constexpr int kHistoryListFileNumber = 1;
inline constexpr int kHistoryCountFileNumber = 2;

}  // namespace karawaku
