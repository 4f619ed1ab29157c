// The removal run.
#include "remove/removal_run.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace karawaku {

namespace {
constexpr int kFileNumber = 1;
constexpr int kColourWhite = 7;
}  // namespace

void RemovalRun::Run() {
  auto& files = rt_.files;
  double& CreatedCount = job_.CreatedCount;

  job_.Step(191, [] {});
  bool listExists = false;
  job_.Step(193, [&] { listExists = files.IsExistingFile(job_.HistoryListFile) != 0; });
  if (listExists) {
    job_.Step(194, [&] { files.OpenWorkFile(job_.HistoryCountFile, kFileNumber, "I"); });
    job_.Step(195, [&] { CreatedCount = files.ReadNumberField(kFileNumber); });
    job_.Step(196, [&] { files.CloseWorkFiles(); });
    double lineCount = 0;
    job_.Step(198, [&] {
      const double upperBound = CreatedCount - 1;
      if (!(upperBound >= 0)) RaiseFailure(kFailBadArgument);
      if (upperBound >= std::numeric_limits<std::int32_t>::max()) RaiseFailure(kFailOverflow);
      // The list grows as lines arrive, so a count beyond the file's lines
      // fails at the read instead of reserving memory for lines that are
      // not there.
      lineCount = std::floor(upperBound) + 1;
      RemovalList.clear();
    });
    job_.Step(200, [&] { files.OpenWorkFile(job_.HistoryListFile, kFileNumber, "I"); });
    job_.Step(201, [&] {  // steps 201 to 203: the lines, from the last entry down to entry 0
      // Every line read takes at least one byte of the file.
      const double possible = static_cast<double>(files.FileSize(kFileNumber));
      RemovalList.reserve(static_cast<std::size_t>(std::min(lineCount, possible)));
    });
    for (double read = 0; read < lineCount; ++read) {
      job_.Step(202, [&] { RemovalList.push_back(files.ReadTextLine(kFileNumber)); });
      job_.Step(203, [] {});
    }
    rt_.trap.Step([&] { std::reverse(RemovalList.begin(), RemovalList.end()); });
    job_.Step(204, [&] { files.CloseWorkFiles(); });

    job_.Step(206, [&] { rt_.trap.InstallFailureHandler([this] { RemovalFailureHandler(); }); });
    job_.Step(207, [&] { FailurePending = 0; });
    job_.Step(208, [&] { RemovalFailureCount = 0; });
    job_.Step(209, [&] {
      LoopEnd = CreatedCount - 1;
      CurrentIndex = 0;
    });
    // Entry 0 is the line read last: the folder recorded last goes first.
    auto entry = [&]() -> const Text& { return RemovalList[static_cast<std::size_t>(CurrentIndex)]; };
    for (bool more = true; more;) {
      job_.Step(210, [&] { rt_.dirs.RemoveFolder(entry()); });
      job_.Step(211, [&] { rt_.PanelLine(" ", entry()); });
      job_.Step(212, [&] { rt_.shell.SetTextColour(kMainWindow, kColourWhite, 0, 0, 0, kMaskTextColour); });
      job_.Step(213, [&] {
        if (FailurePending == 1) LogRemovalFailure();
      });
      job_.Step(214, [&] {
        CurrentIndex += 1;
        more = CurrentIndex <= LoopEnd;
      });
    }
    job_.Step(215, [] {});
  }

  job_.Step(217, [&] { rt_.PanelLine(""); });
  job_.Step(218, [&] { rt_.PanelLine(" ", CreatedCount, "個のフォルダを削除しました"); });
  bool failed = false;
  job_.Step(219, [&] { failed = RemovalFailureCount > 0; });
  if (failed) {
    job_.Step(220, [&] { files.CloseWorkFiles(); });
    job_.Step(221, [&] { rt_.PanelLine(""); });
    job_.Step(222, [&] { rt_.PanelLine(" ", "その内", RemovalFailureCount, "個の削除エラーが出ました"); });
    job_.Step(223, [&] { rt_.PanelLine(" ", "詳細は削除ｴﾗｰ.TXTファイルを見て下さい"); });
  }
  job_.Step(224, [] {});
}

}  // namespace karawaku
