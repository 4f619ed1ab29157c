// One line of input over GNU readline: initial text, an optional check that
// refuses an edit, Tab completion from a callback, Esc or Ctrl-D to cancel.
// Terminal side of the shell seam; the only includer of readline headers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_device.h"

namespace karawaku {

struct LineRequest {
  std::string prompt;                                                    // terminal charset
  std::string initial;                                                   // pre-filled text, terminal charset
  std::function<bool(const std::string&)> accepts;                       // empty: every text
  std::function<std::vector<std::string>(const std::string&)> complete;  // whole-line candidates; empty: none
};

enum class LineEnd { kAccepted, kCancelled, kClosed };

struct LineResult {
  LineEnd end;
  std::string text;  // the line when accepted, terminal charset
};

class LineEditor {
 public:
  // Reads no init file: the program reads no setting.
  explicit LineEditor(TerminalDevice& device);
  LineResult ReadLine(const LineRequest& request);

 private:
  TerminalDevice& device_;
};

}  // namespace karawaku
