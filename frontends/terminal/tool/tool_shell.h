// The tool: karawaku with SOURCE DEST or --remove. The job runs on a request
// (job/driver/job_request.h), so no dialog is shown or answered here; the
// shell keeps the job's grid without a panel, draws a status line on the
// question terminal, lists each folder with --verbose, asks the removal
// question with its facts and ends on the summary from the job's counts.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/terminal/terminal_shell.h"
#include "frontends/terminal/tool/options.h"
#include "job/core/job_state.h"
#include "job/driver/job_request.h"

namespace karawaku {

class ToolShell : public TerminalShell, public RequestQuestions {
 public:
  // options: mode kReplicate or kRemove.
  ToolShell(TrackingPlatform& os, TerminalDevice& device, const TerminalText& text, const TerminalStyle& style,
            const Options& options);

  // Leaves the terminal on the summary, when the run came to its end: the
  // folders job recorded, or removed.
  void Close(const JobState& job);

  void PutPanelText(std::string_view text) override;
  void WaitForKey() override;
  // A requested job asks no dialog; each answers as cancelled.
  Text OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  Text SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  int MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) override;
  Text InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) override;

  // The request of the arguments, or their refusal (exit code 2).
  JobRequest Request() override;
  bool ConfirmRemoval(const RemovalFacts& facts) override;
  void RefuseNestedDestination() override;

 private:
  void ShowStatus() override;
  // The arguments ask for what the program refuses: a line, then the end.
  [[noreturn]] void Refuse(const std::string& why, int exitCode);
  bool AskDefaultNo(const std::string& lines, const std::string& question);
  void FolderChanged(const char* path, bool made);  // from the platform
  std::string StatusCounts(std::int64_t now) const;

  const Options& options_;
  bool removal_;
  bool listsOnTerminal_;   // -v's lines go to a terminal: quoted as ls quotes them
  bool runEnded_ = false;  // the run came to its closing box
  std::string current_;    // the folder made or removed last (CP932)
};

}  // namespace karawaku
