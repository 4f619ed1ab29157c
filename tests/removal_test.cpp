// The removal run through the scripted shell: what it removes and in which
// order, the summary, the reasons and colours of failed removals, the log's
// bytes, the links it does not follow, and the history files it refuses.
#include <gtest/gtest.h>

#include <iostream>

#include "job/remove/recorded_lines.h"
#include "tests/support/job_fixture.h"

namespace karawaku {
namespace {

const Text kNotFoundRecord = " 該当ﾌｫﾙﾀﾞ無し : ";
const Text kUnknownRecord = "　　　原因不明 : ";
const Text kHoldsEntriesRecord = "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り : ";

class RemovalTest : public JobTest {
 protected:
  // The removal mode's script: "000" in the first dialog, OK on the close.
  void ScriptRemoval() {
    shell.AnswerOpen(Path("anywhere") + "\\000");
    shell.AnswerMessage(kResultOk);
  }
  void WriteHistory(const std::vector<Text>& lines, const Text& count) {
    Text list;
    for (const Text& line : lines) list += line + "\r\n";
    WriteFile(Path("作成歴1.TXT"), list + "\x1a");
    WriteFile(Path("作成歴2.TXT"), count);
  }
  Text Log() { return ReadFile(Path("削除ｴﾗｰ.TXT")); }
  bool HasLog() { return IsFile(Path("削除ｴﾗｰ.TXT")); }
};

TEST_F(RemovalTest, RemovesTheListedFoldersLastFirst) {
  MakeFolders({"A\\B\\C"});
  const Text a = Path("A"), b = Path("A\\B"), c = Path("A\\B\\C");
  WriteHistory({a, b, c}, " 3 \r\n\x1a");
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{" " + c, " " + b, " " + a, "", "  3 個のフォルダを削除しました"}));
  EXPECT_FALSE(IsFolder(a));
  EXPECT_EQ(fault.CallCount(SystemCall::kRemoveDirectoryA), 3u);
  EXPECT_FALSE(HasLog());
  EXPECT_EQ(shell.Calls().size(), 2u);  // no question between the first dialog and the closing box
}

TEST_F(RemovalTest, ACountOfTwoReadsTheFirstTwoLinesOnly) {
  MakeFolders({"A", "B", "C"});
  WriteHistory({Path("A"), Path("B"), Path("C")}, " 2 \r\n\x1a");
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{" " + Path("B"), " " + Path("A"), "", "  2 個のフォルダを削除しました"}));
  EXPECT_EQ(ListFolders(Root()), (std::vector<Text>{"C"}));
}

TEST_F(RemovalTest, ACountOneAboveTheLinesTriesTheEmptyPathFirst) {
  MakeFolders({"A"});
  WriteHistory({Path("A")}, " 2 \r\n\x1a");
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Row(0), "");  // entry 0: the end mark read as an empty line
  EXPECT_EQ(Row(1), " " + Path("A"));
  EXPECT_EQ(Row(3), "  2 個のフォルダを削除しました");
  EXPECT_EQ(Row(5), " その内 1 個の削除エラーが出ました");
  EXPECT_EQ(Row(6), " 詳細は削除ｴﾗｰ.TXTファイルを見て下さい");
  EXPECT_FALSE(IsFolder(Path("A")));
  EXPECT_EQ(Log().substr(17), "\r\n\x1a");  // one record, the path empty
}

TEST_F(RemovalTest, NoListFileRemovesNothingAndLeavesAnOlderLog) {
  WriteFile(Path("削除ｴﾗｰ.TXT"), "older\r\n\x1a");
  WriteFile(Path("作成歴2.TXT"), " 4 \r\n\x1a");
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  // The summary as always, then a line of words: no history, and where.
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"", "  0 個のフォルダを削除しました"}));
  EXPECT_EQ(Job().Stopped.stop, Stop::kNoHistory);
  EXPECT_EQ(Job().Stopped.subject, Path("作成歴1.TXT"));
  EXPECT_EQ(Rows().size(), 2 + WordsRows().size());
  EXPECT_TRUE(Rows()[2].starts_with(" 作成歴1.TXTがありません。")) << Rows()[2];
  EXPECT_EQ(fault.CallCount(SystemCall::kRemoveDirectoryA), 0u);
  EXPECT_EQ(Log(), "older\r\n\x1a");
}

TEST_F(RemovalTest, ReplicateThenRemoveTwiceRestoresTheDestinationAndLogsTheSecond) {
  MakeFolders({"src\\b\\x\\deep", "src\\b\\y", "src\\A", "src\\C\\z", "out\\keep", "out\\src\\C"});
  WriteFile(Path("out\\keep\\file.txt"), "mine");
  const Text parent = "src";
  AnswerReplication(Path("src"), Path("out"), &parent);
  EXPECT_EQ(RunJob(), 0);
  const Text list = ReadFile(Path("作成歴1.TXT"));

  shell = ScriptedShell(fault);
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ListFolders(Path("out")), (std::vector<Text>{"keep", "src", "src\\C"}));
  EXPECT_EQ(ReadFile(Path("out\\keep\\file.txt")), "mine");
  EXPECT_EQ(Row(7), "  6 個のフォルダを削除しました");
  EXPECT_FALSE(HasLog());
  EXPECT_EQ(ReadFile(Path("作成歴1.TXT")), list);  // the history is only read

  shell = ScriptedShell(fault);
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("out\\src");
  const std::vector<Text> order = {"\\b\\x\\deep", "\\b\\y", "\\b\\x", "\\C\\z", "\\b", "\\A"};
  Text log;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Row(i), " " + out + order[i]);
    EXPECT_EQ(RowColour(i), 6) << order[i];
    log += kNotFoundRecord + out + order[i] + "\r\n";
  }
  EXPECT_EQ(Row(7), "  6 個のフォルダを削除しました");
  EXPECT_EQ(Row(9), " その内 6 個の削除エラーが出ました");
  EXPECT_EQ(Log(), log + "\x1a");
}

TEST_F(RemovalTest, AThousandFoldersWithCp932NamesComeAndGoWithoutATrace) {
  // Names with second bytes 5C (ソ 83 5C, 表 95 5C, 能 94 5C), half-width kana
  // and letters; three levels of ten, a little over a thousand folders.
  const char* names[] = {"ソ", "表", "能", "ｱ", "A", "b", "ソフト", "表示", "予定", "z9"};
  std::vector<Text> folders;
  for (const char* one : names) {
    for (const char* two : names) {
      for (const char* three : names) folders.push_back(Text("src\\") + one + "\\" + two + "\\" + three);
    }
  }
  MakeFolders(folders);
  MakeFolders({"out\\src\\ソ\\表", "out\\mine"});  // there before: must stay
  WriteFile(Path("out\\src\\ソ\\表\\keep.txt"), "kept");
  const std::vector<Text> before = ListFolders(Path("out"));
  const std::vector<Text> filesBefore = ListFiles(Path("out"));

  const Text parent = "src";
  AnswerReplication(Path("src"), Path("out"), &parent);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ListFolders(Path("out")).size(), 1 + 1110 + 1u);   // the copy under src, and mine
  EXPECT_EQ(ReadFile(Path("作成歴2.TXT")), " 1108 \r\n\x1a");  // src, ソ and ソ\表 existed

  shell = ScriptedShell(fault);
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ListFolders(Path("out")), before);
  EXPECT_EQ(ListFiles(Path("out")), filesBefore);
  EXPECT_FALSE(HasLog());
}

TEST_F(RemovalTest, AFolderHoldingEntriesStaysAndIsLoggedAsHoldingEntries) {
  MakeFolders({"A\\unlisted", "B", "C"});
  WriteFile(Path("B\\file.txt"), "kept");
  WriteHistory({Path("A"), Path("B"), Path("C")}, " 3 \r\n\x1a");
  WriteFile(Path("削除ｴﾗｰ.TXT"), "older log");
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  // The system's "not empty" (145) is the removal's reason 75, magenta.
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        " " + Path("C"), " " + Path("B"), " " + Path("A"), "", "  3 個のフォルダを削除しました", "",
                        " その内 2 個の削除エラーが出ました", " 詳細は削除ｴﾗｰ.TXTファイルを見て下さい"}));
  EXPECT_EQ(RowColour(0), 7);
  EXPECT_EQ(RowColour(1), 3);
  EXPECT_EQ(RowColour(2), 3);
  EXPECT_EQ(RowColour(3), 7);
  EXPECT_EQ(ReadFile(Path("B\\file.txt")), "kept");
  EXPECT_TRUE(IsFolder(Path("A\\unlisted")));
  const Text log = Log();
  EXPECT_EQ(log, kHoldsEntriesRecord + Path("B") + "\r\n" + kHoldsEntriesRecord + Path("A") + "\r\n\x1a");
  EXPECT_EQ(log.substr(14, 3), " : ");  // the separator at the 15th byte, the path at the 18th
  EXPECT_EQ(log.substr(17, Path("B").size()), Path("B"));
  for (const CallRecord& call : fault.Log()) {  // the only file deleted is the older log
    if (call.call == SystemCall::kDeleteFileA) {
      EXPECT_EQ(call.path, Path("削除ｴﾗｰ.TXT"));
    }
  }
}

// Folders that hold files fail at once, one refusal each, with no wait for
// another program to let go of them.
TEST_F(RemovalTest, TwoThousandFoldersHoldingFilesFailAtTheSystemsSpeed) {
  constexpr int kFolders = 2000;
  ASSERT_TRUE(
      test::RunHostTool({"sh", "-c", "cd \"$0\" && mkdir $(seq -f f%g 2000) && for f in f*; do : > \"$f/x\"; done",
                         test::HostPath(Root())}));
  std::vector<Text> lines;
  for (int i = 1; i <= kFolders; ++i) lines.push_back(Path("f" + std::to_string(i)));
  WriteHistory(lines, " " + std::to_string(kFolders) + " \r\n\x1a");
  ScriptRemoval();
  const double started = test::MonotonicSeconds();
  EXPECT_EQ(RunJob(), 0);
  const double seconds = test::MonotonicSeconds() - started;
  // Five tries with 50 ms between them took 200 ms a folder: 400 s.
  EXPECT_LT(seconds, 40.0) << "the removal waited for folders that hold files";
  EXPECT_EQ(Rows().back(), " 詳細は削除ｴﾗｰ.TXTファイルを見て下さい");
  Text log;
  for (int i = kFolders; i >= 1; --i) log += kHoldsEntriesRecord + lines[i - 1] + "\r\n";
  const Text written = Log();
  EXPECT_TRUE(written == log + "\x1a") << "the log begins " << written.substr(0, written.find('\n') + 1);
  EXPECT_EQ(ListFiles(Root()).size(), kFolders + 3u);  // every x, the history and the log
  std::cout << "[ removal ] " << kFolders << " folders holding files in " << seconds << " s\n";
}

// A line that leads through a link, or names one, is not followed: what the
// link points at stays, and the line is logged as a folder that is not there.
TEST_F(RemovalTest, ALinkOnTheWayOrAsTheLineIsNotFollowed) {
  MakeFolders({"dst", "important\\b", "outside"});
  const std::string host = test::HostPath(Root());
  ASSERT_TRUE(test::MakeHostLink(host + "/dst/a", "../important"));  // dst\a was a folder of the run
  ASSERT_TRUE(test::MakeHostLink(host + "/dst/c", "../outside"));
  WriteHistory({Path("dst\\a"), Path("dst\\a\\b"), Path("dst\\c")}, " 3 \r\n\x1a");
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ListFolders(Root()), (std::vector<Text>{"dst", "important", "important\\b", "outside"}));
  EXPECT_EQ(Row(0), " " + Path("dst\\c"));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(RowColour(row), 6) << row;
  EXPECT_EQ(Log(), kNotFoundRecord + Path("dst\\c") + "\r\n" + kNotFoundRecord + Path("dst\\a\\b") + "\r\n" +
                       kNotFoundRecord + Path("dst\\a") + "\r\n\x1a");
  EXPECT_EQ(test::HostFolders(host + "/dst"), std::vector<std::string>{}) << "the links are left as they were";
  EXPECT_TRUE(test::RunHostTool({"test", "-L", host + "/dst/a"}));
  EXPECT_TRUE(test::RunHostTool({"test", "-L", host + "/dst/c"}));
  EXPECT_TRUE(test::RemoveHostTree(host + "/dst/a"));
  EXPECT_TRUE(test::RemoveHostTree(host + "/dst/c"));
}

TEST_F(RemovalTest, ReasonsAndColoursByCode) {
  struct Case {
    std::uint32_t error;
    Text reason;
    int colour;
    // clang-format off
  } cases[] = {
      {kErrorAccessDenied, "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り", 3},
      {kErrorPathNotFound, " 該当ﾌｫﾙﾀﾞ無し", 6},
      {kErrorSharingViolation, "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り", 3},
      {kErrorDirNotEmpty, "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り", 3},
      {kErrorDiskFull, "　　　原因不明", 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    MakeFolders({"A", "B"});
    WriteHistory({Path("A"), Path("B")}, " 2 \r\n\x1a");
    fault.ClearFaults();
    fault.FailCall(SystemCall::kRemoveDirectoryA, 1, c.error);  // B fails, A goes
    shell = ScriptedShell(fault);
    ScriptRemoval();
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(RowColour(0), c.colour) << c.error;
    EXPECT_EQ(RowColour(1), 7) << c.error;  // white again after a failure
    EXPECT_EQ(Log(), c.reason + " : " + Path("B") + "\r\n\x1a") << c.error;
    EXPECT_EQ(c.reason.size(), 14u);
    RemoveTree(Path("B"));
  }
}

TEST_F(RemovalTest, ALineThroughThreeDotsRemovesNothingBesideIt) {
  MakeFolders({"dst", "x"});
  WriteHistory({Path("dst\\...\\x")}, " 1 \r\n\x1a");
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_TRUE(IsFolder(Path("x"))) << "\"...\" was taken for \"..\"";
  EXPECT_EQ(RowColour(0), 2);
  EXPECT_EQ(Log(), kUnknownRecord + Path("dst\\...\\x") + "\r\n\x1a");
}

TEST_F(RemovalTest, ALogThatCannotBeWrittenDoesNotTurnLaterFoldersIntoFailures) {
  MakeFolders({"A", "B"});
  WriteHistory({Path("A"), Path("B"), Path("C")}, " 3 \r\n\x1a");
  const Text log = Path("削除ｴﾗｰ.TXT");
  fault.FailWhere(
      SystemCall::kCreateFileA, [&](std::string_view path) { return path == log; }, kErrorAccessDenied);
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        " " + Path("C"), " " + Path("B"), " " + Path("A"), "", "  3 個のフォルダを削除しました", "",
                        " その内 1 個の削除エラーが出ました", " 詳細は削除ｴﾗｰ.TXTファイルを見て下さい"}));
  EXPECT_EQ(RowColour(0), 6);  // C was gone
  EXPECT_EQ(RowColour(1), 7);  // B and A were removed
  EXPECT_EQ(RowColour(2), 7);
  EXPECT_FALSE(IsFolder(Path("A")));
  EXPECT_FALSE(HasLog());
}

TEST_F(RemovalTest, FiveFoldersTwoFailing) {
  MakeFolders({"1", "2", "4"});
  std::vector<Text> lines;
  for (const char* name : {"1", "2", "3", "4", "5"}) lines.push_back(Path(name));
  WriteHistory(lines, " 5 \r\n\x1a");
  ScriptRemoval();
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Row(6), "  5 個のフォルダを削除しました");
  EXPECT_EQ(Row(8), " その内 2 個の削除エラーが出ました");
  EXPECT_EQ(Log(), kNotFoundRecord + Path("5") + "\r\n" + kNotFoundRecord + Path("3") + "\r\n\x1a");
}

TEST_F(RemovalTest, HistoryFailuresBeforeTheHandlerTakeTheUnhandledCourse) {
  struct Case {
    const char* what;
    Text count;  // empty: no count file
    std::vector<Text> lines;
    const char* report;
    // clang-format off
  } cases[] = {
      {"no count file", "", {"Z:\\x"}, "KARAWAKU [194行]:エラー[63]"},
      {"count of a stopped run", "\x1a", {"Z:\\x"}, "KARAWAKU [195行]:エラー[54]"},
      {"count not a number", "abc\r\n\x1a", {"Z:\\x"}, "KARAWAKU [195行]:エラー[58]"},
      {"count 0", " 0 \r\n\x1a", {"Z:\\x"}, "KARAWAKU [198行]:エラー[5]"},
      {"count -1", "-1 \r\n\x1a", {"Z:\\x"}, "KARAWAKU [198行]:エラー[5]"},
      {"count two above the lines", " 3 \r\n\x1a", {"Z:\\x"}, "KARAWAKU [202行]:エラー[54]"},
      {"count far above the lines", " 1000000000 \r\n\x1a", {"Z:\\x"}, "KARAWAKU [202行]:エラー[54]"},
      {"count too large to hold", " 3000000000 \r\n\x1a", {"Z:\\x"}, "KARAWAKU [198行]:エラー[6]"},
      {"a line too long first", " 1000000000 \r\n\x1a", {Text(40000, 'x')}, "KARAWAKU [202行]:エラー[15]"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Text list;
    for (const Text& line : c.lines) list += line + "\r\n";
    WriteFile(Path("作成歴1.TXT"), list + "\x1a");
    if (c.count.empty()) {
      RemoveFile(Path("作成歴2.TXT"));
    } else {
      WriteFile(Path("作成歴2.TXT"), c.count);
    }
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path("x") + "\\0001.txt");
    EXPECT_EQ(RunJob(), 0) << c.what;
    EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"", c.report, "任意のキーを押してください"})) << c.what;
    EXPECT_EQ(shell.KeyWaits(), 1) << c.what;
  }
  EXPECT_EQ(fault.CallCount(SystemCall::kRemoveDirectoryA), 0u);
}

// A count far beyond a large list's lines fails at step 202 before a line
// is read: one pass over the file, no reads of its lines, no memory for them.
TEST_F(RemovalTest, ACountBeyondALargeListFailsAtOnce) {
  const Text line = Path("kept") + "\r\n";
  Text list;
  while (list.size() < 4000000) list += line;
  WriteFile(Path("作成歴1.TXT"), list + "\x1a");
  MakeFolders({"kept"});
  // Far beyond, and two beyond (the end mark's empty line is one more).
  for (const Text& count :
       {Text(" 2000000000 \r\n\x1a"), " " + std::to_string(list.size() / line.size() + 2) + " \r\n"}) {
    SCOPED_TRACE(count);
    WriteFile(Path("作成歴2.TXT"), count);
    const std::uint32_t reads = fault.CallCount(SystemCall::kReadFile);
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path("x") + "\\000");
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(Rows().at(1), "KARAWAKU [202行]:エラー[54]");
    EXPECT_LT(fault.CallCount(SystemCall::kReadFile) - reads, 100u) << "the lines were read";
    EXPECT_TRUE(IsFolder(Path("kept")));
  }
}

// A list file of 100,000 bytes under a hostile count, read as the run reads
// it: a few paths, then empty lines (one CR each) up to the file's size, the
// most lines it can hold.
TEST(RecordedLinesTest, EntriesRunFromTheLastLineAndCostAtMostFiveTimesTheFile) {
  const std::uint32_t fileSize = 100000;
  const std::vector<Text> paths = {"Z:\\a", "Z:\\ソ\\表", "", "Z:\\a\\b"};
  RecordedLines lines;
  lines.Reserve(2147483646, fileSize);
  const std::size_t held = lines.HeldBytes();
  EXPECT_LE(held, 5 * fileSize);
  std::size_t used = 0;
  for (const Text& path : paths) {
    lines.Add(path);
    used += path.size() + 2;  // with its CR LF
  }
  const std::size_t empty = fileSize - used;
  for (std::size_t i = 0; i < empty; ++i) lines.Add("");
  EXPECT_EQ(lines.HeldBytes(), held);  // nothing taken beyond what was reserved
  ASSERT_EQ(lines.Size(), paths.size() + empty);
  EXPECT_EQ(lines[0], "");
  for (std::size_t k = 0; k < paths.size(); ++k) EXPECT_EQ(lines[lines.Size() - 1 - k], paths[k]) << k;
}

TEST_F(RemovalTest, NamesThatDoNotSelectRemoval) {
  for (const char* name : {"00", "０００", "x000", "00.0"}) {
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path("x") + "\\" + name);
    shell.AnswerMessage(kResultNo);  // the parent question: a replication
    shell.AnswerSave(kCancelMark);
    shell.AnswerOpen(kCancelMark);
    EXPECT_EQ(RunJob(), 0) << name;
  }
}

}  // namespace
}  // namespace karawaku
