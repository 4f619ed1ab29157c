// Before a run of karawaku in the current directory, its working folder.
#pragma once

#include <string>

namespace karawaku {

// Words for why no run may start in the current directory, empty when one
// may: another run writes its history there (a run of karawaku, or of
// KARAWAKU.EXE under Wine), or the directory's file system keeps no file
// locks, through which runs see each other.
std::string WorkFolderRefusal();

}  // namespace karawaku
