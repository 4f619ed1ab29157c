// The shell operations for a terminal.
// Terminal side of the shell seam.
#include "frontends/terminal/terminal_shell.h"

#include <cstdio>

#include "base/texts.h"
#include "frontends/terminal/terminal_painter.h"
#include "services/directory_services.h"
#include "services/failure.h"
#include "services/path_text.h"
#include "ui/dialog_rules.h"

namespace karawaku {

namespace {
constexpr std::int64_t kStatusAfterMs = 300;  // a short run shows no status line
constexpr std::int64_t kStatusEveryMs = 100;
}  // namespace

void TerminalShell::Open() {
  // The window's title becomes the terminal's; the old one is pushed first.
  if (style_.cursor) device_.Write("\x1b[22;0t\x1b]0;" + text_.ToTerminal(kWindowTitle) + "\x07");
}

void TerminalShell::Close() {
  ClearStatus();
  if (style_.cursor) {
    painter_.MoveTo(screen_.CursorRow(), screen_.CursorColumn());
    if (painter_.Column() > 0) device_.Write("\r\n");
    device_.Write("\x1b[23;0t");
  } else if (screen_.CursorColumn() > 0 && !style_.quiet) {
    device_.Write("\n");
  }
  device_.Flush();  // all on the terminal before stderr's last line
}

void TerminalShell::YieldPoint() {
  // As the window's message processing: the first step, then every eleventh.
  if (pumpCountdown_ != 0) {
    --pumpCountdown_;
    return;
  }
  pumpCountdown_ = 10;
  if (device_.Closed()) throw ProgramEnd{0};
  ShowStatus();
  device_.FlushIfDue();  // the last lines, when none came since
}

void TerminalShell::ShowStatus() {
  // At the bottom, on the line the next panel line takes: made or removed so
  // far, the rate and the time since the job began.
  const std::int64_t now = MonotonicMs();
  if (startedMs_ < 0) startedMs_ = now;
  if (!style_.cursor || style_.quiet || now - startedMs_ < kStatusAfterMs || now - statusMs_ < kStatusEveryMs) return;
  const std::uint32_t done = os_.FoldersMade() + os_.FoldersRemoved();
  if (done == 0 || screen_.CursorColumn() != 0) return;
  painter_.MoveTo(screen_.CursorRow(), 0);
  const double seconds = static_cast<double>(now - startedMs_) / 1000.0;
  const int whole = static_cast<int>(seconds);
  char status[96];  // CP932
  std::snprintf(status, sizeof status, kStatusFormat, done, os_.FoldersRemoved() > 0 ? kStatusRemoved : kStatusMade,
                done / seconds, whole / 60, whole % 60);
  device_.Write(std::string(style_.colour ? "\x1b[2m" : "") + text_.ToTerminal(status) +
                (style_.colour ? "\x1b[0m" : "") + "\x1b[K\r");
  statusShown_ = true;
  statusMs_ = now;
}

void TerminalShell::ClearStatus() {
  if (!statusShown_) return;
  device_.Write("\r\x1b[K");
  statusShown_ = false;
}

void TerminalShell::Refuse(const std::string& why) {
  ClearStatus();
  device_.Flush();
  const std::string line = "karawaku: " + why + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  throw ProgramEnd{2};
}

Text TerminalShell::BatchFolder(const std::string& given, bool source) {
  char buffer[1024];
  const std::uint32_t length = os_.GetCurrentDirectoryA(sizeof buffer, buffer);
  const Text here(buffer, length < sizeof buffer ? length : 0);
  TypedPaths paths(os_, text_);
  const std::optional<Text> full = paths.Resolve(given, here);
  if (!full) Refuse("cannot use '" + given + "' as a path (no CP932 form)");
  if (!paths.IsFolder(*full))
    Refuse(std::string(source ? "source" : "destination") + " folder '" + given + "' does not exist");
  Text chosen = paths.Join(*full, "DUMMY");
  if (chosen.size() >= 260) Refuse("path too long: '" + given + "'");
  return chosen;
}

void TerminalShell::ResolveWindow(int window) {
  if (window != kMainWindow || device_.Closed()) RaiseFailure(kFailNoWindow);
}

void TerminalShell::PutPanelText(std::string_view text) {
  if (device_.Closed()) RaiseFailure(kFailNoWindow);
  ClearStatus();
  if (style_.quiet) {
    screen_.Put(text);
  } else if (style_.cursor) {
    screen_.Put(text, &painter_);
  } else {
    // Plain lines: the device leaves out CR; colour only when asked for.
    screen_.Put(text);
    const bool visible = text.find_first_not_of("\r\n") != std::string_view::npos;
    if (style_.colour && visible) {
      device_.Write(ColourSequence(screen_.Colour()) + text_.ToTerminal(text) + "\x1b[0m");
    } else {
      device_.Write(text_.ToTerminal(text));
    }
  }
}

void TerminalShell::SetTextColour(int window, int textColour, int, int, int, int mask) {
  ResolveWindow(window);
  ApplyTextColour(screen_, textColour, mask);
}

void TerminalShell::WaitForKey() {
  if (device_.Closed()) throw ProgramEnd{0};
  if (batch_) return;  // no one to press it
  ClearStatus();
  painter_.MoveTo(screen_.CursorRow(), screen_.CursorColumn());
  // The text cursor shows where the key is awaited.
  if (device_.ReadKey(true, "\x1b[?25h") == TerminalDevice::kClosed) throw ProgramEnd{0};
}

template <class Show>
auto TerminalShell::AsDialog(Show&& show) {
  ClearStatus();
  if (style_.cursor) {
    painter_.MoveTo(screen_.CursorRow(), screen_.CursorColumn());
    if (painter_.Column() > 0) device_.Write("\r\n");
  } else if (screen_.CursorColumn() > 0 && !style_.quiet) {
    device_.Write("\n");
  }
  auto result = show();
  painter_.LineIsRow(screen_.CursorRow());
  return result;
}

Text TerminalShell::OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                   int option) {
  ResolveWindow(window);
  CheckFileDialog(title, initialFile, option);
  BuildFilterList(os_, filter);
  if (batch_) {
    if (!batch_->removal) return WithoutLinks(BatchFolder(batch_->source, true));
    if (!AsDialog([&] { return dialogs_.ConfirmRemoval(); })) throw ProgramEnd{0};
    return InitialFolder(os_, initialFile) + "\\000";
  }
  const Text chosen = AsDialog([&] { return dialogs_.FileDialog(FileDialogKind::kOpen, title, initialFile, option); });
  return SplitPath(os_, chosen).name.starts_with("000") ? chosen : WithoutLinks(chosen);
}

Text TerminalShell::SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                   int option) {
  ResolveWindow(window);
  CheckFileDialog(title, initialFile, option);
  BuildFilterList(os_, filter);
  if (batch_) return WithoutLinks(BatchFolder(batch_->destination, false));
  return WithoutLinks(AsDialog([&] { return dialogs_.FileDialog(FileDialogKind::kSave, title, initialFile, option); }));
}

// The chosen folder with every link on its way resolved: the history names
// the folders themselves (the removal passes no link, and could not undo
// folders recorded through one), and the walk, which follows no link, lists
// the source named through one.
Text TerminalShell::WithoutLinks(const Text& chosen) {
  if (chosen == kCancelMark) return chosen;
  TypedPaths paths(os_, text_);
  const Text held = HeldPath(os_, paths.FolderOf(chosen));
  if (held.empty()) return chosen;
  return paths.Join(held, paths.NameOf(chosen));
}

int TerminalShell::MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) {
  ResolveWindow(window);
  CheckMessageDialog(buttons, icon);
  if (batch_) {
    // The job's boxes: the parent question, the nesting refusal, the close.
    if ((buttons & 0xFFFF) == kButtonsYesNo) return batch_->parent ? kResultYes : kResultNo;
    if ((icon & 0xFFFF) == kIconStop) {
      Refuse("'" + batch_->destination + "' is inside '" + batch_->source + "': " + text_.ToTerminal(text));
    }
    return kResultOk;
  }
  return AsDialog([&] { return dialogs_.MessageDialog(caption, text, buttons, icon); });
}

Text TerminalShell::InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) {
  ResolveWindow(window);
  CheckInputDialog(title, label, defaultText);
  if (batch_) {
    if (!batch_->parentName) return defaultText;
    const std::optional<Text> name = text_.FromTerminal(*batch_->parentName);
    if (!name) Refuse("the parent name '" + *batch_->parentName + "' has no CP932 form");
    // As the dialog's edit field, which takes no more.
    if (name->size() > 64) Refuse("the parent name '" + *batch_->parentName + "' is longer than 64 bytes");
    return *name;
  }
  return AsDialog([&] { return dialogs_.InputDialog(title, label, defaultText); });
}

void TerminalShell::ShowFailureBox(const Text&) {
  // No terminal to show it in: the entry's line on the error stream says
  // the same (the step and the code) in words.
}

}  // namespace karawaku
