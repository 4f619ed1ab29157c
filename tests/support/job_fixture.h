// A whole program start in a test folder: the scripted shell, the platform
// under test (optionally behind the fault injector), the working directory
// set to the test folder, and readers for the panel rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/texts.h"
#include "job/driver/program.h"
#include "tests/doubles/fault_platform.h"
#include "tests/doubles/scripted_shell.h"
#include "tests/support/folder_test.h"
#include "ui/text_screen.h"

namespace karawaku {

class JobTest : public FolderTest {
 protected:
  JobTest() : fault(SystemPlatform()), shell(fault) {}

  // Runs the program in the working directory work (default: the test
  // folder) and returns its exit code; the script must be used up.
  int RunJob(const Text& work = Text()) {
    ChangeDirectory(work.empty() ? Root() : work);
    return RunJobInCurrentDirectory();
  }
  // The same in the current directory as it is (one no CP932 path names).
  int RunJobInCurrentDirectory() {
    program = std::make_unique<Program>(through != nullptr ? *through : fault, shell);
    if (walk) program->Job().Walk = *walk;
    int code = -1;
    try {
      code = program->Run();
    } catch (const ScriptError& error) {
      ADD_FAILURE() << error.what();
    }
    ChangeDirectory(Root());
    EXPECT_TRUE(shell.ScriptDone()) << "the program ended before the script";
    return code;
  }

  JobState& Job() { return program->Job(); }

  // The answers of one replication from source to destination (full paths):
  // No at the parent question, or Yes and the name typed; OK on the close.
  void AnswerReplication(const Text& source, const Text& destination, const Text* parentName = nullptr) {
    shell.AnswerOpen(source + "\\DUMMY");
    shell.AnswerMessage(parentName ? kResultYes : kResultNo);
    if (parentName) shell.AnswerInput(*parentName);
    shell.AnswerSave(destination + "\\DUMMY");
    shell.AnswerMessage(kResultOk);
  }

  // A panel row without its trailing spaces.
  std::string Row(int row) const {
    std::string_view text = shell.Screen().RowText(row);
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  int RowColour(int row) const { return shell.Screen().CellAt(row, 0).colour; }
  // Every row up to the last written one, trimmed.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row <= shell.Screen().CursorRow() && row < kPanelRows; ++row) rows.push_back(Row(row));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  // The rows text takes on a fresh panel, trimmed.
  static std::vector<std::string> PanelRows(const std::vector<Text>& parts) {
    TextScreen screen;
    for (const Text& part : parts) screen.Put(part);
    std::vector<std::string> rows;
    for (int row = 0; row < screen.CursorRow(); ++row) {
      const std::string_view text = screen.RowText(row);
      rows.emplace_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
  }
  // The rows of the words line the job wrote after its failure line (a
  // line of items: the subject starts a row of its own when it does not
  // fit) or in its failure report (the words as one text); a line that
  // fills its last row leaves an empty row after it.
  std::vector<std::string> WordsRows() const {
    const StopWords& stopped = program->Job().Stopped;
    if (stopped.stop == Stop::kNone) return {};
    const Text words = FactsOf(stopped.stop).words;
    const Text& subject = stopped.subject;
    Text lead = " " + words;
    if (!subject.empty()) lead += kStopSeparator;
    const bool own = !subject.empty() && lead.size() + subject.size() > kPanelColumns;
    const std::vector<std::vector<Text>> forms = {{lead, own ? "\r\n" : "", subject, "\r\n"},
                                                  {StopLine(stopped), "\r\n"}};
    const std::vector<std::string> rows = Rows();
    for (const std::vector<Text>& form : forms) {
      std::vector<std::string> wrapped = PanelRows(form);
      const bool filled = !wrapped.empty() && wrapped.back().empty();
      if (filled) wrapped.pop_back();
      const auto at = std::search(rows.begin(), rows.end(), wrapped.begin(), wrapped.end());
      if (at == rows.end()) continue;
      if (filled && at + static_cast<std::ptrdiff_t>(wrapped.size()) != rows.end()) wrapped.emplace_back();
      return wrapped;
    }
    return {};
  }
  // Rows() without the words line: the rows the described lines take.
  std::vector<std::string> DescribedRows() const {
    std::vector<std::string> rows = Rows();
    const std::vector<std::string> words = WordsRows();
    if (words.empty()) return rows;
    const auto at = std::search(rows.begin(), rows.end(), words.begin(), words.end());
    if (at != rows.end()) rows.erase(at, at + static_cast<std::ptrdiff_t>(words.size()));
    return rows;
  }

  FaultPlatform fault;
  Platform* through = nullptr;      // a wrapper over fault that the runs use instead, when set
  std::optional<WalkSetting> walk;  // a front end's walk setting instead of the Windows program's
  ScriptedShell shell;
  std::unique_ptr<Program> program;
};

}  // namespace karawaku
