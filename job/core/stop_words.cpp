// What stopped a run, in words.
#include "job/core/stop_words.h"

#include <optional>
#include <string>

#include "base/texts.h"
#include "job/core/job_state.h"
#include "services/path_text.h"
#include "services/work_files.h"

namespace karawaku {

namespace {

// The one table of facts: the panel's words and the terminal's words of
// each stop, side by side.
// clang-format off
constexpr StopFacts kStops[] = {
    {Stop::kNone,               "",                      nullptr, nullptr},
    {Stop::kFileInTheWay,       kStopFileInTheWay,       Marked("a file stands where a folder goes"),
                                                         Marked("move or rename that file, then run again")},
    {Stop::kLinkInTheWay,       kStopLinkInTheWay,       Marked("a link stands where a folder goes, and nothing is made through one"),
                                                         Marked("choose the folder the link leads to, then run again")},
    {Stop::kFolderMissing,      kStopFolderMissing,      nullptr, Marked("check the destination, then run again")},
    {Stop::kForeignName,        kStopForeignName,        Marked("not one folder name"),
                                                         Marked("give it a name Windows can hold, then run again")},
    {Stop::kNameDropsEnd,       kStopNameDropsEnd,       Marked("a folder name in the path ends in a dot or a space, which Windows drops"),
                                                         Marked("rename that folder, then run again")},
    {Stop::kHistoryInUse,       kStopHistoryInUse,       Marked("another program is using the history"),
                                                         Marked("let that program end, then run again")},
    {Stop::kNoCount,            kStopNoCount,            Marked("holds no count; the replication stopped before it wrote one"),
                                                         Marked("write the number of whole lines of the list into the count file, "
                                                         "then remove again")},
    {Stop::kCountBelowOne,      kStopHistoryDamaged,     Marked("holds a count below 1"), Marked("check the two history files")},
    {Stop::kFewerLines,         kStopHistoryDamaged,     Marked("holds fewer lines than its count"), Marked("check the two history files")},
    {Stop::kHistoryUnreadable,  kStopHistoryDamaged,     nullptr, Marked("check the two history files")},
    {Stop::kPathTooLong,        kStopPathTooLong,        nullptr, Marked("choose a place with a shorter path, then run again")},
    {Stop::kParentNameTooLong,  kStopParentNameTooLong,  Marked("the name is longer than the 64 bytes a parent folder name takes"),
                                                         Marked("shorten the name, or do not copy the parent folder, then run again")},
    {Stop::kTooManyFolders,     kStopTooManyFolders,     nullptr, Marked("copy the tree in parts")},
    {Stop::kDiskFull,           kStopDiskFull,           nullptr, Marked("make room on the disk, then run again")},
    {Stop::kNotAllowed,         kStopNotAllowed,         nullptr, Marked("choose a place you may write to, then run again")},
    {Stop::kNoMemory,           kStopNoMemory,           nullptr, Marked("close other programs, then run again")},
    {Stop::kOther,              kStopOther,              nullptr, nullptr},
    {Stop::kNoHistory,          kStopNoHistory,          Marked("no history to remove"),
                                                         Marked("run the removal in the working folder of the replication")},
};
// clang-format on

// What a look at one folder of the way finds.
enum class Found { kFolder, kLink, kFile, kMissing };

// Whether a link stands on the way to path or path is one, by the layer's
// own rule: the path that reaches it without a link is another, or none.
bool ReachedThroughLink(Platform& os, const Text& path) {
  Text reached(path.size() + 1, '\0');  // room for path itself: a longer answer is another path
  const std::uint32_t length =
      os.GetPathWithoutLinksA(path.c_str(), static_cast<std::uint32_t>(reached.size()), reached.data());
  return length != path.size() || reached.compare(0, length, path) != 0;
}

// A reparse point is what the layer marks a link or a mount point with; one
// the creation passes (a file system mounted there) is a folder.
Found Look(Platform& os, const Text& path) {
  FindData data;
  const SystemHandle search = os.FindFirstFileA(path.c_str(), &data);
  if (search == kInvalidHandle) return Found::kMissing;
  os.FindClose(search);
  if ((data.attributes & kAttributeReparsePoint) != 0 && ReachedThroughLink(os, path)) return Found::kLink;
  return (data.attributes & kAttributeDirectory) != 0 ? Found::kFolder : Found::kFile;
}

// The first folder on the way from the destination down to path that is not
// a folder reached without a link. The folders above the destination are
// the user's choice and not looked at; a path outside it is looked at alone.
StopWords WhatStandsInTheWay(Platform& os, const JobState& job, const Text& path) {
  const Text& top = job.DestinationRoot;
  std::size_t end = path.size();
  if (!top.empty() && path.starts_with(top) && (path.size() == top.size() || path[top.size()] == '\\')) {
    end = top.size();
  }
  while (true) {
    const Text folder = path.substr(0, end);
    const bool root = folder.empty() || folder.ends_with(':');  // a drive root is no entry to look at
    switch (root ? Found::kFolder : Look(os, folder)) {
      case Found::kFolder: break;
      case Found::kLink: return {Stop::kLinkInTheWay, folder};
      case Found::kFile: return {Stop::kFileInTheWay, folder};
      case Found::kMissing: return {Stop::kFolderMissing, folder};
    }
    if (end >= path.size()) return {Stop::kFolderMissing, path};
    end = FindFirstChar(path, "\\", end + 1);
    if (end == Text::npos) end = path.size();
  }
}

// A split path's drive and directory as one folder: the directory part ends
// in its separator, which goes.
Text FolderOf(const Text& drive, const Text& dir) {
  Text folder = drive + dir;
  if (dir.size() > 1) folder.pop_back();
  return folder;
}

bool InUse(std::uint32_t systemError) {
  return systemError == kErrorSharingViolation || systemError == kErrorLockViolation;
}

// A failure of a step that makes a folder (64, 145).
StopWords MakeStop(Platform& os, const JobState& job, FailureCode code, std::uint32_t systemError) {
  const Text& folder = job.FolderInHand;
  switch (code) {
    case kFailBadFileName:
      if (systemError == kErrorDirectory) return WhatStandsInTheWay(os, job, folder);
      return {Stop::kForeignName, folder};
    case kFailNotFound: return WhatStandsInTheWay(os, job, folder);
    case kFailBadArgument:
    case kFailNameTooLong: return {Stop::kPathTooLong, folder};
    case kFailAccessDenied: return {InUse(systemError) ? Stop::kOther : Stop::kNotAllowed, folder};
    default: break;
  }
  if (systemError == kErrorFilenameExcedRange) return {Stop::kPathTooLong, folder};
  return {Stop::kOther, folder};
}

// A failure of a step on a history file.
StopWords HistoryStop(Platform& os, const JobState& job, const Text& file, const FailureTrap& failure) {
  const FailureCode code = failure.CurrentFailureCode();
  const StepNumber step = failure.FailureStepNumber();
  const std::uint32_t systemError = failure.FailureSystemError();
  if (code == kFailAccessDenied) return {InUse(systemError) ? Stop::kHistoryInUse : Stop::kNotAllowed, file};
  if ((step == 195 && code == kFailPastEnd) || (step == 194 && code == kFailNotFound)) {
    // The lines the removal takes for a count, so the number to write undoes them all.
    const std::optional<std::uint32_t> lines = WorkFiles(os).WholeLineCount(job.HistoryListFile);
    return {Stop::kNoCount, file, lines ? std::int64_t{*lines} : -1};
  }
  if (step == 198 && code == kFailBadArgument) return {Stop::kCountBelowOne, file};
  if (step == 202 && code == kFailPastEnd) return {Stop::kFewerLines, file};
  if (code == kFailBadNumberField || code == kFailOverflow || code == kFailLineTooLong || code == kFailNotOpen) {
    return {Stop::kHistoryUnreadable, file};
  }
  return {Stop::kOther, file};
}

}  // namespace

const StopFacts& FactsOf(Stop stop) {
  for (const StopFacts& facts : kStops) {
    if (facts.stop == stop) return facts;
  }
  return kStops[0];
}

StopWords ReadStop(Platform& os, const JobState& job, const FailureTrap& failure) {
  const FailureCode code = failure.CurrentFailureCode();
  const std::uint32_t systemError = failure.FailureSystemError();
  // Memory, the window and the disk say the same wherever they fail.
  if (code == kFailNoWindow || code == kFailWrongWindow) return {};
  if (code == kFailOutOfMemory || code == kFailNoItemMemory) return {Stop::kNoMemory, {}};
  // clang-format off
  switch (failure.FailureStepNumber()) {
    case 64: case 145:
      if (code == kFailDiskFull) return {Stop::kDiskFull, job.FolderInHand};
      return MakeStop(os, job, code, systemError);
    case 74: case 103:
      if (code == kFailBadArgument) return {Stop::kPathTooLong, job.SourceRoot};
      break;
    case 112: case 142:
      if (code == kFailIndexOutOfRange) return {Stop::kTooManyFolders, job.SourceRoot};
      break;
    case 5:
      if (code == kFailBadFileName) return {Stop::kNameDropsEnd, {}};
      break;
    case 19:
      if (code == kFailBadFileName) return {Stop::kNameDropsEnd, FolderOf(job.SourceDrive, job.SourceDir)};
      break;
    case 51:
      if (code == kFailBadFileName) return {Stop::kNameDropsEnd, FolderOf(job.DestinationDrive, job.DestinationDir)};
      break;
    case 41:
      if (code == kFailBadArgument) return {Stop::kParentNameTooLong, job.SourceRoot};
      break;
    case 180: case 181: case 184: case 187: case 193: case 200: case 202:
      if (code == kFailDiskFull) return {Stop::kDiskFull, job.HistoryListFile};
      return HistoryStop(os, job, job.HistoryListFile, failure);
    case 95: case 182: case 185: case 194: case 195: case 198:
      if (code == kFailDiskFull) return {Stop::kDiskFull, job.HistoryCountFile};
      return HistoryStop(os, job, job.HistoryCountFile, failure);
    default:
      break;
  }
  // clang-format on
  if (code == kFailDiskFull) return {Stop::kDiskFull, {}};
  return {Stop::kOther, {}};
}

Text StopLine(const StopWords& stopped) {
  if (stopped.stop == Stop::kNone) return {};
  Text line = FactsOf(stopped.stop).words;
  if (stopped.stop == Stop::kNoCount && stopped.lines > 0) {
    // How many folders the list names, and the count that undoes them.
    const Text number = " " + std::to_string(stopped.lines) + " ";
    line = kStopNoCountLead + number + kStopNoCountMiddle + number + kStopNoCountEnd;
  }
  if (!stopped.subject.empty()) line += kStopSeparator + stopped.subject;
  return line;
}

}  // namespace karawaku
