// The job's modal dialogs over the system's: one function per dialog, each
// taking its owner and values and returning a value. Windows side of the
// shell seam; the argument checks come from ui/dialog_rules.h.
#pragma once

#include "frontends/win32/ui_gateway.h"
#include "services/platform.h"
#include "ui/dialog_rules.h"
#include "ui/shell.h"

namespace karawaku {

struct FileDialogRequest {
  FileDialogKind kind;  // open or save
  HWND owner;           // the resolved main window
  Text title;           // title bar, at most 64 bytes
  Text initialFile;     // decides the initial folder and the name field, at most 260 bytes
  Text filter;          // FilterText: "description(pattern,...)" entries joined by ";"
  int option;           // 1: the folder must exist; 0: also the file (open) or ask to overwrite (save)
};

// The chosen full path, or kCancelMark on cancel or a dialog that fails.
// Raises 5 for a bad argument before anything is shown.
Text ShowFileDialog(Platform& os, const FileDialogRequest& request);

// The pressed button's id minus 1, 0 when the box fails. Raises 5 for a bad
// button set or icon code.
int ShowMessageDialog(HWND owner, const Text& caption, const Text& text, int buttons, int icon);

// The typed text (possibly empty), or kCancelMark. Raises 5 for a text over
// 64 bytes.
Text ShowInputDialog(HWND owner, const Text& title, const Text& label, const Text& defaultText);

}  // namespace karawaku
