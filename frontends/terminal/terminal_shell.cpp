// The shell operations the panel and the tool share.
#include "frontends/terminal/terminal_shell.h"

#include <cstdio>

#include "services/failure.h"
#include "ui/dialog_rules.h"

namespace karawaku {

namespace {
constexpr std::int64_t kStatusAfterMs = 300;  // a short run shows no status line
constexpr std::int64_t kStatusEveryMs = 16;   // once a frame at most
}  // namespace

void TerminalShell::Complain(const std::string& what) {
  ClearStatus();
  device_.Flush();  // what the output holds first, and no status line under the words
  const std::string line = "karawaku: " + what + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void TerminalShell::YieldPoint() {
  if (!cadence_.Due()) return;
  if (device_.Closed()) throw ProgramEnd{0};
  ShowStatus();
  device_.FlushIfDue();  // the last lines, when none came since
}

void TerminalShell::SetTextColour(int window, int textColour, int, int, int, int mask) {
  ResolveWindow(window);
  ApplyTextColour(screen_, textColour, mask);
}

void TerminalShell::ResolveWindow(int window) {
  if (window != kMainWindow || device_.Closed()) RaiseFailure(kFailNoWindow);
}

bool TerminalShell::StatusDue(std::int64_t now) {
  if (startedMs_ < 0) startedMs_ = now;
  if (style_.quiet || now - startedMs_ < kStatusAfterMs || now - statusMs_ < kStatusEveryMs) return false;
  if (os_.FoldersMade() + os_.FoldersRemoved() == 0) return false;
  statusMs_ = now;
  return true;
}

}  // namespace karawaku
