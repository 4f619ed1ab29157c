// The job state: what the questions decide and the runs read and extend.
// The driver owns it for the life of the program and hands it to the run it
// starts; a run never sees the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/text.h"
#include "base/texts.h"
#include "job/core/stop_words.h"
#include "services/path_text.h"

namespace karawaku {

// What the walk met and went on past, told to the front end as it happens.
struct WalkNotice {
  enum class Kind {
    kUnread,      // its listing could not be read
    kPassedOver,  // its name is not one Windows holds
    kTooLong,     // its path, or the path made for it, would pass the walk's path limit
  };
  Kind kind;
  Text folder;                         // the source folder, full path
  std::uint32_t systemError = 0;       // kUnread: why its listing could not be read
  NameFault fault = NameFault::kNone;  // kPassedOver: why its name is not one Windows holds
  std::size_t limit = 0;               // kTooLong: the path limit it would pass, in bytes
};

// The walk's limits and its course at a name Windows cannot hold: a setting
// of the front end. The defaults are the Windows program's: 201 subfolders a
// folder (112, 9), 21 levels (142, 9), 260-byte paths (5), and such a name
// stops the run (145, 55).
inline constexpr std::size_t kWalkPositions = 201;  // positions 0..200 of a level
inline constexpr std::size_t kWalkLevels = 21;      // levels 0..20

struct WalkSetting {
  std::size_t subfolderLimit = kWalkPositions;    // 0: any number
  std::size_t levelLimit = kWalkLevels;           // 0: any depth
  std::size_t pathLimit = kMaxPath;               // bytes of a path made, listed or removed
  bool passOverForeignNames = false;              // true: such a name, or a path over the limit, is told and its
                                                  // folder passed over
  std::function<void(const WalkNotice&)> notify;  // empty: the panel alone tells
};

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

  WalkSetting Walk;              // the front end's
  double UnreadFolderCount = 0;  // source folders whose listing could not be read
  double PassedOverCount = 0;    // source folders passed over for their names

  Text FolderInHand;  // the folder the latest make step (64, 145) works on
  StopWords Stopped;  // what stopped the run, once its words line is written

  double RemovalFailureCount = 0;  // folders the removal logged as not removed
  // The removal summary's pointer to its log; a front end whose removal
  // writes no log gives another line.
  Text RemovalLogHint = kRemovalLogHint;
};

}  // namespace karawaku
