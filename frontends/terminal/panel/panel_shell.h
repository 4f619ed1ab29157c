// The interactive panel: the shell operations for a terminal when no
// argument says what to do. A run loop with no messages, the panel as a
// TextScreen streamed to the terminal, the dialogs as prompts. Terminal side
// of the seam between the job (which sees only Shell) and the user.
#pragma once

#include <string>

#include "frontends/terminal/panel/terminal_dialogs.h"
#include "frontends/terminal/panel/terminal_painter.h"
#include "frontends/terminal/terminal_shell.h"

namespace karawaku {

class PanelShell : public TerminalShell {
 public:
  PanelShell(TrackingPlatform& os, TerminalDevice& device, const TerminalText& text, const TerminalStyle& style)
      : TerminalShell(os, device, text, style),
        painter_(device, text, style.colour),
        dialogs_(os, device, text, style) {}

  // Shows the title; at the end leaves the terminal on a fresh line and the
  // title as it was.
  void Open();
  void Close();

  void PutPanelText(std::string_view text) override;
  void WaitForKey() override;
  Text OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  Text SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  int MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) override;
  Text InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) override;

 private:
  void ClearStatus() override;  // the panel's status line too
  void ShowStatus() override;
  Text WithoutLinks(const Text& chosen);
  // Moves the terminal from the panel's cursor to the start of a line of
  // its own, the status line erased.
  void LeavePanelLine();
  // A dialog writes from the start of the line below the panel's cursor
  // and hands the terminal back on a fresh line.
  template <class Show>
  auto AsDialog(Show&& show);
  Text FileDialog(FileDialogKind kind, int window, const Text& title, const Text& initialFile, const Text& filter,
                  int option);

  bool statusShown_ = false;
  TerminalPainter painter_;
  TerminalDialogs dialogs_;
};

}  // namespace karawaku
