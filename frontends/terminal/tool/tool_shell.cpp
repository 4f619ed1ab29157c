// The tool's shell and its answers to the job's questions.
#include "frontends/terminal/tool/tool_shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <utility>
#include <variant>
#include <vector>

#include "base/texts.h"
#include "frontends/terminal/quoting.h"
#include "frontends/terminal/tool/tool_request.h"
#include "frontends/terminal/tool/tool_text.h"
#include "frontends/terminal/typed_path.h"
#include "services/failure.h"
#include "ui/dialog_rules.h"
#include "ui/text_screen.h"

namespace karawaku {

namespace {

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

}  // namespace

ToolShell::ToolShell(TrackingPlatform& os, TerminalDevice& device, const TerminalText& text, const TerminalStyle& style,
                     const Options& options)
    : TerminalShell(os, device, text, style),
      options_(options),
      removal_(options.mode == Options::Mode::kRemove),
      listsOnTerminal_(device.ShowsOutput()) {
  os_.OnFolderChanged([this](const char* path, bool made) { FolderChanged(path, made); });
}

void ToolShell::FolderChanged(const char* path, bool made) {
  // A replication removes a folder only to undo it (its record failed): not
  // listed, as it is not there.
  if (!made && !removal_) return;
  if (current_.empty()) startedMs_ = MonotonicMs();  // the rate counts from the first folder
  current_ = path;
  // One line each, whatever its length: a path as on disk, for grep and xargs.
  if (style_.verbose && !style_.quiet) device_.Write(TypedPaths(os_, text_).Listed(current_, listsOnTerminal_) + "\n");
}

void ToolShell::Close(const JobState& job) {
  device_.ClearStatus();
  // A tool's end: the summary as the last line, nothing after it. The
  // folders that stayed: recorded, or taken from the list and not logged.
  if (runEnded_ && !style_.quiet) {
    const bool removal = removal_;
    const double counted = removal ? std::floor(job.CreatedCount) - job.RemovalFailureCount : job.CreatedCount;
    const auto count = static_cast<std::uint64_t>(std::max(0.0, counted));
    const char* format = nullptr;
    if (removal) {
      format = os_.DryRun() ? TrCount("%s folder would be removed", "%s folders would be removed", count)
                            : TrCount("%s folder removed", "%s folders removed", count);
    } else {
      format = os_.DryRun() ? TrCount("%s folder would be made", "%s folders would be made", count)
                            : TrCount("%s folder made", "%s folders made", count);
    }
    device_.Write(Format(format, {std::to_string(count)}) + "\n");
  }
  device_.Flush();
}

// Made or removed so far, the rate and the time since the first folder.
std::string ToolShell::StatusCounts(std::int64_t now) const {
  const std::uint32_t done = os_.FoldersMade() + os_.FoldersRemoved();
  const double seconds = static_cast<double>(now - startedMs_) / 1000.0;
  const int whole = static_cast<int>(seconds);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.0f", done / seconds);
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%d:%02d", whole / 60, whole % 60);
  const char* format = removal_ ? Tr("%s removed  %s/s  %s") : Tr("%s made  %s/s  %s");
  return "  " + Format(format, {std::to_string(done), rate, elapsed});
}

void ToolShell::ShowStatus() {
  const std::int64_t now = MonotonicMs();
  if (!style_.statusLine || !StatusDue(now)) return;
  // The bottom line of the terminal, the current folder cut to its width
  // (one cell short of it: no line wraps).
  const std::string line =
      FitColumns(StatusCounts(now), TypedPaths(os_, text_).Listed(current_, true), std::max(device_.Columns(), 20) - 1);
  device_.SetStatus(std::string(style_.colour ? "\x1b[2m" : "") + line + (style_.colour ? "\x1b[0m" : ""));
}

void ToolShell::Refuse(const std::string& why, int exitCode) {
  Complain(why);
  throw ProgramEnd{static_cast<std::int16_t>(exitCode)};
}

void ToolShell::PutPanelText(std::string_view text) {
  if (device_.Closed()) RaiseFailure(kFailNoWindow);
  screen_.Put(text);  // no panel; the grid keeps the job's columns
}

void ToolShell::WaitForKey() {
  if (device_.Closed()) throw ProgramEnd{0};
}

Text ToolShell::OpenFileDialog(int window, const Text&, const Text&, const Text&, int) {
  ResolveWindow(window);
  return kCancelMark;
}

Text ToolShell::SaveFileDialog(int window, const Text&, const Text&, const Text&, int) {
  ResolveWindow(window);
  return kCancelMark;
}

int ToolShell::MessageDialog(int window, const Text&, const Text&, int buttons, int icon) {
  ResolveWindow(window);
  CheckMessageDialog(buttons, icon);
  // A requested job asks its questions of RequestQuestions: the closing box
  // is the one box it shows, on every road that ends a run.
  runEnded_ = true;
  return kResultOk;
}

Text ToolShell::InputDialog(int window, const Text&, const Text&, const Text&) {
  ResolveWindow(window);
  return kCancelMark;
}

JobRequest ToolShell::Request() {
  std::variant<JobRequest, RequestRefusal> made = RequestOf(options_, os_, text_);
  if (const RequestRefusal* refusal = std::get_if<RequestRefusal>(&made)) Refuse(refusal->words, kRequestRefused);
  return std::get<JobRequest>(std::move(made));
}

void ToolShell::RefuseNestedDestination() {
  Complain(Format(Tr("%s is inside %s"), {Quoted(options_.destination), Quoted(options_.source)}));
}

bool ToolShell::AskDefaultNo(const std::string& lines, const std::string& question) {
  device_.ClearStatus();
  device_.Ask(lines);
  const std::string prompt = question + " [y/N] ";
  const int key = device_.ReadKey(true, prompt, lines + prompt);
  if (key == TerminalDevice::kClosed) {
    device_.Ask("\r\n");
    device_.Flush();
    if (!device_.InputRanOut()) throw ProgramEnd{0};  // a signal or a hang-up: its own exit code
    // An input that ends before the answer is no answer, not a choice.
    Refuse(Tr("no answer to the removal question: the input ended"), 2);
  }
  const bool yes = TerminalDevice::LowerKey(key) == 'y';
  device_.Ask(std::string(yes ? Tr("yes") : Tr("no")) + "\r\n");
  return yes;
}

bool ToolShell::ConfirmRemoval(const RemovalFacts& facts) {
  const TypedPaths paths(os_, text_);
  const Text here = paths.WorkingFolder();
  using History = RemovalFacts::History;
  // Nothing to remove is said, not a quiet "0 removed".
  if (facts.history == History::kNone) {
    Refuse(Format(Tr("no replication recorded in %s"), {paths.Shown(here)}), 1);
  }
  if (facts.history == History::kUnreadable) return true;  // the run says why
  // Nothing changes in a dry run: nothing to ask.
  if (!style_.confirmRemoval || style_.dryRun) return true;
  const auto count = static_cast<std::uint64_t>(facts.count);
  const std::string list = paths.Shown(paths.Join(here, kHistoryListName + 1));
  std::string lines;
  if (facts.history == History::kCountMissing) {
    lines = Format(TrCount("%s has no count (its run was ended early); its %s whole line is removed",
                           "%s has no count (its run was ended early); its %s whole lines are removed, "
                           "the last made first",
                           count),
                   {list, std::to_string(count)});
  } else {
    lines = Format(TrCount("%s lists %s folder; it is removed",
                           "%s lists %s folders; they are removed, the last made first", count),
                   {list, std::to_string(count)});
  }
  lines += "\r\n" + Format(Tr("  first: %s"), {paths.Shown(facts.first)}) + "\r\n" +
           Format(Tr("  last:  %s"), {paths.Shown(facts.last)}) + "\r\n";
  return AskDefaultNo(lines, Tr("remove them?"));
}

}  // namespace karawaku
