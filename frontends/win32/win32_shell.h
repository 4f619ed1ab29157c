// The shell operations for Windows: the run loop over the message queue, the
// output panel in MAINFORM, and the real dialogs. Windows side of the seam
// between the job (which sees only Shell) and the user interface.
#pragma once

#include "frontends/win32/main_window.h"
#include "services/platform.h"
#include "ui/shell.h"

namespace karawaku {

class Win32Shell : public Shell {
 public:
  Win32Shell(Platform& os, MainWindow& window) : os_(os), window_(window) {}

  void YieldPoint() override;
  void PutPanelText(std::string_view text) override;
  int PanelColumn() override { return window_.Screen().CursorColumn(); }
  bool PanelAvailable() override { return window_.Exists(); }
  void SetTextColour(int window, int textColour, int background, int drawing, int attribute, int mask) override;
  void WaitForKey() override;
  Text OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  Text SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  int MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) override;
  Text InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) override;
  void ShowFailureBox(const Text& report) override;

 private:
  // Handles what waits in the queue; false when it held the quit request.
  bool ProcessMessages();
  // Draws the panel's pending run before anything shows or waits.
  void ShowPending();
  // The form window behind a window argument; raises 1000 or 1002.
  HWND ResolveWindow(int window);

  Platform& os_;
  MainWindow& window_;
  MessageCadence cadence_;
};

}  // namespace karawaku
