// The creation history: the list file (one created folder per line, file 1)
// and the count file (the number of lines, file 2) in the working directory.
// The first record of a run replaces the previous run's files.
#pragma once

#include <cstdint>

#include "job/core/job_state.h"
#include "job/core/runtime.h"

namespace karawaku {

class CreationHistory {
 public:
  CreationHistory(Runtime& runtime, JobState& job) : rt_(runtime), job_(job) {}

  void RecordCreatedFolder(const Text& path);
  void WriteCountRecord();  // at the end of a run that recorded folders
  // Right after a failure line or before a failure report, and at the end
  // of the program however it ends (a closed window, log-off, a signal): a
  // folder made but not recorded is removed again, a count file that is
  // open and still without its count gets the count of the lines written,
  // and the files close, as at a normal end, so a removal undoes exactly
  // what was made even when the program is ended at the closing box.
  // Raises nothing.
  void Settle();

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
// The room taken for the count: its longest line (" 2147483647 " and CR LF)
// and the end mark, with a byte to spare.
inline constexpr std::uint32_t kCountRoom = 16;

}  // namespace karawaku
