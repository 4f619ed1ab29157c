// The job state: what the questions decide and the runs read and extend.
// The driver owns it for the life of the program and hands it to the run it
// starts; a run never sees the driver.
#pragma once

#include "base/text.h"
#include "base/texts.h"

namespace karawaku {

struct JobState {
  double CreatedCount = 0;  // folders in the creation history
  Text WorkDir;             // the current directory at start, as reported
  Text HistoryListFile;     // WorkDir + "\作成歴1.TXT"
  Text HistoryCountFile;    // WorkDir + "\作成歴2.TXT"
  Text RemovalLogFile;      // WorkDir + "\削除ｴﾗｰ.TXT"
  Text SourceChoice, SourceDrive, SourceDir, SourceName, SourceExt;
  Text SourceRoot;     // the source folder, no trailing "\"
  Text ParentSegment;  // empty, or "\" and the first folder to create
  Text DestinationChoice, DestinationDrive, DestinationDir, DestinationName, DestinationExt;
  Text DestinationRoot;  // the destination folder, no trailing "\"

  // The history's state at the end of the program, however it ends.
  Text UnrecordedFolder;          // made, its history line not written yet: removed again at any end
  bool CountRecordTried = false;  // step 95 began: the count is never written twice

  double RemovalFailureCount = 0;  // folders the removal logged as not removed
  // The removal summary's pointer to its log; a front end whose removal
  // writes no log gives another line.
  Text RemovalLogHint = kRemovalLogHint;
};

}  // namespace karawaku
