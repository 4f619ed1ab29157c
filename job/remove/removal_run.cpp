// The removal run.
#include "job/remove/removal_run.h"

#include "base/texts.h"
#include "job/core/removal_count.h"

namespace karawaku {

namespace {
constexpr int kFileNumber = 1;
}  // namespace

void RemovalRun::Run() {
  rt_.Step(191, [] {});
  bool listExists = false;
  rt_.Step(193, [&] { listExists = rt_.files.IsExistingFile(job_.HistoryListFile) != 0; });
  if (listExists) {
    ReadRemovalList();
    RemoveListedFolders();
  }
  ShowSummary();
  if (!listExists) ShowNoHistory();
}

// A removal that found no history says so after its summary, and where it
// looked.
void RemovalRun::ShowNoHistory() {
  rt_.Step([&] {
    job_.Stopped = {Stop::kNoHistory, job_.HistoryListFile};
    rt_.PanelLine(" ", Text(FactsOf(Stop::kNoHistory).words) + kStopSeparator, job_.HistoryListFile);
  });
}

// The count, then the list's lines, the last line read first in the list.
void RemovalRun::ReadRemovalList() {
  auto& files = rt_.files;
  double& CreatedCount = job_.CreatedCount;
  rt_.Step(194, [&] { files.OpenWorkFile(job_.HistoryCountFile, kFileNumber, "I"); });
  rt_.Step(195, [&] { CreatedCount = files.ReadNumberField(kFileNumber); });
  rt_.Step(196, [&] { files.CloseWorkFiles(); });
  double lineCount = 0;
  rt_.Step(198, [&] {
    // The list is taken at step 201, by the file's size, so a count beyond
    // the file's lines fails at the read instead of taking memory for lines
    // that are not there.
    lineCount = RemovalEntryCount(CreatedCount);
    RemovalList = RecordedLines();
  });
  rt_.Step(200, [&] { files.OpenWorkFile(job_.HistoryListFile, kFileNumber, "I"); });
  bool fallsShort = false;
  rt_.Step(201, [&] {  // steps 201 to 203: the lines, from the last entry down to entry 0
    fallsShort = ListFallsShort(files, job_.HistoryListFile, lineCount);
    if (!fallsShort) RemovalList.Reserve(lineCount, files.FileSize(kFileNumber));
  });
  // A count beyond the lines fails where its read would, without reading them.
  if (fallsShort) rt_.Step(202, [] { RaiseFailure(kFailPastEnd); });
  for (double read = 0; read < lineCount; ++read) {
    rt_.Step(202, [&] { RemovalList.Add(files.ReadTextLine(kFileNumber)); });
    rt_.Step(203, [] {});
  }
  rt_.Step(204, [&] { files.CloseWorkFiles(); });
}

// One folder at a time, the folder recorded last first; a failure is logged
// by the handler and the next folder follows.
void RemovalRun::RemoveListedFolders() {
  rt_.Step(206, [&] { rt_.trap.InstallFailureHandler([this] { RemovalFailureHandler(); }); });
  rt_.Step(207, [&] { FailurePending = 0; });
  rt_.Step(208, [&] { RemovalFailureCount = 0; });
  rt_.Step(209, [&] {
    LoopEnd = job_.CreatedCount - 1;
    CurrentIndex = 0;
  });
  auto entry = [&] { return RemovalList[static_cast<std::size_t>(CurrentIndex)]; };
  for (bool more = true; more;) {
    rt_.Step(210, [&] { rt_.dirs.RemoveFolder(entry()); });
    rt_.Step(211, [&] { rt_.PanelLine(" ", entry()); });
    rt_.Step(212, [&] { SetTextColourOnly(rt_.shell, kColourWhite); });
    rt_.Step(213, [&] {
      if (FailurePending == 1) LogRemovalFailure();
    });
    rt_.Step(214, [&] {
      CurrentIndex += 1;
      more = CurrentIndex <= LoopEnd;
    });
  }
  rt_.Step(215, [] {});
}

void RemovalRun::ShowSummary() {
  rt_.Step(217, [&] { rt_.PanelLine(""); });
  rt_.Step(218, [&] { rt_.PanelLine(" ", job_.CreatedCount, kRemovedText); });
  bool failed = false;
  rt_.Step(219, [&] { failed = RemovalFailureCount > 0; });
  if (failed) {
    rt_.Step(220, [&] { rt_.files.CloseWorkFiles(); });
    rt_.Step(221, [&] { rt_.PanelLine(""); });
    rt_.Step(222, [&] { rt_.PanelLine(" ", kRemovalErrorsLead, RemovalFailureCount, kRemovalErrorsText); });
    rt_.Step(223, [&] { rt_.PanelLine(" ", job_.RemovalLogHint); });
  }
  rt_.Step(224, [] {});
}

}  // namespace karawaku
