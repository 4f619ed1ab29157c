// Start-up, the end of run and a window closed during a run; the item
// writer's lines; the dialog rules every shell applies.
#include <gtest/gtest.h>

#include "app/dialog_rules.h"
#include "app/item_writer.h"
#include "tests/support/job_fixture.h"

namespace karawaku {
namespace {

template <std::size_t N>
Text Bytes(const char (&literal)[N]) {
  return Text(literal, N - 1);
}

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
  EXPECT_EQ(Rows(), (std::vector<std::string>{"", "KARAWAKU [5行]:エラー[75]", "任意のキーを押してください"}));
}

// A working folder that no CP932 path names, or one that is gone, is not
// replaced by another: the job stops at step 5 and writes nothing anywhere.
TEST_F(JobTest, AWorkingFolderNoPathNamesExactlyStopsAtStep5) {
  const std::string host = test::HostPath(Root());
  struct Case {
    const char* folder;  // UTF-8, below the test folder
    bool removed;        // deleted while current
    const char* report;
  } cases[] = {
      {"w\xC2\xA5x", false, "KARAWAKU [5行]:エラー[55]"},  // w¥x: read back as w\x
      {"w\xE3\x80\x9Cx", false, "KARAWAKU [5行]:エラー[55]"},  // w〜x
      {"gone", true, "KARAWAKU [5行]:エラー[63]"},
  };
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
    EXPECT_EQ(Rows(), (std::vector<std::string>{"", c.report, "任意のキーを押してください"})) << c.folder;
    ChangeDirectory(Root());
    EXPECT_EQ(ListFiles(Root()), std::vector<Text>{}) << c.folder;
    EXPECT_TRUE(test::RemoveHostTree(folder));
  }
  EXPECT_EQ(ListFolders(Root()), (std::vector<Text>{"w", "w\\x"}));
}

TEST_F(JobTest, ClosingTheWindowDuringARunEndsAtTheNextProcessingWithTheFilesClosed) {
  std::vector<Text> folders = {"out"};
  for (int i = 0; i < 30; ++i) folders.push_back("src\\" + std::to_string(100 + i));
  MakeFolders(folders);
  shell.AnswerOpen(Path("src") + "\\DUMMY");
  shell.AnswerMessage(kResultNo);
  shell.AnswerSave(Path("out") + "\\DUMMY");
  shell.CloseWindowAtYield(120);
  EXPECT_EQ(RunJob(), 0);
  const std::size_t created = ListFolders(Path("out")).size();
  EXPECT_GT(created, 0u);
  EXPECT_LT(created, 30u);
  const Text list = ReadFile(Path("作成歴1.TXT"));
  EXPECT_EQ(list.back(), '\x1a');
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), static_cast<long>(created));
  EXPECT_EQ(ReadFile(Path("作成歴2.TXT")), "\x1a");
  EXPECT_EQ(shell.YieldCount() % 11, 1);  // ended at a yield point that processed messages
}

class ItemWriterTest : public FolderTest {
 protected:
  ScriptedShell shell{SystemPlatform()};
  WorkFiles files{SystemPlatform()};
  ItemWriter writer{shell, files};
};

TEST_F(ItemWriterTest, AnItemThatDoesNotFitStartsANewRowOnThePanel) {
  writer.SelectPanelOutput(kMainWindow);
  writer.WriteTextItem(" ", NoSeparator);
  writer.WriteTextItem(Text(120, 'x'), EndLine);
  const TextScreen& screen = shell.Screen();
  EXPECT_EQ(screen.RowText(0), Text(120, ' '));
  EXPECT_EQ(screen.RowText(1), Text(120, 'x'));
  EXPECT_EQ(screen.RowText(2), Text(120, ' '));  // the full row is followed by an empty one
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST_F(ItemWriterTest, NumbersTabsAndZonesOnThePanel) {
  writer.SelectPanelOutput(kMainWindow);
  writer.WriteNumberItem(5, NoSeparator);
  writer.WriteShortItem(-7, NoSeparator);
  writer.WriteLongItem(123, EndLine);
  writer.WriteTextItem("ab\tc", NextZone);
  writer.WriteTextItem("d", EndLine);
  EXPECT_EQ(shell.Screen().RowText(0).substr(0, 12), " 5 -7  123  ");
  EXPECT_EQ(shell.Screen().RowText(1).substr(0, 16), "ab      c     d ");
}

TEST_F(ItemWriterTest, FilesGetTheSameBytesWithoutLineBreaksOrTabExpansion) {
  files.OpenWorkFile(Path("f.txt"), 2, "O");
  writer.SelectFileOutput(2);
  writer.WriteTextItem(Text(300, 'x') + "\t", NoSeparator);
  writer.WriteNumberItem(12, EndLine);
  files.CloseWorkFiles();
  EXPECT_EQ(ReadFile(Path("f.txt")), Text(300, 'x') + "\t 12 \r\n\x1a");
  EXPECT_EQ(CodeOf([&] { writer.SelectFileOutput(2); }), 57);
  EXPECT_EQ(CodeOf([&] { writer.SelectFileOutput(256); }), 50);
}

TEST_F(ItemWriterTest, NoWindowIs1000) {
  shell.CloseWindowAtYield(1);
  EXPECT_THROW(shell.YieldPoint(), ProgramEnd);
  EXPECT_EQ(CodeOf([&] { writer.SelectPanelOutput(kMainWindow); }), 1000);
}

class DialogRulesTest : public FolderTest {};

TEST_F(DialogRulesTest, FilterLists) {
  Platform& os = SystemPlatform();
  EXPECT_EQ(BuildFilterList(os, "(*.*)"), Bytes("(*.*)\0*.*\0\0"));
  EXPECT_EQ(BuildFilterList(os, "文書(*.txt, *.doc);すべて(*.*)"),
            Bytes("文書(*.txt, *.doc)\0*.txt;*.doc\0すべて(*.*)\0*.*\0\0"));
  EXPECT_EQ(BuildFilterList(os, ""), Bytes("すべてのﾌｧｲﾙ(*.*)\0*.*\0\0"));
  EXPECT_EQ(CodeOf([&] { BuildFilterList(os, "no patterns"); }), 5);
  EXPECT_EQ(CodeOf([&] { BuildFilterList(os, "(*.*" + Text(508, 'x') + ")"); }), 5);  // 512 bytes
  EXPECT_EQ(CodeOf([&] { BuildFilterList(os, "(*.*" + Text(506, 'x') + ")"); }), 0);  // 511 bytes
}

TEST_F(DialogRulesTest, InitialFolderAndFileName) {
  Platform& os = SystemPlatform();
  ChangeDirectory(Root());
  EXPECT_EQ(InitialFolder(os, "DUMMY"), Root());
  EXPECT_EQ(FileNameField(os, "DUMMY"), "DUMMY");
  EXPECT_EQ(InitialFolder(os, "Z:\\DUMMY"), "Z:\\");
  EXPECT_EQ(FileNameField(os, Root() + "\\ソ"), "ソ");
  EXPECT_EQ(FileNameField(os, "Z:\\a\\\x83\x5C" "b"), "\x83\x5C" "b");  // 5C as a second byte is no separator
}

TEST_F(DialogRulesTest, LimitsAreCheckedBeforeAnythingIsShown) {
  EXPECT_EQ(CodeOf([] { CheckFileDialog(Text(65, 't'), "DUMMY", 1); }), 5);
  EXPECT_EQ(CodeOf([] { CheckFileDialog(Text(64, 't'), Text(261, 'f'), 1); }), 5);
  EXPECT_EQ(CodeOf([] { CheckFileDialog(Text(64, 't'), Text(260, 'f'), 2); }), 5);
  EXPECT_EQ(CodeOf([] { CheckFileDialog(Text(64, 't'), Text(260, 'f'), 0); }), 0);
  EXPECT_EQ(CodeOf([] { CheckMessageDialog(6, 0); }), 5);
  EXPECT_EQ(CodeOf([] { CheckMessageDialog(0, 5); }), 5);
  EXPECT_EQ(CodeOf([] { CheckMessageDialog(0x10004, 0x10004); }), 0);  // the low 16 bits count
  EXPECT_EQ(CodeOf([] { CheckInputDialog("t", "l", Text(65, 'd')); }), 5);
  EXPECT_EQ(CodeOf([] { CheckInputDialog(Text(64, 't'), Text(64, 'l'), Text(64, 'd')); }), 0);
}

}  // namespace
}  // namespace karawaku
