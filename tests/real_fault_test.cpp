// Real refusals of the system, no fault injected: a destination on a file
// system out of inodes, destination paths around the 260-byte limit, and
// working directories whose path holds "(". The same on both builds; the
// run under Wine is the one that matters. Test side, above the seam.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/job_fixture.h"

namespace karawaku {
namespace {

class RealFault : public JobTest {
 protected:
  std::vector<Text> HistoryLines(const Text& work) {
    std::vector<Text> lines;
    const Text list = ReadFile(work + "\\作成歴1.TXT");
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = list.find("\r\n", at);
      if (end == Text::npos) break;
      lines.push_back(list.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

// KARAWAKU_SMALL_FS_FOLDER (a Z:\ path) names an empty file system with
// only a few inodes; tests/run-real-faults mounts one when run as root.
TEST_F(RealFault, DestinationOnAFileSystemOutOfInodesStopsWithDiskFull) {
  const char* small = std::getenv("KARAWAKU_SMALL_FS_FOLDER");
  if (small == nullptr) GTEST_SKIP() << "KARAWAKU_SMALL_FS_FOLDER not set (needs a tmpfs with few inodes, as root)";
  for (int i = 0; i < 40; ++i) MakeFolders({"src\\f" + std::to_string(100 + i)});
  AnswerReplication(Path("src"), small);
  EXPECT_EQ(RunJob(), 0);
  // 112 (disk full) is failure code 67, at the creation of a folder.
  ASSERT_GE(Rows().size(), 2u);
  EXPECT_EQ(DescribedRows().back(), "  145 行でエラー 67 発生");
  const std::vector<Text> made = ListFolders(small);
  ASSERT_FALSE(made.empty()) << "no folder fitted: the file system was full already";
  EXPECT_LT(made.size(), 40u);
  std::vector<Text> recorded;
  for (const Text& line : HistoryLines(Root())) recorded.push_back(line.substr(std::string(small).size() + 1));
  EXPECT_EQ(recorded, made) << "the history holds exactly the folders made";
  EXPECT_EQ(ReadFile(Path("作成歴2.TXT")), " " + std::to_string(made.size()) + " \r\n\x1a")
      << "a stopped run still writes its count";
  // The file system mounted on the way is no link: its folders are removed.
  for (const Text& folder : made) {
    EXPECT_TRUE(system().RemoveDirectoryA((Text(small) + "\\" + folder).c_str())) << folder;
  }
}

// KARAWAKU_SMALL_DISK_FOLDER (a Z:\ path) names an empty file system of two
// pages with inodes to spare: the working folder, whose list file fills it
// part way through a line, and the destination.
TEST_F(RealFault, AHistoryThatFillsTheDiskKeepsWholeLinesAndACountARemovalUndoes) {
  const char* small = std::getenv("KARAWAKU_SMALL_DISK_FOLDER");
  if (small == nullptr) GTEST_SKIP() << "KARAWAKU_SMALL_DISK_FOLDER not set (needs a small tmpfs, as root)";
  const Text work = small;
  const Text out = work + "\\out";
  for (int i = 0; i < 150; ++i) MakeFolders({"src\\" + std::to_string(100 + i) + Text(40, 'n')});
  ASSERT_TRUE(system().CreateDirectoryA(out.c_str()));
  AnswerReplication(Path("src"), out);
  EXPECT_EQ(RunJob(work), 0);
  ASSERT_FALSE(Rows().empty());
  EXPECT_EQ(DescribedRows().back(), "  187 行でエラー 67 発生");
  const std::vector<Text> made = ListFolders(out);
  EXPECT_GT(made.size(), 0u);
  EXPECT_LT(made.size(), 150u);
  const Text list = ReadFile(work + "\\作成歴1.TXT");
  std::vector<Text> recorded;
  for (const Text& line : HistoryLines(work)) recorded.push_back(line.substr(out.size() + 1));
  EXPECT_EQ(recorded, made) << "whole lines, exactly the folders made";
  const std::size_t whole = list.rfind("\r\n") + 2;
  EXPECT_TRUE(list.size() == whole || list.substr(whole) == "\x1a") << "no cut line after the last whole one";
  const auto cleanUp = [&] {
    for (const Text& folder : ListFolders(out)) system().RemoveDirectoryA((out + "\\" + folder).c_str());
    system().RemoveDirectoryA(out.c_str());
    for (const char* name : {"\\作成歴1.TXT", "\\作成歴2.TXT"}) system().DeleteFileA((work + name).c_str());
  };
  const Text count = ReadFile(work + "\\作成歴2.TXT");
#ifdef _WIN32
  // The Win32 layer asks for the count file's first block at its creation;
  // Wine keeps none, so on its full disk the count does not fit.
  if (count.empty()) {
    cleanUp();
    GTEST_SKIP() << "the count did not fit: this system keeps no block for a new file";
  }
#endif
  EXPECT_EQ(count, " " + std::to_string(made.size()) + " \r\n\x1a") << "the count fits on the full disk";

  shell = ScriptedShell(fault);
  shell.AnswerOpen(work + "\\000");
  shell.AnswerMessage(kResultOk);
  EXPECT_EQ(RunJob(work), 0);
  EXPECT_EQ(Rows().back(), "  " + std::to_string(made.size()) + " 個のフォルダを削除しました");
  EXPECT_EQ(ListFolders(out), std::vector<Text>{});
  cleanUp();
}

// A folder path of 255 to 261 bytes: up to 260 bytes it is made (or refused
// by the system with its own code), at 261 the run stops with 5 at step 145
// without trying.
TEST_F(RealFault, DestinationPathsAroundThe260ByteLimit) {
  for (std::size_t length : {255u, 258u, 259u, 260u, 261u}) {
    SCOPED_TRACE(length);
    Text destination = Path("d" + std::to_string(length));
    while (destination.size() + 1 + 3 + 1 + 10 < length) destination += "\\" + Text(10, 'p');
    MakeFolders({destination.substr(Root().size() + 1)});
    const Text name(length - destination.size() - 1, 'n');
    ASSERT_LT(name.size(), 255u);
    MakeFolders({"src" + std::to_string(length) + "\\" + name});
    shell = ScriptedShell(fault);
    AnswerReplication(Path("src" + std::to_string(length)), destination);
    EXPECT_EQ(RunJob(), 0);
    const Text path = destination + "\\" + name;
    ASSERT_EQ(path.size(), length);
    const std::vector<std::string> rows = DescribedRows();
    if (length > 260) {
      EXPECT_EQ(rows, (std::vector<std::string>{"  145 行でエラー 5 発生"}));
      EXPECT_FALSE(IsFolder(path));
    } else if (IsFolder(path)) {
      // The progress line is longer than the panel's 120 columns: it wraps.
      EXPECT_EQ(rows.back(), " フォルダは 1 個　複製されました");
      EXPECT_EQ(HistoryLines(Root()), std::vector<Text>{path});
      // The fixture cannot list a folder this long ("\*" passes 260 bytes).
      EXPECT_TRUE(system().RemoveDirectoryA(path.c_str()));
    } else {
      ADD_FAILURE() << "not made: " << (rows.empty() ? std::string("no line") : rows.back());
    }
    RemoveFile(Path("作成歴1.TXT"));
    RemoveFile(Path("作成歴2.TXT"));
  }
}

// Work files take "(...)" as an option list (a record length 1..2048) and
// refuse a "(" without ")" with 5: the run in such a working directory.
TEST_F(RealFault, WorkingDirectoryWithAnOpeningBracket) {
  struct Case {
    const char* folder;
    const char* last;  // the last row of a replication that makes one folder
    // clang-format off
  } cases[] = {
      {"a(b", "  184 行でエラー 5 発生"},          // the folder is made, its record refused
      {"a(0)b", "  184 行でエラー 5 発生"},        // not a record length
      {"a(12)b", " フォルダは 1 個　複製されました"},  // a record length: accepted, the name kept
      {"a)b", " フォルダは 1 個　複製されました"},
  };
  // clang-format on
  MakeFolders({"src\\A"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const Text work = Path(c.folder);
    MakeFolders({c.folder, Text(c.folder) + "\\out"});
    shell = ScriptedShell(fault);
    AnswerReplication(Path("src"), work + "\\out");
    EXPECT_EQ(RunJob(work), 0);
    EXPECT_EQ(DescribedRows().back(), c.last);
    const bool refused = Text(c.last).find("エラー") != Text::npos;
    EXPECT_EQ(IsFolder(work + "\\out\\A"), !refused) << "a folder whose record was refused is removed again";
    EXPECT_EQ(IsFile(work + "\\作成歴1.TXT"), !refused);

    // The removal in the same directory: refused at its first open.
    shell = ScriptedShell(fault);
    if (refused) {
      MakeFolders({Text(c.folder) + "\\out\\A"});
      WriteFile(work + "\\作成歴1.TXT", work + "\\out\\A\r\n\x1a");
    }
    shell.AnswerOpen(work + "\\000");
    if (!refused) shell.AnswerMessage(kResultOk);
    EXPECT_EQ(RunJob(work), 0);
    if (refused) {
      EXPECT_EQ(DescribedRows(),
                (std::vector<std::string>{"", "KARAWAKU [194行]:エラー[5]", "任意のキーを押してください"}));
      EXPECT_TRUE(IsFolder(work + "\\out\\A"));
    } else {
      EXPECT_EQ(Rows().back(), "  1 個のフォルダを削除しました");
      EXPECT_FALSE(IsFolder(work + "\\out\\A"));
    }
  }
}

}  // namespace
}  // namespace karawaku
