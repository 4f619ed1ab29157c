// The replication run's failure handler: an existing folder (64) is shown in
// yellow and the run goes on; any other failure is reported in one line and
// ends the run.
#include "base/texts.h"
#include "job/core/end_of_run.h"
#include "job/replicate/replication_run.h"

namespace karawaku {

void ReplicationRun::ReplicationFailureHandler() {
  auto& trap = rt_.trap;
  trap.Step([&] { CreationFailed = 1; });
  trap.Step([&] {
    if (trap.CurrentFailureCode() != kFailExists) return;
    rt_.shell.SetTextColour(kMainWindow, kColourYellow, 0, 0, 0, kMaskTextColour);
    trap.ContinueWithNextStep();
  });
  trap.Step([&] {
    rt_.PanelLine(" ", static_cast<double>(trap.FailureStepNumber()), kFailureLineStep,
                  static_cast<double>(trap.CurrentFailureCode()), kFailureLineCode);
  });
  history_.Settle();  // the count goes out with the failure line, before the closing box
  rt_.Step(164, [] {});
  EndOfRun(rt_);
}

}  // namespace karawaku
