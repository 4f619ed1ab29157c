// The shell operations for a terminal: a run loop with no messages, the panel
// as a TextScreen streamed to the terminal, the dialogs as prompts. Terminal
// side of the seam between the job (which sees only Shell) and the user.
#pragma once

#include "ui/shell.h"
#include "frontends/terminal/terminal_device.h"
#include "frontends/terminal/terminal_dialogs.h"
#include "frontends/terminal/terminal_painter.h"
#include "frontends/terminal/terminal_text.h"
#include "ui/text_screen.h"
#include "services/platform.h"

namespace karawaku {

class TerminalShell : public Shell {
 public:
  TerminalShell(Platform& os, TerminalDevice& device, const TerminalText& text)
      : os_(os), device_(device), text_(text), painter_(device, text), dialogs_(os, device, text) {}

  // Shows the title; at the end leaves the terminal on a fresh line.
  void Open();
  void Close();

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
  // A dialog writes from the start of the line below the panel's cursor
  // and hands the terminal back on a fresh line.
  template <class Show>
  auto AsDialog(Show&& show);

  Platform& os_;
  TerminalDevice& device_;
  const TerminalText& text_;
  TextScreen screen_;
  TerminalPainter painter_;
  TerminalDialogs dialogs_;
  int pumpCountdown_ = 0;  // 0 at start: the first yield point looks at the terminal
};

}  // namespace karawaku
