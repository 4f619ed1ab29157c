// The scripted shell for tests: dialogs answered from a queue, every call
// recorded, and the panel kept as an in-memory TextScreen. A dialog that the
// script did not expect throws ScriptError naming it.
#pragma once

#include <deque>
#include <stdexcept>
#include <vector>

#include "services/platform.h"
#include "ui/shell.h"
#include "ui/text_screen.h"

namespace karawaku {

enum class DialogKind { Open, Save, Message, Input };

struct DialogCall {
  DialogKind kind;
  Text title;   // title, or the caption of a message box
  Text text;    // initial file, message text or label
  Text extra;   // filter text, or the input dialog's default text
  int option;   // file dialog option, or the message box buttons
  int icon;     // message box icon
  Text answer;  // the text returned (file and input dialogs)
  int result;   // the message box result
};

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptedShell : public Shell {
 public:
  explicit ScriptedShell(Platform& os) : os_(&os) {}

  // The script: answers in the order the dialogs will come.
  void AnswerOpen(Text path) { Queue(DialogKind::Open, std::move(path), 0); }
  void AnswerSave(Text path) { Queue(DialogKind::Save, std::move(path), 0); }
  void AnswerMessage(int result) { Queue(DialogKind::Message, Text(), result); }
  void AnswerInput(Text text) { Queue(DialogKind::Input, std::move(text), 0); }
  // The user closes the main window before the yield point numbered yield.
  void CloseWindowAtYield(long yield) { closeAtYield_ = yield; }

  const std::vector<DialogCall>& Calls() const { return calls_; }
  bool ScriptDone() const { return script_.empty(); }
  const TextScreen& Screen() const { return screen_; }
  long YieldCount() const { return yields_; }
  int KeyWaits() const { return keyWaits_; }
  const std::vector<Text>& FailureBoxes() const { return failureBoxes_; }

  void YieldPoint() override;
  void PutPanelText(std::string_view text) override;
  int PanelColumn() override { return screen_.CursorColumn(); }
  bool PanelAvailable() override { return windowOpen_; }
  void SetTextColour(int window, int textColour, int background, int drawing, int attribute, int mask) override;
  void WaitForKey() override;
  Text OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  Text SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter, int option) override;
  int MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) override;
  Text InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) override;
  void ShowFailureBox(const Text& report) override { failureBoxes_.push_back(report); }

 private:
  struct Answer {
    DialogKind kind;
    Text text;
    int result;
  };
  void Queue(DialogKind kind, Text text, int result) { script_.push_back({kind, std::move(text), result}); }
  void ResolveWindow(int window);
  Answer Take(DialogKind kind, const Text& what);
  Text FileDialog(DialogKind kind, int window, const Text& title, const Text& initialFile, const Text& filter,
                  int option);

  Platform* os_;
  TextScreen screen_;
  std::deque<Answer> script_;
  std::vector<DialogCall> calls_;
  std::vector<Text> failureBoxes_;
  long yields_ = 0;
  long closeAtYield_ = -1;
  MessageCadence cadence_;
  int keyWaits_ = 0;
  bool windowOpen_ = true;
};

}  // namespace karawaku
