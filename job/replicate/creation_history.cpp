// The creation history files.
#include "job/replicate/creation_history.h"

#include <new>
#include <stdexcept>

namespace karawaku {

template <class Body>
void CreationHistory::RecordingStep(StepNumber number, Body&& body) {
  rt_.Step(number, [&] {
    try {
      body();
    } catch (const Failure& failure) {
      if (failure.code != kFailExists || number == 187) RemoveUnrecordedFolder();
      throw;
    } catch (const std::bad_alloc&) {
      RemoveUnrecordedFolder();
      throw;
    } catch (const std::length_error&) {
      RemoveUnrecordedFolder();
      throw;
    }
  });
}

void CreationHistory::RecordCreatedFolder(const Text& path) {
  auto& files = rt_.files;
  job_.UnrecordedFolder = path;
  if (job_.CreatedCount == 0) {
    // The open for writing refuses an existing file: clear the old history.
    bool listExists = false;
    RecordingStep(180, [&] { listExists = files.IsExistingFile(job_.HistoryListFile) != 0; });
    if (listExists) {
      RecordingStep(181, [&] { files.DeleteWorkFile(job_.HistoryListFile); });
      RecordingStep(182, [&] { files.DeleteWorkFile(job_.HistoryCountFile); });
    }
    RecordingStep(184, [&] { files.OpenWorkFile(job_.HistoryListFile, kHistoryListFileNumber, "O"); });
    // The count's room is taken with the file: on a disk without it the run
    // stops here, and the folder just made goes again.
    RecordingStep(185, [&] {
      files.OpenWorkFile(job_.HistoryCountFile, kHistoryCountFileNumber, "O");
      files.ReserveRoom(kHistoryCountFileNumber, kCountRoom);
    });
  }
  // The line, its CR LF and the count go together: no end of the program
  // falls between them.
  RecordingStep(187, [&] {
    rt_.writer.SelectFileOutput(kHistoryListFileNumber);
    rt_.writer.WriteTextItem(path, EndLine);
    job_.UnrecordedFolder.clear();
    job_.CreatedCount += 1;
  });
}

void CreationHistory::WriteCountRecord() {
  rt_.Step(95, [&] {
    job_.CountRecordTried = true;
    rt_.writer.SelectFileOutput(kHistoryCountFileNumber);
    rt_.writer.WriteNumberItem(job_.CreatedCount, EndLine);
  });
  rt_.Step(96, [&] { rt_.files.CloseWorkFiles(); });
}

// The folder was just made and holds nothing; a failure to remove it leaves
// it as it was, and the road already taken goes on.
void CreationHistory::RemoveUnrecordedFolder() {
  if (job_.UnrecordedFolder.empty()) return;
  const Text path = std::move(job_.UnrecordedFolder);
  job_.UnrecordedFolder.clear();
  try {
    rt_.dirs.RemoveFolder(path);
  } catch (const Failure&) {
  }
}

void CreationHistory::Settle() {
  try {
    RemoveUnrecordedFolder();
    // As at the normal end: a run that recorded nothing writes no count.
    if (job_.CreatedCount > 0 && !job_.CountRecordTried && rt_.files.FileSize(kHistoryCountFileNumber) == 0) {
      job_.CountRecordTried = true;
      rt_.writer.SelectFileOutput(kHistoryCountFileNumber);  // 57 when not open, as after the 64 at step 185
      rt_.writer.WriteNumberItem(job_.CreatedCount, EndLine);
    }
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
  try {
    rt_.files.CloseWorkFiles();
  } catch (const Failure&) {
  }
}

}  // namespace karawaku
