// The interactive panel: the shell operations for a terminal when no
// argument says what to do. A run loop with no messages, the panel as a
// TextScreen streamed to the terminal, the dialogs as prompts. Terminal side
// of the seam between the job (which sees only Shell) and the user.
#pragma once

#include <string>

#include "frontends/terminal/panel/terminal_dialogs.h"
#include "frontends/terminal/panel/terminal_painter.h"
#include "frontends/terminal/terminal_device.h"
#include "frontends/terminal/terminal_text.h"
#include "frontends/terminal/tracking_platform.h"
#include "services/platform.h"
#include "ui/shell.h"
#include "ui/text_screen.h"

namespace karawaku {

class PanelShell : public Shell {
 public:
  PanelShell(TrackingPlatform& os, TerminalDevice& device, const TerminalText& text, const TerminalStyle& style)
      : os_(os),
        device_(device),
        text_(text),
        style_(style),
        painter_(device, text, style.colour),
        dialogs_(os, device, text, style) {}

  // Shows the title; at the end leaves the terminal on a fresh line and the
  // title as it was.
  void Open();
  void Close();
  // One line "karawaku: what" on stderr while the run goes on: the status
  // line erased and the output written first.
  void Complain(const std::string& what);
  void ClearStatus();

  void YieldPoint() override;
  void PutPanelText(std::string_view text) override;
  int PanelColumn() override { return screen_.CursorColumn(); }
  bool PanelAvailable() override { return !device_.Closed(); }
  void SetTextColour(int window, int textColour, int background, int drawing, int attribute, int mask) override;
  void WaitForKey() override;
  Text OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  Text SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  int MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) override;
  Text InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) override;
  void ShowFailureBox(const Text& report) override;

 private:
  void ResolveWindow(int window);  // raises 1000 unless the main window is meant and there
  Text WithoutLinks(const Text& chosen);
  void ShowStatus();
  // A dialog writes from the start of the line below the panel's cursor
  // and hands the terminal back on a fresh line.
  template <class Show>
  auto AsDialog(Show&& show);

  TrackingPlatform& os_;
  TerminalDevice& device_;
  const TerminalText& text_;
  TerminalStyle style_;
  bool statusShown_ = false;
  std::int64_t startedMs_ = -1;  // the first yield point, for the rate
  std::int64_t statusMs_ = 0;    // when the status line was last drawn
  TextScreen screen_;
  TerminalPainter painter_;
  TerminalDialogs dialogs_;
  MessageCadence cadence_;
};

}  // namespace karawaku
