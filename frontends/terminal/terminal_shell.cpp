// The shell operations for a terminal.
// Terminal side of the shell seam.
#include "frontends/terminal/terminal_shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "base/texts.h"
#include "frontends/terminal/terminal_painter.h"
#include "services/directory_services.h"
#include "services/failure.h"
#include "services/path_text.h"
#include "services/work_files.h"
#include "ui/dialog_rules.h"

namespace karawaku {

namespace {
constexpr std::int64_t kStatusAfterMs = 300;  // a short run shows no status line
constexpr std::int64_t kStatusEveryMs = 16;   // once a frame at most

// The cells of each character of text in the locale's charset (an invalid
// byte: one cell).
std::vector<std::pair<std::size_t, int>> Cells(std::string_view text) {
  std::vector<std::pair<std::size_t, int>> cells;  // (byte length, cells)
  std::mbstate_t state{};
  for (std::size_t at = 0; at < text.size();) {
    wchar_t wide;
    std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    int width = 1;
    if (length == 0 || length > text.size() - at) {
      state = {};
      length = 1;
    } else {
      width = std::max(0, ::wcwidth(wide));
    }
    cells.emplace_back(length, width);
    at += length;
  }
  return cells;
}

// head, two spaces and as much of the end of tail as fits in columns
// cells, "..." in front when it is cut; head alone when that is all.
std::string FitColumns(const std::string& head, const std::string& tail, int columns) {
  int used = 0;
  std::size_t headBytes = 0;
  for (const auto& [length, width] : Cells(head)) {
    if (used + width > columns) return head.substr(0, headBytes);
    used += width;
    headBytes += length;
  }
  const int room = columns - used - 2;
  const auto cells = Cells(tail);
  int tailWidth = 0;
  for (const auto& cell : cells) tailWidth += cell.second;
  if (tailWidth <= room) return head + "  " + tail;
  if (room < 8) return head;
  std::size_t from = 0;
  for (const auto& [length, width] : cells) {
    if (tailWidth + 3 <= room) break;
    tailWidth -= width;
    from += length;
  }
  return head + "  ..." + tail.substr(from);
}

std::string Folders(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " folder" : " folders");
}
}  // namespace

void TerminalShell::AnswerWith(BatchAnswers answers) {
  batch_ = std::move(answers);
  os_.OnFolderChanged([this](const char* path) { FolderChanged(path); });
}

void TerminalShell::FolderChanged(const char* path) {
  if (current_.empty()) startedMs_ = MonotonicMs();  // the rate counts from the first folder
  current_ = path;
  // One line each, whatever its length: a path as on disk, for grep and xargs.
  if (style_.verbose && !style_.quiet) device_.Write(TypedPaths(os_, text_).Shown(current_) + "\n");
}

std::string TerminalShell::Summary() const {
  const bool removal = batch_->removal;
  const std::uint32_t count = removal ? os_.FoldersRemoved() : os_.FoldersMade();
  return Folders(count) + (os_.DryRun() ? " would be " : " ") + (removal ? "removed" : "made") + "\n";
}

void TerminalShell::Open() {
  // The window's title becomes the terminal's; the old one is pushed first.
  if (style_.cursor && !batch_) device_.Write("\x1b[22;0t\x1b]0;" + text_.ToTerminal(kWindowTitle) + "\x07");
}

void TerminalShell::Close() {
  ClearStatus();
  if (batch_) {
    // A tool's end: the summary as the last line, nothing after it.
    if (runEnded_ && !style_.quiet) device_.Write(Summary());
    device_.Flush();
    return;
  }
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

// Made or removed so far, the rate and the time since the first folder, in
// the terminal's charset.
std::string TerminalShell::StatusCounts(std::int64_t now) const {
  const std::uint32_t done = os_.FoldersMade() + os_.FoldersRemoved();
  const double seconds = static_cast<double>(now - startedMs_) / 1000.0;
  const int whole = static_cast<int>(seconds);
  char status[96];  // CP932
  std::snprintf(status, sizeof status, kStatusFormat, done, os_.FoldersRemoved() > 0 ? kStatusRemoved : kStatusMade,
                done / seconds, whole / 60, whole % 60);
  return text_.ToTerminal(status);
}

void TerminalShell::ShowStatus() {
  const std::int64_t now = MonotonicMs();
  if (startedMs_ < 0) startedMs_ = now;
  if (style_.quiet || now - startedMs_ < kStatusAfterMs || now - statusMs_ < kStatusEveryMs) return;
  if (os_.FoldersMade() + os_.FoldersRemoved() == 0) return;
  statusMs_ = now;
  if (batch_) {
    // With arguments: the bottom line of the terminal, the current folder
    // cut to its width (one cell short of it: no line wraps).
    if (!style_.statusLine) return;
    const std::string line =
        FitColumns(StatusCounts(now), TypedPaths(os_, text_).Shown(current_), std::max(device_.Columns(), 20) - 1);
    device_.SetStatus(std::string(style_.colour ? "\x1b[2m" : "") + line + (style_.colour ? "\x1b[0m" : ""));
    return;
  }
  // In the panel: on the line the next panel line takes.
  if (!style_.cursor || screen_.CursorColumn() != 0) return;
  painter_.MoveTo(screen_.CursorRow(), 0);
  device_.Write(std::string(style_.colour ? "\x1b[2m" : "") + StatusCounts(now) + (style_.colour ? "\x1b[0m" : "") +
                "\x1b[K\r");
  statusShown_ = true;
}

void TerminalShell::ClearStatus() {
  device_.ClearStatus();
  if (!statusShown_) return;
  device_.Write("\r\x1b[K");
  statusShown_ = false;
}

void TerminalShell::Complain(const std::string& what) {
  ClearStatus();
  device_.Flush();  // what the output holds first, and no status line under the words
  const std::string line = "karawaku: " + what + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void TerminalShell::Refuse(const std::string& why, int exitCode) {
  Complain(why);
  throw ProgramEnd{static_cast<std::int16_t>(exitCode)};
}

void TerminalShell::RequireHistory() {
  char buffer[1024];
  const std::uint32_t length = os_.GetCurrentDirectoryA(sizeof buffer, buffer);
  if (length == 0 || length >= sizeof buffer) return;  // the run reports it
  const Text here(buffer, length);
  // Nothing to remove is said, not a quiet "0 removed".
  if (WorkFiles(os_).IsExistingFile(here + kHistoryListName) == 0) {
    Refuse("no replication recorded in '" + TypedPaths(os_, text_).Shown(here) + "'", 1);
  }
}

Text TerminalShell::BatchFolder(const std::string& given, bool source) {
  char buffer[1024];
  const std::uint32_t length = os_.GetCurrentDirectoryA(sizeof buffer, buffer);
  const Text here(buffer, length < sizeof buffer ? length : 0);
  TypedPaths paths(os_, text_);
  const std::optional<Text> full = paths.Resolve(given, here);
  const std::optional<Text> typed = text_.FromTerminal(given);
  if (!full && typed && HoldsNameEndingInDotOrSpace(os_, paths.Join(here, *typed))) {
    Refuse("cannot use '" + given + "': a folder name in it ends in a dot or a space, which Windows drops");
  }
  if (!full) Refuse("cannot use '" + given + "' as a path (no CP932 form)");
  if (const int cause = paths.NotFolderCause(*full)) {
    Refuse("cannot use '" + given + "' as the " + (source ? "source" : "destination") + ": " + std::strerror(cause));
  }
  Text chosen = paths.Join(*full, "DUMMY");
  if (chosen.size() > kTerminalPathLimit) Refuse("path too long: '" + given + "'");
  return chosen;
}

void TerminalShell::ResolveWindow(int window) {
  if (window != kMainWindow || device_.Closed()) RaiseFailure(kFailNoWindow);
}

void TerminalShell::PutPanelText(std::string_view text) {
  if (device_.Closed()) RaiseFailure(kFailNoWindow);
  if (batch_) {
    screen_.Put(text);  // no panel with arguments; the grid keeps the job's columns
    return;
  }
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
  if (batch_ || !device_.AsksOnOutput()) return;  // no one to press it, or no panel in view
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
    RequireHistory();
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
      Refuse("'" + batch_->destination + "' is inside '" + batch_->source + "'");
    }
    if (text == kClosingText) runEnded_ = true;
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
