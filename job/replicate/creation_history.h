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

 private:
  Runtime& rt_;
  JobState& job_;
};

inline constexpr int kHistoryListFileNumber = 1;
inline constexpr int kHistoryCountFileNumber = 2;

}  // namespace karawaku
