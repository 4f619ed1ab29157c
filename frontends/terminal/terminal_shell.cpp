// The shell operations for a terminal.
// Terminal side of the shell seam.
#include "frontends/terminal/terminal_shell.h"

#include "ui/dialog_rules.h"
#include "services/failure.h"

namespace karawaku {

namespace {
constexpr const char* kTitle = "KARAWAKU　Ver.1.1";
}

void TerminalShell::Open() {
  // The window's title becomes the terminal's.
  if (device_.ShowsOutput()) device_.Write("\x1b]0;" + text_.ToTerminal(kTitle) + "\x07");
}

void TerminalShell::Close() {
  painter_.MoveTo(screen_.CursorRow(), screen_.CursorColumn());
  if (painter_.Column() > 0) device_.Write("\r\n");
}

void TerminalShell::YieldPoint() {
  // As the window's message processing: the first step, then every eleventh.
  if (pumpCountdown_ != 0) {
    --pumpCountdown_;
    return;
  }
  pumpCountdown_ = 10;
  if (device_.Closed()) throw ProgramEnd{0};
}

void TerminalShell::ResolveWindow(int window) {
  if (window != kMainWindow || device_.Closed()) RaiseFailure(kFailNoWindow);
}

void TerminalShell::PutPanelText(std::string_view text) {
  if (device_.Closed()) RaiseFailure(kFailNoWindow);
  screen_.Put(text, &painter_);
}

void TerminalShell::SetTextColour(int window, int textColour, int, int, int, int mask) {
  ResolveWindow(window);
  if (mask & kMaskTextColour) {
    if (textColour < 0 || textColour > 15) RaiseFailure(kFailBadArgument);
    screen_.SetColour(textColour);
  }
}

void TerminalShell::WaitForKey() {
  if (device_.Closed()) throw ProgramEnd{0};
  painter_.MoveTo(screen_.CursorRow(), screen_.CursorColumn());
  // The text cursor shows where the key is awaited.
  if (device_.ReadKey(true, "\x1b[?25h") == TerminalDevice::kClosed) throw ProgramEnd{0};
}

template <class Show>
auto TerminalShell::AsDialog(Show&& show) {
  painter_.MoveTo(screen_.CursorRow(), screen_.CursorColumn());
  if (painter_.Column() > 0) device_.Write("\r\n");
  auto result = show();
  painter_.LineIsRow(screen_.CursorRow());
  return result;
}

Text TerminalShell::OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                   int option) {
  ResolveWindow(window);
  CheckFileDialog(title, initialFile, option);
  BuildFilterList(os_, filter);
  return AsDialog([&] { return dialogs_.FileDialog(FileDialogKind::kOpen, title, initialFile, option); });
}

Text TerminalShell::SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                   int option) {
  ResolveWindow(window);
  CheckFileDialog(title, initialFile, option);
  BuildFilterList(os_, filter);
  return AsDialog([&] { return dialogs_.FileDialog(FileDialogKind::kSave, title, initialFile, option); });
}

int TerminalShell::MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) {
  ResolveWindow(window);
  CheckMessageDialog(buttons, icon);
  return AsDialog([&] { return dialogs_.MessageDialog(caption, text, buttons, icon); });
}

Text TerminalShell::InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) {
  ResolveWindow(window);
  CheckInputDialog(title, label, defaultText);
  return AsDialog([&] { return dialogs_.InputDialog(title, label, defaultText); });
}

void TerminalShell::ShowFailureBox(const Text& report) {
  // No terminal to show it in: the report goes to the error stream.
  const std::string line = "karawaku: " + text_.ToTerminal(report) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace karawaku
