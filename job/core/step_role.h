// What each numbered step works on and what kind of work it does, for a
// front end that words a failure: it asks here instead of keeping step
// numbers of its own. Portable, no platform code.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "job/core/job_state.h"
#include "services/failure.h"

namespace karawaku {

// The file or folder of the job state a step works on.
enum class StepSubject : std::uint8_t {
  kNone,             // none the job state names (a path only the failed call knows, or no path)
  kWorkDir,          // WorkDir
  kSourceRoot,       // SourceRoot, or a name taken from it
  kDestinationRoot,  // DestinationRoot
  kParentFolder,     // DestinationRoot + ParentSegment, the parent folder to make
  kHistoryList,      // HistoryListFile
  kHistoryCount,     // HistoryCountFile
  kRemovalLog,       // RemovalLogFile
};

// The kinds of work whose failures a front end words apart.
enum class StepWork : std::uint8_t {
  kOther,
  kTakeFolderPath,  // a folder path as the system or a dialog gave it, checked for names Windows drops
  kAskParentName,   // the parent folder name proposed and typed
  kMakeFolder,      // a folder made at the destination
  kReadCount,       // the number of the count file read
  kCheckCount,      // that number taken as the count of lines to remove
  kReadListLine,    // one line of the list file read
};

struct StepRole {
  StepSubject subject = StepSubject::kNone;
  StepWork work = StepWork::kOther;
};

// A number that is no step, or a step that works on nothing the job state
// names, has the role {kNone, kOther}.
StepRole RoleOfStep(StepNumber step);

// The path the subject names in the job state as it is at a failure; empty
// for kNone.
Text SubjectPath(const JobState& job, StepSubject subject);

}  // namespace karawaku
