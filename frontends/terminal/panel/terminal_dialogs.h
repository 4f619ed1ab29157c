// The four dialogs as terminal prompts, each taking checked values and
// returning what the Windows dialog would return: folder prompt, key choice,
// edited line. Terminal side of the shell seam.
#pragma once

#include <optional>
#include <string>

#include "frontends/terminal/panel/line_editor.h"
#include "frontends/terminal/terminal_device.h"
#include "frontends/terminal/terminal_text.h"
#include "frontends/terminal/typed_path.h"
#include "services/platform.h"
#include "ui/dialog_rules.h"
#include "ui/shell.h"

namespace karawaku {

class TerminalDialogs {
 public:
  TerminalDialogs(Platform& os, TerminalDevice& device, const TerminalText& text, const TerminalStyle& style)
      : os_(os), device_(device), text_(text), style_(style), editor_(device), paths_(os, text) {}

  // Each throws ProgramEnd{0} when the terminal goes away meanwhile, and
  // ProgramEnd{2} (said on stderr) when the input ends before an answer.
  Text FileDialog(FileDialogKind kind, const Text& title, const Text& initialFile, int option);
  int MessageDialog(const Text& caption, const Text& text, int buttons, int icon);
  Text InputDialog(const Text& title, const Text& label, const Text& defaultText);
  // Before a removal: how many folders the history of the working folder
  // lists, its first and last line, and y/N. True to go on (also when the
  // question is switched off, or when there is no history to remove).
  bool ConfirmRemoval();

 private:
  void Say(const Text& cp932);  // a line of CP932 text
  bool AskYesNo(const Text& question);
  // y: true; any other key: false. what names the question in the error
  // line when the input ends; before: the lines above it, drawn again with
  // it after a stop.
  bool AskDefaultNo(const Text& question, const char* what, const std::string& before = {});
  // The input gave no answer to the question what: exit code 2 with a line
  // on stderr when it ran out, else (a signal, a hang-up) the end.
  [[noreturn]] void Unanswered(const char* what);
  std::string HeadingText(const Text& title) const;  // terminal charset
  void Heading(const Text& title);
  // A destination folder that does not exist: made after y; true when it is there.
  bool OfferToCreate(const Text& full);
  // The file dialog's typed line as a chosen path, and the checks on it.
  std::optional<Text> TypedChoice(FileDialogKind kind, const std::string& line, const Text& folder, const Text& name);
  bool Accepts(FileDialogKind kind, const Text& chosen, int option);

  Platform& os_;
  TerminalDevice& device_;
  const TerminalText& text_;
  TerminalStyle style_;
  LineEditor editor_;
  TypedPaths paths_;
};

}  // namespace karawaku
