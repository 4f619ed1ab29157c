// The dialogs as terminal prompts.
// Terminal side of the shell seam.
#include "frontends/terminal/panel/terminal_dialogs.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/texts.h"
#include "job/driver/recorded_history.h"
#include "ui/dialog_rules.h"
#include "ui/number_text.h"

namespace karawaku {

namespace {
constexpr std::size_t kPathBuffer = 260;  // the Windows dialog's file-name buffer, NUL included
constexpr std::size_t kInputLimit = 64;   // EM_LIMITTEXT of the input dialog
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kPlain = "\x1b[0m";

struct Button {
  int result;
  int key;            // lower-case letter, '\n' for Enter, Esc
  const char* label;  // CP932
};

constexpr Button kOk{kResultOk, '\n', "OK[Enter]"};
constexpr Button kCancel{kResultCancel, TerminalDevice::kEscape, kButtonCancelEsc};
constexpr Button kAbort{kResultAbort, 'a', kButtonAbort};
constexpr Button kRetry{kResultRetry, 'r', kButtonRetry};
constexpr Button kIgnore{kResultIgnore, 'i', kButtonIgnore};
constexpr Button kYes{kResultYes, 'y', kButtonYes};
constexpr Button kNo{kResultNo, 'n', kButtonNo};

std::vector<Button> ButtonsOf(int set) {
  switch (set & 0xFFFF) {
    case kButtonsOk: return {kOk};
    case kButtonsOkCancel: return {kOk, kCancel};
    case kButtonsAbortRetryIgnore: return {kAbort, kRetry, kIgnore};
    case kButtonsYesNoCancel: return {kYes, kNo, kCancel};
    case kButtonsYesNo: return {kYes, kNo};
    case kButtonsRetryCancel: return {kRetry, kCancel};
  }
  return {kOk};
}

const char* IconMark(int icon) {
  switch (icon & 0xFFFF) {
    case kIconStop: return kIconMarkStop;
    case kIconQuestion: return kIconMarkQuestion;
    case kIconExclamation: return kIconMarkExclamation;
    case kIconInformation: return kIconMarkInformation;
  }
  return "";
}

}  // namespace

void TerminalDialogs::Say(const Text& cp932) {
  device_.Ask(text_.ToTerminal(cp932) + "\r\n");
}

bool TerminalDialogs::AskYesNo(const Text& question) {
  return MessageDialog("", question, kButtonsYesNo, kIconExclamation) == kResultYes;
}

std::string TerminalDialogs::HeadingText(const Text& title) const {
  return (style_.colour ? kBold : "") + text_.ToTerminal(kPromptHeadingMark + title) + (style_.colour ? kPlain : "") +
         "\r\n";
}

void TerminalDialogs::Heading(const Text& title) {
  device_.Ask(HeadingText(title));
}

void TerminalDialogs::Unanswered(const char* what) {
  device_.Ask("\r\n");
  device_.Flush();
  if (!device_.InputRanOut()) throw ProgramEnd{0};  // a signal or a hang-up: its own exit code
  // An input that ends before the answer is no answer, not a choice.
  std::fprintf(stderr, "karawaku: no answer to %s: the input ended\n", what);
  throw ProgramEnd{2};
}

bool TerminalDialogs::AskDefaultNo(const Text& question, const char* what, const std::string& before) {
  const std::string prompt = text_.ToTerminal(question + " [y/N] > ");
  const int key = device_.ReadKey(true, prompt, before + prompt);
  if (key == TerminalDevice::kClosed) Unanswered(what);
  const bool yes = TerminalDevice::LowerKey(key) == 'y';
  Say(yes ? kAnswerYes : kAnswerNo);
  return yes;
}

bool TerminalDialogs::OfferToCreate(const Text& full) {
  if (!paths_.IsFolder(paths_.FolderOf(full))) return false;  // one level only
  if (style_.dryRun) {
    Say(kPromptDryRunNotMade);
    return false;
  }
  if (!AskDefaultNo(kPromptCreateQuestion, "the question to make the destination folder")) return false;
  if (!os_.CreateDirectoryA(full.c_str()) || !paths_.IsFolder(full)) {
    Say(kPromptNotCreated);
    return false;
  }
  return true;
}

// The history read as the removal reads it, through the same work files and
// count rule, so the question names what the run will show and remove. A
// history the run refuses asks nothing: the run reports it.
bool TerminalDialogs::ConfirmRemoval() {
  if (!style_.confirmRemoval) return true;
  char buffer[kPathBuffer + 1];
  const std::uint32_t length = os_.GetCurrentDirectoryA(sizeof buffer, buffer);
  if (length == 0 || length >= sizeof buffer) return true;
  const RemovalFacts facts = ReadRemovalFacts(os_, Text(buffer, length));
  if (facts.history != RemovalFacts::History::kCounted) return true;  // the run says what it finds
  const double count = facts.count;
  const Text& first = facts.first;
  const Text& last = facts.last;
  // The run's number text, without the sign's place and the trailing space.
  const Text shown = FormatNumber(count);
  Heading(kPromptRemovalHeading);
  const std::string lines =
      text_.ToTerminal(kPromptRemovalListLead + shown.substr(1, shown.size() - 2) + kPromptRemovalListText + "\r\n" +
                       kPromptFirst + first + "\r\n" + kPromptLast + last + "\r\n");
  device_.Ask(lines);
  return AskDefaultNo(kPromptRemoveQuestion, "the removal question", lines);
}

Text TerminalDialogs::FileDialog(FileDialogKind kind, const Text& title, const Text& initialFile, int option) {
  const Text folder = InitialFolder(os_, initialFile);
  const Text name = FileNameField(os_, initialFile);
  Heading(title);
  device_.Ask(text_.ToTerminal(kPromptFolder) + paths_.Readable(folder) + text_.ToTerminal(kPromptFileName + name) +
              "\r\n");
  // Two short lines: each fits 80 columns whole.
  Say(kPromptFolderHint1);
  Say(kPromptFolderHint2);

  LineRequest request;
  request.prompt = "> ";
  request.complete = [&](const std::string& typed) { return paths_.CompleteFolders(typed, folder); };
  for (;;) {
    const LineResult line = editor_.ReadLine(request);
    if (line.end == LineEnd::kClosed) {
      Unanswered(kind == FileDialogKind::kOpen ? "the source folder question" : "the destination folder question");
    }
    if (line.end == LineEnd::kCancelled) {
      Say(kPromptCancelled);
      return kCancelMark;
    }
    const std::optional<Text> chosen =
        line.text.empty() ? paths_.Join(folder, name) : TypedChoice(kind, line.text, folder, name);
    if (!chosen || !Accepts(kind, *chosen, option)) continue;
    Say(kPromptChosen + *chosen);
    return *chosen;
  }
}

// A typed path means what it says: an existing folder is that folder, an
// existing file the file in its folder, and a last part that does not exist
// is never dropped, but for the preset file name. Only a name beginning with
// 000 in an existing folder asks for a removal. Nothing: say why, ask again.
std::optional<Text> TerminalDialogs::TypedChoice(FileDialogKind kind, const std::string& line, const Text& folder,
                                                 const Text& name) {
  const std::optional<std::string> word = ShellWord(line);
  if (!word) {
    Say(kPromptUnclosedQuote);
    return std::nullopt;
  }
  const std::optional<Text> full = paths_.Resolve(*word, folder);
  const std::optional<Text> typed = text_.FromTerminal(*word);
  if (!full || !typed) {
    Say(kPromptPathUnusable);
    return std::nullopt;
  }
  if (paths_.IsFolder(*full)) return paths_.Join(*full, name);
  if (paths_.IsFile(*full)) return *full;
  if (!paths_.EndsWithSeparator(*typed) && paths_.IsFolder(paths_.FolderOf(*full)) &&
      (paths_.NameOf(*full) == name || (kind == FileDialogKind::kOpen && paths_.NameOf(*full).starts_with("000")))) {
    return *full;  // the dialog's own file name, or a removal
  }
  device_.Ask(text_.ToTerminal(kPromptNoFolder) + paths_.Readable(*full) + "\r\n");
  if (kind != FileDialogKind::kSave || !OfferToCreate(*full)) return std::nullopt;
  return paths_.Join(*full, name);
}

// The checks of the Windows dialog's flags on a chosen path, and the removal
// question; false: said why, ask again.
bool TerminalDialogs::Accepts(FileDialogKind kind, const Text& chosen, int option) {
  // As OFN_PATHMUSTEXIST, the folder must exist.
  const Text chosenFolder = paths_.FolderOf(chosen);
  if (!paths_.IsFolder(chosenFolder)) {
    device_.Ask(text_.ToTerminal(kPromptNoFolder) + paths_.Readable(chosenFolder) + "\r\n");
    return false;
  }
  if (chosen.size() >= kPathBuffer) {
    Say(kPromptPathTooLong);
    return false;
  }
  if (option == 0 && kind == FileDialogKind::kOpen && !paths_.IsFile(chosen)) {
    Say(kPromptNoFile);
    return false;
  }
  if (option == 0 && kind == FileDialogKind::kSave && paths_.IsFile(chosen) && !AskYesNo(chosen + kPromptOverwrite)) {
    return false;
  }
  return !(kind == FileDialogKind::kOpen && paths_.NameOf(chosen).starts_with("000") && !ConfirmRemoval());
}

int TerminalDialogs::MessageDialog(const Text& caption, const Text& text, int buttons, int icon) {
  const std::vector<Button> choices = ButtonsOf(buttons);
  Text body = text;
  for (std::size_t at = body.find('\n'); at != Text::npos; at = body.find('\n', at + 3)) body.insert(at + 1, "  ");
  Heading(caption);
  const std::string shown = text_.ToTerminal("  " + Text(IconMark(icon)) + body + "\r\n");
  device_.Ask(shown);
  Text keys = " ";
  for (const Button& button : choices) keys += " " + Text(button.label);
  std::string prompt = text_.ToTerminal(keys + " > ");
  std::string question = HeadingText(caption);  // all of it, drawn again after a stop
  question += shown;
  question += prompt;
  for (;;) {
    const int key = device_.ReadKey(false, prompt, question);
    prompt.clear();
    if (key == TerminalDevice::kClosed) {
      // A box with OK alone waits for no choice: its end is no failure.
      if (choices.size() == 1) {
        device_.Ask("\r\n");
        throw ProgramEnd{0};
      }
      Unanswered((buttons & 0xFFFF) == kButtonsYesNo ? "a yes/no question" : "a question");
    }
    // Esc closes a box that has OK only, as the close box does.
    const int wanted = key == '\r' ? '\n' : TerminalDevice::LowerKey(key);
    for (const Button& button : choices) {
      if (button.key == wanted || (wanted == TerminalDevice::kEscape && choices.size() == 1)) {
        Say(button.label);
        return button.result;
      }
    }
  }
}

Text TerminalDialogs::InputDialog(const Text& title, const Text& label, const Text& defaultText) {
  Heading(title);
  Say("  " + label);
  Say(kPromptInputHint);
  LineRequest request;
  request.prompt = "> ";
  request.initial = text_.ToTerminal(defaultText);
  request.accepts = [this](const std::string& typed) {
    const std::optional<Text> bytes = text_.FromTerminal(typed);
    return bytes && bytes->size() <= kInputLimit;
  };
  const LineResult line = editor_.ReadLine(request);
  if (line.end == LineEnd::kClosed) Unanswered("the parent folder name question");
  if (line.end == LineEnd::kCancelled) {
    Say(kPromptCancelled);
    return kCancelMark;
  }
  return *text_.FromTerminal(line.text);
}

}  // namespace karawaku
