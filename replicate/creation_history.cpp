// The creation history files.
#include "replicate/creation_history.h"

namespace karawaku {

// Keeps a run's created folders in two files, both opened by the first call, which it knows by a
// count still at zero. Each call writes one path to file 1 and only then raises the count, so the
// count follows the lines. The count itself goes to file 2 at the end, before the files close.
void CreationHistory::RecordCreatedFolder(const Text& path) {
  auto& files = rt_.files;
  if (job_.CreatedCount == 0) {
    // The open for writing refuses an existing file: clear the old history.
    bool listExists = false;
    job_.Step(180, [&] { listExists = files.IsExistingFile(job_.HistoryListFile) != 0; });
    if (listExists) {
      job_.Step(181, [&] { files.DeleteWorkFile(job_.HistoryListFile); });
      job_.Step(182, [&] { files.DeleteWorkFile(job_.HistoryCountFile); });
    }
    job_.Step(184, [&] { files.OpenWorkFile(job_.HistoryListFile, kHistoryListFileNumber, "O"); });
    job_.Step(185, [&] { files.OpenWorkFile(job_.HistoryCountFile, kHistoryCountFileNumber, "O"); });
  }
  job_.Step(187, [&] {
    rt_.writer.SelectFileOutput(kHistoryListFileNumber);
    rt_.writer.WriteTextItem(path, EndLine);
  });
  rt_.trap.Step([&] { job_.CreatedCount += 1; });
}

// Needs at least one recorded folder, since file 2 is opened only by the first record.
void CreationHistory::WriteCountRecord() {
  job_.Step(95, [&] {
    rt_.writer.SelectFileOutput(kHistoryCountFileNumber);
    rt_.writer.WriteNumberItem(job_.CreatedCount, EndLine);
  });
  job_.Step(96, [&] { rt_.files.CloseWorkFiles(); });
}

}  // namespace karawaku
