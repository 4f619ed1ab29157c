// The removal run's failure handler and the removal-failure log: one record
// per folder that could not be removed, its reason in 14 bytes, " : ", the
// path.
#include "remove/removal_run.h"

namespace karawaku {

namespace {
constexpr int kFileNumber = 1;
constexpr int kColourRed = 2;
constexpr int kColourMagenta = 3;
constexpr int kColourYellow = 6;
constexpr int kColourWhite = 7;
}  // namespace

void RemovalRun::RemovalFailureHandler() {
  auto& trap = rt_.trap;
  auto colour = [&](int number) { rt_.shell.SetTextColour(kMainWindow, number, 0, 0, 0, kMaskTextColour); };
  job_.Step(231, [] {});
  job_.Step(232, [&] { FailurePending = 1; });
  job_.Step(233, [&] {
    if (trap.CurrentFailureCode() != kFailAccessDenied) return;
    FailureReason = "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り";
    colour(kColourMagenta);
    trap.ContinueWithNextStep();
  });
  job_.Step(234, [&] {
    if (trap.CurrentFailureCode() != kFailNotFound) return;
    FailureReason = " 該当ﾌｫﾙﾀﾞ無し";
    colour(kColourYellow);
    trap.ContinueWithNextStep();
  });
  job_.Step(235, [&] { FailureReason = "　　　原因不明"; });
  job_.Step(236, [&] { colour(kColourRed); });
  job_.Step(237, [&] { trap.ContinueWithNextStep(); });
}

void RemovalRun::LogRemovalFailure() {
  auto& files = rt_.files;
  job_.Step(240, [] {});
  job_.Step(241, [&] { FailurePending = 0; });
  bool first = false;
  job_.Step(242, [&] { first = RemovalFailureCount == 0; });
  if (first) {
    bool exists = false;
    job_.Step(243, [&] { exists = files.IsExistingFile(job_.RemovalLogFile) != 0; });
    job_.Step(244, [&] {
      if (exists) files.DeleteWorkFile(job_.RemovalLogFile);
    });
    job_.Step(246, [&] { files.OpenWorkFile(job_.RemovalLogFile, kFileNumber, "O"); });
  }
  job_.Step(248, [&] {
    rt_.writer.SelectFileOutput(kFileNumber);
    rt_.writer.WriteTextItem(FailureReason, NoSeparator);
    rt_.writer.WriteTextItem(" : ", NoSeparator);
    rt_.writer.WriteTextItem(RemovalList[static_cast<std::size_t>(CurrentIndex)], EndLine);
  });
  job_.Step(249, [&] { RemovalFailureCount += 1; });
  // A failure of the log itself has set the pending mark and a colour again;
  // cleared here, so the next folder shows and counts its own outcome.
  job_.Step(250, [&] {
    FailurePending = 0;
    rt_.shell.SetTextColour(kMainWindow, kColourWhite, 0, 0, 0, kMaskTextColour);
  });  // back to step 214
}

}  // namespace karawaku
