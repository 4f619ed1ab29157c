// The job: start-up, the questions, the hand-over to one run and the end of
// run. The JobDriver owns the job state for the life of the program; the runs
// read and extend it.
#pragma once

#include <optional>

#include "job/core/job_state.h"
#include "job/core/runtime.h"
#include "job/driver/job_request.h"

namespace karawaku {

class JobDriver {
 public:
  explicit JobDriver(Runtime& runtime) : rt_(runtime) {}

  [[noreturn]] void Run();
  JobState& State() { return job_; }
  // The dialogs' answers from the request of questions from now on, and the
  // questions only the user can answer to it; it outlives the job.
  void AskOf(RequestQuestions& questions) { questions_ = &questions; }

 private:
  enum class SourceOutcome { Removal, Chosen };

  void StartUp();
  SourceOutcome SelectSource();
  bool AskParentFolder();    // false: cancelled
  bool SelectDestination();  // false: cancelled or refused
  void RefuseNestedDestination();
  // A requested removal: the question with what it takes; false: not wanted.
  bool ConfirmRequestedRemoval();
  // A requested destination that is not there yet: made and recorded as
  // the first folder of the run, so its removal takes it too.
  void MakeRequestedDestination();

  Runtime& rt_;
  JobState job_;
  RequestQuestions* questions_ = nullptr;
  std::optional<JobRequest> request_;  // asked of questions_ at the first question
};

}  // namespace karawaku
