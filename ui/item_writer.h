// The item writer: every line the job shows on the panel or writes to a work
// file is a sequence of items, each followed by a separator code. Portable:
// it reaches the panel through Shell and files through WorkFiles.
#pragma once

#include <cstdint>

#include "services/work_files.h"
#include "ui/shell.h"

namespace karawaku {

enum SeparatorCode : int { EndLine = 0, NextZone = 1, NoSeparator = 2 };

class ItemWriter {
 public:
  ItemWriter(Shell& shell, WorkFiles& files) : shell_(shell), files_(files) {}

  void SelectPanelOutput(int window);     // 1000 without a window
  void SelectFileOutput(int fileNumber);  // 50 out of range, 57 not open
  void WriteTextItem(const Text& text, SeparatorCode separator);
  void WriteShortItem(std::int16_t value, SeparatorCode separator);
  void WriteLongItem(std::int32_t value, SeparatorCode separator);
  void WriteNumberItem(double value, SeparatorCode separator);

 private:
  void WriteItem(const Text& item, SeparatorCode separator);

  Shell& shell_;
  WorkFiles& files_;
  int fileNumber_ = 0;  // 0: the panel
};

}  // namespace karawaku
