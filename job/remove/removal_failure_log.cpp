// The removal run's failure handler and the removal-failure log: one record
// per folder that could not be removed, its reason in 14 bytes, " : ", the
// path.
#include "base/texts.h"
#include "job/remove/removal_run.h"

namespace karawaku {

namespace {
constexpr int kFileNumber = 1;
}  // namespace

void RemovalRun::RemovalFailureHandler() {
  auto& trap = rt_.trap;
  auto colour = [&](int number) { SetTextColourOnly(rt_.shell, number); };
  rt_.Step(231, [] {});
  rt_.Step(232, [&] { FailurePending = 1; });
  rt_.Step(233, [&] {
    if (trap.CurrentFailureCode() != kFailAccessDenied) return;
    FailureReason = kReasonNotEmpty;
    colour(kColourMagenta);
    trap.ContinueWithNextStep();
  });
  rt_.Step(234, [&] {
    if (trap.CurrentFailureCode() != kFailNotFound) return;
    FailureReason = kReasonNotFound;
    colour(kColourYellow);
    trap.ContinueWithNextStep();
  });
  rt_.Step(235, [&] { FailureReason = kReasonUnknown; });
  rt_.Step(236, [&] { colour(kColourRed); });
  rt_.Step(237, [&] { trap.ContinueWithNextStep(); });
}

void RemovalRun::LogRemovalFailure() {
  auto& files = rt_.files;
  rt_.Step(240, [] {});
  rt_.Step(241, [&] { FailurePending = 0; });
  bool first = false;
  rt_.Step(242, [&] { first = RemovalFailureCount == 0; });
  if (first) {
    bool exists = false;
    rt_.Step(243, [&] { exists = files.IsExistingFile(job_.RemovalLogFile) != 0; });
    rt_.Step(244, [&] {
      if (exists) files.DeleteWorkFile(job_.RemovalLogFile);
    });
    rt_.Step(246, [&] { files.OpenWorkFile(job_.RemovalLogFile, kFileNumber, "O"); });
  }
  rt_.Step(248, [&] {
    rt_.writer.SelectFileOutput(kFileNumber);
    rt_.writer.WriteTextItem(FailureReason, NoSeparator);
    rt_.writer.WriteTextItem(" : ", NoSeparator);
    rt_.writer.WriteTextItem(RemovalList[static_cast<std::size_t>(CurrentIndex)], EndLine);
  });
  rt_.Step(249, [&] { RemovalFailureCount += 1; });
  // A failure of the log itself has set the pending mark and a colour again;
  // cleared here, so the next folder shows and counts its own outcome.
  rt_.Step(250, [&] {
    FailurePending = 0;
    SetTextColourOnly(rt_.shell, kColourWhite);
  });  // back to step 214
}

}  // namespace karawaku
