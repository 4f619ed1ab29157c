// The interactive panel's shell operations.
// Terminal side of the shell seam.
#include "frontends/terminal/panel/panel_shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "base/texts.h"
#include "frontends/terminal/panel/terminal_painter.h"
#include "services/directory_services.h"
#include "services/failure.h"
#include "services/path_text.h"
#include "services/work_files.h"
#include "ui/dialog_rules.h"

namespace karawaku {

// Pairs with Close, which pops the title pushed here under the same cursor condition.
void PanelShell::Open() {
  // The window's title becomes the terminal's; the old one is pushed first.
  if (style_.cursor) device_.Write("\x1b[22;0t\x1b]0;" + text_.ToTerminal(kWindowTitle) + "\x07");
}

void PanelShell::Close() {
  LeavePanelLine();
  if (style_.cursor) device_.Write("\x1b[23;0t");  // the title as it was
  device_.Flush();                                 // all on the terminal before stderr's last line
}

// Ends a half-written panel line so that whatever is printed next starts in column 0. Close and
// AsDialog rely on it.
void PanelShell::LeavePanelLine() {
  ClearStatus();
  if (style_.cursor) {
    // The painter may stand elsewhere than the panel's cursor, so it is moved there first; its
    // column then tells whether a line end is needed.
    painter_.MoveTo(screen_.CursorRow(), screen_.CursorColumn());
    if (painter_.Column() > 0) device_.Write("\r\n");
  } else if (screen_.CursorColumn() > 0 && !style_.quiet) {
    // In quiet mode the panel's text was never printed, so there is no line to end, whatever the
    // column says.
    device_.Write("\n");
  }
}

void PanelShell::ShowStatus() {
  const std::int64_t now = MonotonicMs();
  if (!StatusDue(now)) return;
  // In the panel: on the line the next panel line takes.
  if (!style_.cursor || screen_.CursorColumn() != 0) return;
  painter_.MoveTo(screen_.CursorRow(), 0);
  // Made and removed folders are counted together; a single removed one is enough to switch the
  // word to the removed form.
  const std::uint32_t done = os_.FoldersMade() + os_.FoldersRemoved();
  const double seconds = static_cast<double>(now - startedMs_) / 1000.0;
  // Whole seconds are split into minutes and seconds: 125.4 becomes 125, shown as 2 and 5.
  const int whole = static_cast<int>(seconds);
  char status[96];  // CP932
  std::snprintf(status, sizeof status, kStatusFormat, done, os_.FoldersRemoved() > 0 ? kStatusRemoved : kStatusMade,
                done / seconds, whole / 60, whole % 60);
  // The erase sequence wipes the rest of a longer earlier status. The final CR puts the cursor
  // back in column 0, where the painter believes it to be.
  device_.Write(std::string(style_.colour ? "\x1b[2m" : "") + text_.ToTerminal(status) +
                (style_.colour ? "\x1b[0m" : "") + "\x1b[K\r");
  statusShown_ = true;
}

// The device's own status is cleared each time, the panel's only if one is showing. The cursor
// ends in column 0, as ShowStatus left it.
void PanelShell::ClearStatus() {
  device_.ClearStatus();
  if (!statusShown_) return;
  device_.Write("\r\x1b[K");
  statusShown_ = false;
}

void PanelShell::PutPanelText(std::string_view text) {
  if (device_.Closed()) RaiseFailure(kFailNoWindow);
  // The status stands on the line this text may take, so it has to go before anything is written.
  ClearStatus();
  if (style_.quiet) {
    // The screen model is fed even when nothing is printed, since the cursor position is read from
    // it elsewhere.
    screen_.Put(text);
  } else if (style_.cursor) {
    screen_.Put(text, &painter_);
  } else {
    // Plain lines: the device leaves out CR; colour only when asked for.
    screen_.Put(text);
    // Text made only of line ends is written without colour sequences around it.
    const bool visible = text.find_first_not_of("\r\n") != std::string_view::npos;
    if (style_.colour && visible) {
      device_.Write(ColourSequence(screen_.Colour()) + text_.ToTerminal(text) + "\x1b[0m");
    } else {
      device_.Write(text_.ToTerminal(text));
    }
  }
}

void PanelShell::WaitForKey() {
  // A closed terminal can give no key, so the program is ended by exception, here as well as when
  // it closes during the wait.
  if (device_.Closed()) throw ProgramEnd{0};
  if (!device_.AsksOnOutput()) return;  // no panel in view
  ClearStatus();
  painter_.MoveTo(screen_.CursorRow(), screen_.CursorColumn());
  // The text cursor shows where the key is awaited.
  if (device_.ReadKey(true, "\x1b[?25h") == TerminalDevice::kClosed) throw ProgramEnd{0};
}

// A dialog writes past the painter. The panel line is therefore left before it, and afterwards the
// painter is told that the terminal's current line stands for the screen's cursor row. If show
// throws, that last step is skipped.
template <class Show>
auto PanelShell::AsDialog(Show&& show) {
  LeavePanelLine();
  auto result = show();
  painter_.LineIsRow(screen_.CursorRow());
  return result;
}

Text PanelShell::FileDialog(FileDialogKind kind, int window, const Text& title, const Text& initialFile,
                            const Text& filter, int option) {
  // The checks run before AsDialog, so a failure raised by one leaves the panel line untouched.
  ResolveWindow(window);
  CheckFileDialog(title, initialFile, option);
  BuildFilterList(os_, filter);
  return AsDialog([&] { return dialogs_.FileDialog(kind, title, initialFile, option); });
}

Text PanelShell::OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                int option) {
  const Text chosen = FileDialog(FileDialogKind::kOpen, window, title, initialFile, filter, option);
  // A name beginning with 000, such as "0001", is handed back exactly as chosen; other answers go
  // through WithoutLinks.
  return SplitPath(os_, chosen).name.starts_with("000") ? chosen : WithoutLinks(chosen);
}

Text PanelShell::SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                int option) {
  return WithoutLinks(FileDialog(FileDialogKind::kSave, window, title, initialFile, filter, option));
}

Text PanelShell::WithoutLinks(const Text& chosen) {
  // The cancel mark is an answer and not a path, so it must pass unchanged for the caller to
  // recognise it.
  return chosen == kCancelMark ? chosen : TypedPaths(os_, text_).WithoutLinks(chosen);
}

int PanelShell::MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) {
  ResolveWindow(window);
  CheckMessageDialog(buttons, icon);
  return AsDialog([&] { return dialogs_.MessageDialog(caption, text, buttons, icon); });
}

Text PanelShell::InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) {
  ResolveWindow(window);
  CheckInputDialog(title, label, defaultText);
  return AsDialog([&] { return dialogs_.InputDialog(title, label, defaultText); });
}

}  // namespace karawaku
