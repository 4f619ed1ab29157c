// The folder tree walk: lists one folder at a time through find slot 1,
// orders its subfolders by their bytes and hands each to the run, depth
// first, with fixed per-level tables instead of recursion.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "job/core/runtime.h"

namespace karawaku {

inline constexpr int kWalkPositions = 201;  // positions 0..200
inline constexpr int kWalkLevels = 21;      // levels 0..20

class FolderWalk {
 public:
  using FolderAction = std::function<void(const Text& relativePath, const Text& name)>;

  FolderWalk(Runtime& runtime, const Text& sourceRoot, FolderAction replicateFolder);

  void CreatePathTables();   // step 57
  void CreateLevelTables();  // step 58
  void Walk();

 private:
  void ListSubfolders(StepNumber openStep);
  void PlaceSubfolders();

  Runtime& rt_;
  const Text& SourceRoot;
  FolderAction ReplicateFolder;

  std::int16_t CurrentLevel = 0;
  Text CurrentPath;
  // PathTable[level][position]: relative paths of the folders placed at a level.
  std::unique_ptr<std::array<std::array<Text, kWalkPositions>, kWalkLevels>> PathTable;
  std::unique_ptr<std::array<Text, kWalkPositions>> NameList;
  std::array<std::int16_t, kWalkLevels> LevelLast{};
  std::array<std::int16_t, kWalkLevels> LevelCursor{};
  int FoundCount = 0;
};

}  // namespace karawaku
