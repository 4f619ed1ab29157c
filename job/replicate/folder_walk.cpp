// The folder tree walk.
#include "job/replicate/folder_walk.h"

#include <algorithm>

namespace karawaku {

namespace {
constexpr int kFindSlot = 1;
}

FolderWalk::FolderWalk(Runtime& runtime, const Text& sourceRoot, FolderAction replicateFolder)
    : rt_(runtime), SourceRoot(sourceRoot), ReplicateFolder(std::move(replicateFolder)) {}

void FolderWalk::CreatePathTables() {
  PathTable = std::make_unique<std::array<std::array<Text, kWalkPositions>, kWalkLevels>>();
  NameList = std::make_unique<std::array<Text, kWalkPositions>>();
}

void FolderWalk::CreateLevelTables() {
  LevelLast.fill(0);
  LevelCursor.fill(0);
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
      CurrentPath = (*PathTable)[CurrentLevel - 1][LevelCursor[CurrentLevel - 1]];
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
  rt_.Step(openStep, [&] { dirs.OpenFindSlot(SourceRoot + CurrentPath + "\\*.*", kFindSlot); });
  // The names of the subfolders.
  for (bool ended = false; !ended;) {
    rt_.Step(112, [&] {
      dirs.NextFindEntry(kFindSlot);
      ended = dirs.FindSlotEnded(kFindSlot) != 0;
      // A link is passed over like a file: neither made nor entered.
      if (ended || dirs.FindEntryIsLink(kFindSlot) != 0 || dirs.FindEntryIsFolder(kFindSlot) == 0) return;
      Text name = dirs.FindEntryField(kFindSlot, 0);
      if (name == "." || name == "..") return;
      if (FoundCount >= kWalkPositions) RaiseFailure(kFailIndexOutOfRange);
      (*NameList)[FoundCount++] = std::move(name);
    });
  }
  rt_.Step([&] { dirs.CloseFindSlot(kFindSlot); });
  // Placed at this level, in order.
  if (FoundCount > 0) {
    PlaceSubfolders();
    LevelLast[CurrentLevel] = static_cast<std::int16_t>(FoundCount - 1);
    LevelCursor[CurrentLevel] = 0;
  }
}

void FolderWalk::PlaceSubfolders() {
  // Ascending by unsigned bytes, a prefix first: std::string's order. Names in
  // one folder are unique, so the order is the smallest-first selection's.
  auto first = NameList->begin();
  std::sort(first, first + FoundCount);
  for (int position = 0; position < FoundCount; ++position) {
    rt_.Step(142, [&] {
      if (CurrentLevel >= kWalkLevels) RaiseFailure(kFailIndexOutOfRange);
      (*PathTable)[CurrentLevel][position] = CurrentPath + "\\" + (*NameList)[position];
    });
    ReplicateFolder((*PathTable)[CurrentLevel][position], (*NameList)[position]);
  }
}

}  // namespace karawaku
