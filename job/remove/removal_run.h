// The removal run: reads the creation history, removes the recorded folders
// the last created first, and logs every folder it could not remove; with
// its failure handler, which sorts a failure into one of three reasons.
#pragma once

#include <cstdint>

#include "job/core/job_state.h"
#include "job/core/runtime.h"
#include "job/remove/recorded_lines.h"

namespace karawaku {

class RemovalRun {
 public:
  RemovalRun(Runtime& runtime, JobState& job) : rt_(runtime), job_(job) {}

  void Run();

 private:
  void ReadRemovalList();      // steps 194 to 204
  void RemoveListedFolders();  // steps 206 to 215
  void ShowSummary();          // steps 217 to 224
  void ShowNoHistory();        // after the summary, when step 193 found no list file
  void RemovalFailureHandler();
  void LogRemovalFailure();

  Runtime& rt_;
  JobState& job_;
  RecordedLines RemovalList;  // entry 0 holds the line read last
  double CurrentIndex = 0;
  double LoopEnd = 0;
  std::int16_t FailurePending = 0;
  double& RemovalFailureCount = job_.RemovalFailureCount;  // kept in the job: the front end reads it
  Text FailureReason;
};

}  // namespace karawaku
