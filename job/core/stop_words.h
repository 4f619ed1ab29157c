// What stopped a run, in words: the one table of facts from which the panel's
// Japanese line after the failure line or the failure report and the
// terminal's English words are made, and the reading of a failure into one
// of its rows. Job side; the front ends only read the table.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "job/core/failure_trap.h"
#include "services/failure.h"
#include "services/platform.h"

namespace karawaku {

struct JobState;

enum class Stop {
  kNone,               // no failure, or none to word (the window is gone)
  kFileInTheWay,       // a file where a folder goes, or on the way to it
  kLinkInTheWay,       // a link where a folder goes, or on the way to it
  kFolderMissing,      // a folder on the way is not there
  kForeignName,        // not one folder name Windows can hold
  kNameDropsEnd,       // a folder name ends in a dot or a space
  kHistoryInUse,       // another program has a history file open
  kNoCount,            // the count file is missing or holds only its end mark
  kCountBelowOne,      // the count file's number is below 1
  kFewerLines,         // the list holds fewer lines than its count
  kHistoryUnreadable,  // a history file holds no number or a line too long
  kPathTooLong,        // a path beyond the limit of the program or the system
  kParentNameTooLong,  // the proposed parent folder name is over 64 bytes
  kTooManyFolders,     // more subfolders, or deeper, than the walk holds
  kDiskFull,           // no room on the disk
  kNotAllowed,         // the system refused access
  kNoMemory,           // memory exhausted
  kOther,              // any other failure
  kNoHistory,          // not a failure: a removal found no list file
};
inline constexpr Stop kLastStop = Stop::kNoHistory;

// One row of the table.
struct StopFacts {
  Stop stop;
  const char* words;   // Japanese, CP932: what stopped the run and what to do
  const char* reason;  // English, what stopped it; nullptr: the code's or the system's own words
  const char* advice;  // English, what to do; nullptr: nothing to add
};

const StopFacts& FactsOf(Stop stop);

// A failure read into its row, with the folder or file it names.
struct StopWords {
  Stop stop = Stop::kNone;
  Text subject;             // full path, CP932; empty: nothing to name
  std::int64_t lines = -1;  // kNoCount: the whole lines of the list file, the folders to undo; -1: not known
};

// The row for the failure the trap holds: its code, its step and the system
// error behind it. A
// folder that could not be made is looked at on disk (each folder on its way,
// from the drive down), so the line names the file, link or missing folder
// that stopped it.
StopWords ReadStop(Platform& os, const JobState& job, const FailureTrap& failure);

// The words line without its line end: the row's words, then " : " and the
// subject when there is one. Empty for kNone.
Text StopLine(const StopWords& stopped);

}  // namespace karawaku
