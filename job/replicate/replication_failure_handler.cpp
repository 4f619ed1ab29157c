// The replication run's failure handler: an existing folder (64) is shown in
// yellow and the run goes on; any other failure is reported in its numbered
// line and a line of words, and ends the run.
#include "base/texts.h"
#include "job/core/end_of_run.h"
#include "job/replicate/replication_run.h"

namespace karawaku {

void ReplicationRun::ReplicationFailureHandler() {
  auto& trap = rt_.trap;
  trap.Step([&] { CreationFailed = 1; });
  trap.Step([&] {
    if (trap.CurrentFailureCode() != kFailExists) return;
    SetTextColourOnly(rt_.shell, kColourYellow);
    trap.ContinueWithNextStep();
  });
  trap.Step([&] {
    rt_.PanelLine(" ", static_cast<double>(trap.FailureStepNumber()), kFailureLineStep,
                  static_cast<double>(trap.CurrentFailureCode()), kFailureLineCode);
  });
  history_.Settle();  // the count goes out with the failure line, before the closing box
  // The same failure in words, in the same colour.
  trap.Step([&] {
    job_.Stopped = ReadStop(rt_.os, job_, trap);
    const StopWords& stopped = job_.Stopped;
    const Text words = FactsOf(stopped.stop).words;
    if (stopped.stop == Stop::kNone) return;
    if (stopped.subject.empty()) {
      rt_.PanelLine(" ", words);
    } else {
      rt_.PanelLine(" ", words + kStopSeparator, stopped.subject);
    }
  });
  rt_.Step(164, [] {});
  EndOfRun(rt_);
}

}  // namespace karawaku
