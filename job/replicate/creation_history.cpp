// The creation history files.
#include "job/replicate/creation_history.h"

namespace karawaku {

void CreationHistory::RecordCreatedFolder(const Text& path) {
  auto& files = rt_.files;
  if (job_.CreatedCount == 0) {
    // The open for writing refuses an existing file: clear the old history.
    bool listExists = false;
    rt_.Step(180, [&] { listExists = files.IsExistingFile(job_.HistoryListFile) != 0; });
    if (listExists) {
      rt_.Step(181, [&] { files.DeleteWorkFile(job_.HistoryListFile); });
      rt_.Step(182, [&] { files.DeleteWorkFile(job_.HistoryCountFile); });
    }
    rt_.Step(184, [&] { files.OpenWorkFile(job_.HistoryListFile, kHistoryListFileNumber, "O"); });
    rt_.Step(185, [&] { files.OpenWorkFile(job_.HistoryCountFile, kHistoryCountFileNumber, "O"); });
  }
  rt_.Step(187, [&] {
    rt_.writer.SelectFileOutput(kHistoryListFileNumber);
    rt_.writer.WriteTextItem(path, EndLine);
  });
  rt_.Step([&] { job_.CreatedCount += 1; });
}

void CreationHistory::WriteCountRecord() {
  rt_.Step(95, [&] {
    rt_.writer.SelectFileOutput(kHistoryCountFileNumber);
    rt_.writer.WriteNumberItem(job_.CreatedCount, EndLine);
  });
  rt_.Step(96, [&] { rt_.files.CloseWorkFiles(); });
}

}  // namespace karawaku
