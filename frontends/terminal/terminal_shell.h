// What the panel and the tool share as shells: the terminal, the job's grid,
// the run loop's cadence and the status line's timing. Terminal side of the
// seam between the job (which sees only Shell) and the user.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/terminal/terminal_device.h"
#include "frontends/terminal/terminal_text.h"
#include "frontends/terminal/tracking_platform.h"
#include "ui/shell.h"
#include "ui/text_screen.h"

namespace karawaku {

class TerminalShell : public Shell {
 public:
  // One line "karawaku: what" on stderr while the run goes on: the status
  // line erased and the output written first.
  void Complain(const std::string& what);

  void YieldPoint() final;
  int PanelColumn() final { return screen_.CursorColumn(); }
  bool PanelAvailable() final { return !device_.Closed(); }
  void SetTextColour(int window, int textColour, int background, int drawing, int attribute, int mask) final;
  // No terminal to show it in: the entry's line on the error stream says
  // the same (the step and the code) in words.
  void ShowFailureBox(const Text& /*report*/) final {}

 protected:
  TerminalShell(TrackingPlatform& os, TerminalDevice& device, const TerminalText& text, const TerminalStyle& style)
      : os_(os), device_(device), text_(text), style_(style) {}

  void ResolveWindow(int window);  // raises 1000 unless the main window is meant and there
  // Erases the status line before other output.
  virtual void ClearStatus() { device_.ClearStatus(); }
  // Draws the status line at a yield point, when StatusDue.
  virtual void ShowStatus() = 0;
  // Whether a status line is due at now, which then counts as drawn: not
  // quiet, a run long enough to want one, a frame since the last, and a
  // folder made or removed.
  bool StatusDue(std::int64_t now);

  TrackingPlatform& os_;
  TerminalDevice& device_;
  const TerminalText& text_;
  TerminalStyle style_;
  std::int64_t startedMs_ = -1;  // the first yield point or folder, for the rate
  TextScreen screen_;            // the job's grid

 private:
  std::int64_t statusMs_ = 0;  // when the status line was last drawn
  MessageCadence cadence_;
};

}  // namespace karawaku
