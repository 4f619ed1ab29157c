// The four dialogs as terminal prompts, each taking checked values and
// returning what the Windows dialog would return: folder prompt, key choice,
// edited line. Terminal side of the shell seam.
#pragma once

#include "ui/shell.h"
#include "frontends/terminal/line_editor.h"
#include "frontends/terminal/terminal_device.h"
#include "frontends/terminal/terminal_text.h"
#include "frontends/terminal/typed_path.h"
#include "services/platform.h"

namespace karawaku {

enum class FileDialogKind { kOpen, kSave };

class TerminalDialogs {
 public:
  TerminalDialogs(Platform& os, TerminalDevice& device, const TerminalText& text)
      : os_(os), device_(device), text_(text), editor_(device), paths_(os, text) {}

  // Each throws ProgramEnd{0} when the terminal goes away meanwhile.
  Text FileDialog(FileDialogKind kind, const Text& title, const Text& initialFile, int option);
  int MessageDialog(const Text& caption, const Text& text, int buttons, int icon);
  Text InputDialog(const Text& title, const Text& label, const Text& defaultText);

 private:
  void Say(const Text& cp932);  // a line of CP932 text
  bool AskYesNo(const Text& question);

  Platform& os_;
  TerminalDevice& device_;
  const TerminalText& text_;
  LineEditor editor_;
  TypedPaths paths_;
};

}  // namespace karawaku
