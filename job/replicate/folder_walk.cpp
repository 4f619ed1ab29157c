// The folder tree walk.
#include "job/replicate/folder_walk.h"

#include <algorithm>

namespace karawaku {

namespace {
constexpr int kFindSlot = 1;
constexpr std::size_t kListingPatternBytes = 4;  // "\*.*" after a folder listed
}  // namespace

FolderWalk::FolderWalk(Runtime& runtime, JobState& job, FolderAction replicateFolder, UnreadAction unreadFolder)
    : rt_(runtime),
      job_(job),
      SourceRoot(job.SourceRoot),
      Setting(job.Walk),
      ReplicateFolder(std::move(replicateFolder)),
      UnreadFolder(std::move(unreadFolder)) {}

void FolderWalk::CreatePathTables() {
  PathTable.clear();
  NameList.clear();
}

void FolderWalk::CreateLevelTables() {
  LevelLast.clear();
  LevelCursor.clear();
}

void FolderWalk::Walk() {
  // The source folder itself first.
  CurrentLevel = 0;
  CurrentPath.clear();
  ListSubfolders(74);
  if (FoundCount == 0) return;
  for (;;) {
    // Down while the folder just listed has subfolders.
    do {
      ++CurrentLevel;
      CurrentPath = PathTable[CurrentLevel - 1][LevelCursor[CurrentLevel - 1]];
      ListSubfolders(103);
    } while (FoundCount > 0);
    // Up to the next sibling still to walk; done when none is left at the top.
    for (;;) {
      --CurrentLevel;
      ++LevelCursor[CurrentLevel];
      if (LevelCursor[CurrentLevel] <= LevelLast[CurrentLevel]) break;
      if (CurrentLevel == 0) return;
    }
  }
}

void FolderWalk::ListSubfolders(StepNumber openStep) {
  auto& dirs = rt_.dirs;
  // One enumeration at a time, closed before any folder is created.
  FoundCount = 0;
  std::uint32_t unread = 0;
  rt_.Step(openStep, [&] { dirs.OpenFindSlot(SourceRoot + CurrentPath + "\\*.*", kFindSlot); });
  // The names of the subfolders.
  for (bool ended = false; !ended;) {
    rt_.Step(112, [&] {
      dirs.NextFindEntry(kFindSlot);
      ended = dirs.FindSlotEnded(kFindSlot) != 0;
      if (ended) unread = dirs.FindSlotError(kFindSlot);
      // A link is passed over like a file: neither made nor entered.
      if (ended || dirs.FindEntryIsLink(kFindSlot) != 0 || dirs.FindEntryIsFolder(kFindSlot) == 0) return;
      Text name = dirs.FindEntryField(kFindSlot, kEntryName);
      if (name == "." || name == "..") return;
      // A name Windows cannot hold: told and passed over where the front
      // end says so, else made and refused at 145 with 55.
      if (Setting.passOverForeignNames) {
        const NameFault fault = FolderNameFault(name);
        if (fault != NameFault::kNone) {
          ++job_.PassedOverCount;
          if (Setting.notify) {
            Setting.notify({WalkNotice::Kind::kPassedOver, SourceRoot + CurrentPath + "\\" + name, 0, fault});
          }
          return;
        }
        // A path beyond the limit, where the folder would be listed or
        // made: told and passed over too, and the folders after it made.
        const Text found = SourceRoot + CurrentPath + "\\" + name;
        const std::size_t longest =
            std::max(found.size() + kListingPatternBytes,
                     job_.DestinationRoot.size() + job_.ParentSegment.size() + CurrentPath.size() + 1 + name.size());
        if (longest > Setting.pathLimit) {
          ++job_.PassedOverCount;
          if (Setting.notify)
            Setting.notify({WalkNotice::Kind::kTooLong, found, 0, NameFault::kNone, Setting.pathLimit});
          return;
        }
      }
      if (Setting.subfolderLimit != 0 && FoundCount >= Setting.subfolderLimit) RaiseFailure(kFailIndexOutOfRange);
      if (FoundCount == NameList.size()) NameList.emplace_back();
      NameList[FoundCount++] = std::move(name);
    });
  }
  rt_.Step([&] { dirs.CloseFindSlot(kFindSlot); });
  // Reported after the close, and the run goes on with the subfolders read
  // before the listing broke off, if any.
  if (unread != 0) UnreadFolder(CurrentPath, unread);
  // Placed at this level, in order.
  if (FoundCount > 0) {
    PlaceSubfolders();
    if (LevelLast.size() <= CurrentLevel) {
      LevelLast.resize(CurrentLevel + 1);
      LevelCursor.resize(CurrentLevel + 1);
    }
    LevelLast[CurrentLevel] = FoundCount - 1;
    LevelCursor[CurrentLevel] = 0;
  }
}

void FolderWalk::PlaceSubfolders() {
  // Ascending by unsigned bytes, a prefix first: std::string's order. Names in
  // one folder are unique, so the order is the smallest-first selection's.
  auto first = NameList.begin();
  std::sort(first, first + static_cast<std::ptrdiff_t>(FoundCount));
  for (std::size_t position = 0; position < FoundCount; ++position) {
    rt_.Step(142, [&] {
      if (Setting.levelLimit != 0 && CurrentLevel >= Setting.levelLimit) RaiseFailure(kFailIndexOutOfRange);
      if (PathTable.size() <= CurrentLevel) PathTable.resize(CurrentLevel + 1);
      std::vector<Text>& level = PathTable[CurrentLevel];
      if (position == 0) level.resize(FoundCount);  // the previous folder's paths at this level are done
      level[position] = CurrentPath + "\\" + NameList[position];
    });
    ReplicateFolder(PathTable[CurrentLevel][position], NameList[position]);
  }
}

}  // namespace karawaku
