// Every entry a pattern finds, "." and ".." included, through the platform.
// Test side of the seam; header only, for the suites and the fuzz targets.
#pragma once

#include <string>
#include <vector>

#include "services/platform.h"

namespace karawaku::test {

inline std::vector<FindData> FindAll(Platform& os, const std::string& pattern) {
  std::vector<FindData> entries;
  FindData found;
  const SearchHandle search(os, os.FindFirstFileA(pattern.c_str(), &found));
  if (!search) return entries;
  do entries.push_back(found);
  while (os.FindNextFileA(search.Get(), &found));
  return entries;
}

}  // namespace karawaku::test
