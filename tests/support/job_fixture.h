// A whole program start in a test folder: the scripted shell, the platform
// under test (optionally behind the fault injector), the working directory
// set to the test folder, and readers for the panel rows.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "job/driver/program.h"
#include "tests/doubles/fault_platform.h"
#include "tests/doubles/scripted_shell.h"
#include "tests/support/folder_test.h"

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

  FaultPlatform fault;
  Platform* through = nullptr;      // a wrapper over fault that the runs use instead, when set
  std::optional<WalkSetting> walk;  // a front end's walk setting instead of the Windows program's
  ScriptedShell shell;
  std::unique_ptr<Program> program;
};

}  // namespace karawaku
