// The folder tree walk: lists one folder at a time through find slot 1,
// orders its subfolders by their bytes and hands each to the run, depth
// first, with per-level tables instead of recursion. The tables hold one
// branch: a level's paths are the subfolders of the folder expanded above,
// so the memory grows with the depth and the widest folder, not the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "job/core/job_state.h"
#include "job/core/runtime.h"

namespace karawaku {

class FolderWalk {
 public:
  using FolderAction = std::function<void(const Text& relativePath, const Text& name)>;
  // A folder whose listing could not be read to its end, and the system's error.
  using UnreadAction = std::function<void(const Text& relativePath, std::uint32_t systemError)>;

  // Reads the source and the front end's setting from job and counts the
  // folders it passes over there.
  FolderWalk(Runtime& runtime, JobState& job, FolderAction replicateFolder, UnreadAction unreadFolder);

  void CreatePathTables();   // step 57
  void CreateLevelTables();  // step 58
  void Walk();

 private:
  void ListSubfolders(StepNumber openStep);
  void PlaceSubfolders();

  Runtime& rt_;
  JobState& job_;
  const Text& SourceRoot;
  const WalkSetting& Setting;
  FolderAction ReplicateFolder;
  UnreadAction UnreadFolder;

  std::size_t CurrentLevel = 0;
  Text CurrentPath;
  // PathTable[level][position]: relative paths of the folders placed at a
  // level, the subfolders of the folder expanded at the level above.
  std::vector<std::vector<Text>> PathTable;
  std::vector<Text> NameList;
  std::vector<std::size_t> LevelLast;
  std::vector<std::size_t> LevelCursor;
  std::size_t FoundCount = 0;
};

}  // namespace karawaku
