// The job: start-up, the questions, the hand-over to one run and the end of
// run. The JobDriver owns all job state for the life of the program; the runs
// read and extend its fields.
#pragma once

#include "job/runtime.h"

namespace karawaku {

class JobDriver {
 public:
  explicit JobDriver(Runtime& runtime) : rt_(runtime) {}

  [[noreturn]] void Run();
  [[noreturn]] void EndOfRun();

  template <class Body>
  void Step(StepNumber number, Body&& body) {
    rt_.trap.Step(number, body);
  }

  double CreatedCount = 0;   // folders in the creation history
  Text WorkDir;              // the current directory at start, as reported
  Text HistoryListFile;      // WorkDir + "\作成歴1.TXT"
  Text HistoryCountFile;     // WorkDir + "\作成歴2.TXT"
  Text RemovalLogFile;       // WorkDir + "\削除ｴﾗｰ.TXT"
  Text SourceChoice, SourceDrive, SourceDir, SourceName, SourceExt;
  Text SourceRoot;           // the source folder, no trailing "\"
  Text ParentSegment;        // empty, or "\" and the first folder to create
  Text DestinationChoice, DestinationDrive, DestinationDir, DestinationName, DestinationExt;
  Text DestinationRoot;      // the destination folder, no trailing "\"

 private:
  enum class SourceOutcome { Removal, Chosen };

  void StartUp();
  SourceOutcome SelectSource();
  bool AskParentFolder();    // false: cancelled
  bool SelectDestination();  // false: cancelled or refused
  void RefuseNestedDestination();

  Runtime& rt_;
};

}  // namespace karawaku
