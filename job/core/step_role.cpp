// What each numbered step works on, in one place beside the job's steps.
#include "job/core/step_role.h"

namespace karawaku {

StepRole RoleOfStep(StepNumber step) {
  using enum StepSubject;
  using enum StepWork;
  // clang-format off
  switch (step) {
    case 5:   return {kWorkDir, kTakeFolderPath};
    case 19:  return {kSourceRoot, kTakeFolderPath};
    case 41:  return {kSourceRoot, kAskParentName};  // the proposal is the source folder's name
    case 51:  return {kDestinationRoot, kTakeFolderPath};
    case 64:  return {kParentFolder, kMakeFolder};
    case 74:  return {kSourceRoot, kOther};          // the listing of the source folder itself
    case 95:  return {kHistoryCount, kOther};
    case 145: return {kNone, kMakeFolder};           // a folder below the source: the call knows it
    case 180: case 181: case 184: case 187:
      return {kHistoryList, kOther};
    case 182: case 185:
      return {kHistoryCount, kOther};
    case 193: case 200: case 201:
      return {kHistoryList, kOther};
    case 194:
      return {kHistoryCount, kOther};
    case 195: return {kHistoryCount, kReadCount};
    case 198: return {kHistoryCount, kCheckCount};
    case 202: return {kHistoryList, kReadListLine};
    case 243: case 244: case 246: case 248:
      return {kRemovalLog, kOther};
    default:  return {};
  }
  // clang-format on
}

Text SubjectPath(const JobState& job, StepSubject subject) {
  switch (subject) {
    case StepSubject::kWorkDir: return job.WorkDir;
    case StepSubject::kSourceRoot: return job.SourceRoot;
    case StepSubject::kDestinationRoot: return job.DestinationRoot;
    case StepSubject::kParentFolder: return job.DestinationRoot + job.ParentSegment;
    case StepSubject::kHistoryList: return job.HistoryListFile;
    case StepSubject::kHistoryCount: return job.HistoryCountFile;
    case StepSubject::kRemovalLog: return job.RemovalLogFile;
    case StepSubject::kNone: break;
  }
  return {};
}

}  // namespace karawaku
