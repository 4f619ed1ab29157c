// The shell operations: the only way the job, the item writer and the failure
// mechanism reach the user. The Windows window and dialogs, the scripted shell
// of the tests and the terminal front end implement it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/constants.h"
#include "base/text.h"

namespace karawaku {

enum ButtonSet : int {
  kButtonsOk = 0,
  kButtonsOkCancel,
  kButtonsAbortRetryIgnore,
  kButtonsYesNoCancel,
  kButtonsYesNo,
  kButtonsRetryCancel
};
enum IconCode : int { kIconStop = 0, kIconQuestion, kIconExclamation, kIconInformation, kIconNone };
enum MessageResult : int {
  kResultOk = 0,
  kResultCancel,
  kResultAbort,
  kResultRetry,
  kResultIgnore,
  kResultYes,
  kResultNo
};

inline constexpr int kMainWindow = 0;  // every window argument the job passes
// The file dialogs' option. kFileDialogAnyName: the chosen name need only lie
// in an existing folder, and the save dialog asks nothing about a file of
// that name; kFileDialogExistingName: the open dialog takes an existing file
// only, and the save dialog asks before one is replaced.
inline constexpr int kFileDialogExistingName = 0;
inline constexpr int kFileDialogAnyName = 1;
inline constexpr int kMaskTextColour = 1;

// Thrown by EndProgram (and by a shell operation that finds the window
// closed); the program's entry catches it, closes the work files and exits.
struct ProgramEnd {
  std::int16_t exitCode;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Run loop. Throws ProgramEnd{0} once the main window has been closed.
  virtual void YieldPoint() = 0;

  // Output panel.
  virtual void PutPanelText(std::string_view text) = 0;  // 1000 without window, 27 on a draw failure
  virtual int PanelColumn() = 0;                         // 0..119
  virtual bool PanelAvailable() = 0;
  virtual void SetTextColour(int window, int textColour, int background, int drawing, int attribute, int mask) = 0;
  virtual void WaitForKey() = 0;  // throws ProgramEnd{0} when the window closes meanwhile

  // Dialogs, modal to the main window. The file dialogs and the input dialog
  // return kCancelMark on cancel.
  virtual Text OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                              int option) = 0;
  virtual Text SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                              int option) = 0;
  virtual int MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) = 0;
  virtual Text InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) = 0;

  // The failure report's box when the panel cannot show it: no owner,
  // task-modal, exclamation icon, the program's name as caption.
  virtual void ShowFailureBox(const Text& report) = 0;
};

// When a yield point processes messages: at the first and then at every
// eleventh, the rhythm of the window's run loop.
class MessageCadence {
 public:
  static constexpr int kEvery = 11;

  bool Due() {
    if (countdown_ != 0) {
      --countdown_;
      return false;
    }
    countdown_ = kEvery - 1;
    return true;
  }

 private:
  int countdown_ = 0;  // 0 at start: the first yield point is due
};

// SetTextColour for the text colour alone: with kMaskTextColour the
// background, drawing and attribute arguments are never read.
inline void SetTextColourOnly(Shell& shell, int textColour) {
  constexpr int kNotRead = 0;
  shell.SetTextColour(kMainWindow, textColour, kNotRead, kNotRead, kNotRead, kMaskTextColour);
}

}  // namespace karawaku
