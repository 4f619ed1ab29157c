// The shell operations for a terminal: a run loop with no messages, the panel
// as a TextScreen streamed to the terminal, the dialogs as prompts. Terminal
// side of the seam between the job (which sees only Shell) and the user.
#pragma once

#include <optional>
#include <string>

#include "frontends/terminal/terminal_device.h"
#include "frontends/terminal/terminal_dialogs.h"
#include "frontends/terminal/terminal_painter.h"
#include "frontends/terminal/terminal_text.h"
#include "frontends/terminal/tracking_platform.h"
#include "services/platform.h"
#include "ui/shell.h"
#include "ui/text_screen.h"

namespace karawaku {

// Dialog answers from the command line instead of the keyboard.
struct BatchAnswers {
  bool removal = false;                   // --remove
  std::string source, destination;        // as given, locale charset
  bool parent = false;                    // answer Yes to the parent question
  std::optional<std::string> parentName;  // nullopt: the proposal as it stands
};

class TerminalShell : public Shell {
 public:
  TerminalShell(TrackingPlatform& os, TerminalDevice& device, const TerminalText& text, const TerminalStyle& style)
      : os_(os),
        device_(device),
        text_(text),
        style_(style),
        painter_(device, text, style.colour),
        dialogs_(os, device, text, style) {}

  // The questions are answered from these from now on, and the run is
  // shown as a tool shows it: no panel, a status line on the question
  // terminal, each folder with --verbose, a summary at the end.
  void AnswerWith(BatchAnswers answers);

  // Shows the title; at the end leaves the terminal on a fresh line and the
  // title as it was.
  void Open();
  void Close();
  // One line "karawaku: what" on stderr while the run goes on: the status
  // line erased and the output written first.
  void Complain(const std::string& what);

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
  // A choice the arguments make that the program refuses: one line on
  // stderr, exit code 2 (or exitCode).
  [[noreturn]] void Refuse(const std::string& why, int exitCode = 2);
  Text BatchFolder(const std::string& given, bool source);
  Text WithoutLinks(const Text& chosen);
  // A removal with arguments where the working folder holds no history.
  void RequireHistory();
  void FolderChanged(const char* path);  // from the platform, with arguments
  std::string StatusCounts(std::int64_t now) const;
  std::string Summary() const;
  void ShowStatus();
  void ClearStatus();
  // A dialog writes from the start of the line below the panel's cursor
  // and hands the terminal back on a fresh line.
  template <class Show>
  auto AsDialog(Show&& show);

  TrackingPlatform& os_;
  TerminalDevice& device_;
  const TerminalText& text_;
  TerminalStyle style_;
  std::optional<BatchAnswers> batch_;
  bool runEnded_ = false;  // with arguments: the run came to its closing box
  std::string current_;    // with arguments: the folder made or removed last (CP932)
  bool statusShown_ = false;
  std::int64_t startedMs_ = -1;  // the first yield point, for the rate
  std::int64_t statusMs_ = 0;    // when the status line was last drawn
  TextScreen screen_;
  TerminalPainter painter_;
  TerminalDialogs dialogs_;
  int pumpCountdown_ = 0;  // 0 at start: the first yield point looks at the terminal
};

}  // namespace karawaku
