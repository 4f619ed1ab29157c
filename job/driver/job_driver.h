// The job: start-up, the questions, the hand-over to one run and the end of
// run. The JobDriver owns the job state for the life of the program; the runs
// read and extend it.
#pragma once

#include "job/core/job_state.h"
#include "job/core/runtime.h"

namespace karawaku {

class JobDriver {
 public:
  explicit JobDriver(Runtime& runtime) : rt_(runtime) {}

  [[noreturn]] void Run();
  JobState& State() { return job_; }

 private:
  enum class SourceOutcome { Removal, Chosen };

  void StartUp();
  SourceOutcome SelectSource();
  bool AskParentFolder();    // false: cancelled
  bool SelectDestination();  // false: cancelled or refused
  void RefuseNestedDestination();

  Runtime& rt_;
  JobState job_;
};

}  // namespace karawaku
