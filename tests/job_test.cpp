// Start-up, the end of run and a window closed during a run.
#include <gtest/gtest.h>

#include "tests/support/job_fixture.h"

namespace karawaku {
namespace {

TEST_F(JobTest, WorkFilePathsComeFromTheCurrentDirectoryAsReported) {
  shell.AnswerOpen(kCancelMark);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Job().WorkDir, Root());
  EXPECT_EQ(Job().HistoryListFile, Root() + "\\作成歴1.TXT");
  EXPECT_EQ(Job().HistoryCountFile, Root() + "\\作成歴2.TXT");
  EXPECT_EQ(Job().RemovalLogFile, Root() + "\\削除ｴﾗｰ.TXT");
}

TEST_F(JobTest, AtADriveRootThePathsHoldTwoSeparatorsInARow) {
  shell.AnswerOpen(kCancelMark);
  EXPECT_EQ(RunJob("Z:\\"), 0);
  EXPECT_EQ(Job().WorkDir, "Z:\\");
  EXPECT_EQ(Job().HistoryListFile, "Z:\\\\作成歴1.TXT");
  EXPECT_EQ(Job().RemovalLogFile, "Z:\\\\削除ｴﾗｰ.TXT");
}

TEST_F(JobTest, ACurrentDirectoryThatCannotBeReadIsReportedAtStep5) {
  fault.FailCall(SystemCall::kGetCurrentDirectoryA, 1, kErrorAccessDenied);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"", "KARAWAKU [5行]:エラー[75]", "任意のキーを押してください"}));
}

// A working folder that no CP932 path names, or one that is gone, is not
// replaced by another: the job stops at step 5 and writes nothing anywhere.
TEST_F(JobTest, AWorkingFolderNoPathNamesExactlyStopsAtStep5) {
  const std::string host = test::HostPath(Root());
  struct Case {
    const char* folder;  // UTF-8, below the test folder
    bool removed;        // deleted while current
    const char* report;
    // clang-format off
  } cases[] = {
      {"w\xC2\xA5x", false, "KARAWAKU [5行]:エラー[55]"},  // w¥x: read back as w\x
      {"w\xE3\x80\x9Cx", false, "KARAWAKU [5行]:エラー[55]"},  // w〜x
      {"gone", true, "KARAWAKU [5行]:エラー[63]"},
  };
  // clang-format on
  MakeFolders({"w\\x"});
  for (const Case& c : cases) {
    const std::string folder = host + "/" + c.folder;
    ASSERT_TRUE(test::MakeHostFolders(folder));
    ASSERT_TRUE(test::SetCurrentHostFolder(folder));
    if (c.removed) {
      ASSERT_TRUE(test::RemoveHostTree(folder));
    }
    shell = ScriptedShell(fault);
    EXPECT_EQ(RunJobInCurrentDirectory(), 0) << c.folder;
    EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"", c.report, "任意のキーを押してください"})) << c.folder;
    ChangeDirectory(Root());
    EXPECT_EQ(ListFiles(Root()), std::vector<Text>{}) << c.folder;
    EXPECT_TRUE(test::RemoveHostTree(folder));
  }
  EXPECT_EQ(ListFolders(Root()), (std::vector<Text>{"w", "w\\x"}));
}

// The window closed at message processings that fall on every step of a
// folder's making, recording and showing: each folder made is in the list,
// the count says how many, and a removal undoes the run.
TEST_F(JobTest, ClosingTheWindowDuringARunEndsAtTheNextProcessingWithTheFilesClosed) {
  std::vector<Text> folders = {"out"};
  for (int i = 0; i < 30; ++i) folders.push_back("src\\" + std::to_string(100 + i));
  MakeFolders(folders);
  for (long closeAt = 100; closeAt < 100 + 8 * 11; closeAt += 11) {
    SCOPED_TRACE(closeAt);
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path("src") + "\\DUMMY");
    shell.AnswerMessage(kResultNo);
    shell.AnswerSave(Path("out") + "\\DUMMY");
    shell.CloseWindowAtYield(closeAt);
    EXPECT_EQ(RunJob(), 0);
    const std::size_t created = ListFolders(Path("out")).size();
    EXPECT_GT(created, 0u);
    EXPECT_LT(created, 30u);
    const Text list = ReadFile(Path("作成歴1.TXT"));
    EXPECT_EQ(list.back(), '\x1a');
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), static_cast<long>(created));
    EXPECT_EQ(ReadFile(Path("作成歴2.TXT")), " " + std::to_string(created) + " \r\n\x1a");
    EXPECT_EQ(shell.YieldCount() % 11, 1);  // ended at a yield point that processed messages

    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path("anywhere") + "\\000");
    shell.AnswerMessage(kResultOk);
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(ListFolders(Path("out")), std::vector<Text>{});
  }
}

}  // namespace
}  // namespace karawaku
