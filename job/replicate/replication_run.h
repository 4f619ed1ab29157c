// The replication run: the parent folder, the walk, one folder created,
// recorded and shown per folder, the completion line; and its failure
// handler, which passes over existing folders and ends the run on any other
// failure.
#pragma once

#include <cstdint>

#include "job/core/job_state.h"
#include "job/core/runtime.h"
#include "job/replicate/creation_history.h"
#include "job/replicate/folder_walk.h"

namespace karawaku {

class ReplicationRun {
 public:
  ReplicationRun(Runtime& runtime, JobState& job);

  void Run();  // returns at its normal end; the handler ends the program

 private:
  void ReplicateFolder(const Text& relativePath, const Text& name);
  void CreateAndShow(StepNumber makeStep, const Text& path, const Text& name, const Text& like);
  void ShowUnreadFolder(const Text& relativePath, std::uint32_t systemError);
  bool LeadsIntoTheSource(const Text& path);
  void ReplicationFailureHandler();

  Runtime& rt_;
  JobState& job_;
  FolderWalk walk_;
  CreationHistory history_;
  std::int16_t CreationFailed = 0;
  // What the source and the destination reach, looked at as the run starts;
  // unknown when the system could not tell.
  FileIdentity sourceId_, destinationId_;
  bool sourceKnown_ = false, destinationKnown_ = false;
};

}  // namespace karawaku
