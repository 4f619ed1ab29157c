// The scripted shell.
#include "tests/doubles/scripted_shell.h"

#include "services/failure.h"
#include "ui/dialog_rules.h"

namespace karawaku {

namespace {
// Stands in for a user at the dialogs and the main window. Each dialog method checks its window
// and arguments first, then Take removes the next scripted answer, and the call is recorded with
// that answer. All of them share one queue, so answers must be queued in the order the dialogs
// come. Once windowOpen_ turns false, panel text and dialogs raise kFailNoWindow.
const char* KindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::Open: return "OpenFileDialog";
    case DialogKind::Save: return "SaveFileDialog";
    case DialogKind::Message: return "MessageDialog";
    case DialogKind::Input: return "InputDialog";
  }
  return "?";
}
}  // namespace

void ScriptedShell::YieldPoint() {
  // Yields count from 1, so the default closeAtYield_ of -1 matches none. With 3, the window
  // closes during the third yield, but the program ends only at a yield where the cadence is due;
  // until then other calls can meet the closed window.
  if (++yields_ == closeAtYield_) windowOpen_ = false;
  // A closed window is seen where the product's shells process messages.
  if (cadence_.Due() && !windowOpen_) throw ProgramEnd{0};
}

void ScriptedShell::PutPanelText(std::string_view text) {
  if (!windowOpen_) RaiseFailure(kFailNoWindow);
  screen_.Put(text);
}

void ScriptedShell::SetTextColour(int window, int textColour, int, int, int, int mask) {
  ResolveWindow(window);
  ApplyTextColour(screen_, textColour, mask);
}

void ScriptedShell::WaitForKey() {
  // Counted before the check, so a wait that ends the program is included.
  ++keyWaits_;
  if (!windowOpen_) throw ProgramEnd{0};
}

void ScriptedShell::ResolveWindow(int window) {
  if (window != kMainWindow || !windowOpen_) RaiseFailure(kFailNoWindow);
}

ScriptedShell::Answer ScriptedShell::Take(DialogKind kind, const Text& what) {
  // A mismatch throws before anything is removed, so the unexpected dialog leaves the script as it
  // was. The empty test must come first, as front() needs an element.
  if (script_.empty() || script_.front().kind != kind) {
    throw ScriptError(std::string("unexpected ") + KindName(kind) + " \"" + what + "\"" +
                      (script_.empty() ? " (script ended)"
                                       : std::string(" (script expected ") + KindName(script_.front().kind) + ")"));
  }
  // Copied out because pop_front destroys the element.
  Answer answer = script_.front();
  script_.pop_front();
  return answer;
}

Text ScriptedShell::FileDialog(DialogKind kind, int window, const Text& title, const Text& initialFile,
                               const Text& filter, int option) {
  // These checks come before Take, so a call they refuse uses up no answer and is not recorded.
  ResolveWindow(window);
  CheckFileDialog(title, initialFile, option);
  BuildFilterList(*os_, filter);
  Answer answer = Take(kind, title);
  calls_.push_back({kind, title, initialFile, filter, option, 0, answer.text, 0});
  return answer.text;
}

Text ScriptedShell::OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                   int option) {
  return FileDialog(DialogKind::Open, window, title, initialFile, filter, option);
}

Text ScriptedShell::SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                   int option) {
  return FileDialog(DialogKind::Save, window, title, initialFile, filter, option);
}

int ScriptedShell::MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) {
  ResolveWindow(window);
  CheckMessageDialog(buttons, icon);
  // Caption and text are joined only to identify the box in a ScriptError.
  Answer answer = Take(DialogKind::Message, caption + "|" + text);
  // The button set goes in the option field; after AnswerMessage(6), both the record and the
  // caller get 6.
  calls_.push_back({DialogKind::Message, caption, text, Text(), buttons, icon, Text(), answer.result});
  return answer.result;
}

Text ScriptedShell::InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) {
  ResolveWindow(window);
  CheckInputDialog(title, label, defaultText);
  Answer answer = Take(DialogKind::Input, title);
  calls_.push_back({DialogKind::Input, title, label, defaultText, 0, 0, answer.text, 0});
  return answer.text;
}

}  // namespace karawaku
