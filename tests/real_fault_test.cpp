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
  // Its room was taken with the file, on both layers.
  const Text count = ReadFile(work + "\\作成歴2.TXT");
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

// KARAWAKU_ONE_BLOCK_FOLDER (a Z:\ path) names an empty file system of one
// block, the working folder: the count's room is taken with the count file,
// before the first folder is kept, so the run stops at its first record
// (natively the list file keeps the block, and the count's room fails at
// 185; under Wine the count takes it, and the list's first line fails at
// 187) and the folder just made goes again. Nothing is left to undo.
TEST_F(RealFault, OneFreeBlockStopsTheRunBeforeItKeepsAFolder) {
  const char* work = std::getenv("KARAWAKU_ONE_BLOCK_FOLDER");
  if (work == nullptr) GTEST_SKIP() << "KARAWAKU_ONE_BLOCK_FOLDER not set (needs a tmpfs of one page, as root)";
  for (int i = 0; i < 200; ++i) MakeFolders({"src\\f" + std::to_string(100 + i)});
  MakeFolders({"out"});
  AnswerReplication(Path("src"), Path("out"));
  EXPECT_EQ(RunJob(work), 0);
  const std::vector<std::string> rows = DescribedRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(rows.back() == "  185 行でエラー 67 発生" || rows.back() == "  187 行でエラー 67 発生") << rows.back();
  EXPECT_EQ(ListFolders(Path("out")), std::vector<Text>{});
  for (const char* name : {"\\作成歴1.TXT", "\\作成歴2.TXT"}) RemoveFile(work + Text(name));
}

// KARAWAKU_READONLY_TREE_FOLDER (a Z:\ path) names a read-only file system
// holding out, out\a, out\a\b and out\c. Its removal refuses every folder
// (under Wine RemoveDirectoryA answers success and the folder stays): each is
// logged and counted as refused, access denied (75), none shown white.
TEST_F(RealFault, RemovalOnAReadOnlyMountLogsEveryFolder) {
  const char* tree = std::getenv("KARAWAKU_READONLY_TREE_FOLDER");
  if (tree == nullptr) GTEST_SKIP() << "KARAWAKU_READONLY_TREE_FOLDER not set (needs a read-only mount, as root)";
  const Text out = Text(tree) + "\\out";
  const std::vector<Text> made = {out, out + "\\a", out + "\\a\\b", out + "\\c"};
  Text list;
  for (const Text& path : made) list += path + "\r\n";
  WriteFile(Path("作成歴1.TXT"), list + "\x1a");
  WriteFile(Path("作成歴2.TXT"), " 4 \r\n\x1a");
  shell.AnswerOpen(Path("000"));
  shell.AnswerMessage(kResultOk);
  EXPECT_EQ(RunJob(), 0);
  std::vector<std::string> rows;
  Text log;
  for (auto path = made.rbegin(); path != made.rend(); ++path) {
    rows.push_back(" " + *path);
    log += "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り : " + *path + "\r\n";
  }
  rows.insert(rows.end(), {"", "  4 個のフォルダを削除しました", "", " その内 4 個の削除エラーが出ました",
                           " 詳細は削除ｴﾗｰ.TXTファイルを見て下さい"});
  const std::vector<std::string> shown = Rows();
  ASSERT_GE(shown.size(), rows.size());
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(rows.size())), rows);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(RowColour(row), kColourMagenta) << row;
  EXPECT_EQ(ReadFile(Path("削除ｴﾗｰ.TXT")), log + "\x1a");
  for (const Text& path : made) EXPECT_TRUE(IsFolder(path)) << path;
}

// A working directory whose folders hold brackets: the option-list rule of
// the work files is for their names, so each replicates and removes.
TEST_F(RealFault, WorkingDirectoryWithBracketsInItsFolders) {
  MakeFolders({"src\\A"});
  for (const char* folder : {"a(b", "a(0)b", "a)b", "work (old)", "Program Files (x86)", "新しいフォルダー (コピー)"}) {
    SCOPED_TRACE(folder);
    const Text work = Path(folder);
    MakeFolders({folder, Text(folder) + "\\out"});
    shell = ScriptedShell(fault);
    AnswerReplication(Path("src"), work + "\\out");
    EXPECT_EQ(RunJob(work), 0);
    EXPECT_EQ(Rows().back(), " フォルダは 1 個　複製されました");
    EXPECT_TRUE(IsFolder(work + "\\out\\A"));
    EXPECT_EQ(HistoryLines(work), std::vector<Text>{work + "\\out\\A"});

    shell = ScriptedShell(fault);
    shell.AnswerOpen(work + "\\000");
    shell.AnswerMessage(kResultOk);
    EXPECT_EQ(RunJob(work), 0);
    EXPECT_EQ(Rows().back(), "  1 個のフォルダを削除しました");
    EXPECT_FALSE(IsFolder(work + "\\out\\A"));
  }
}

}  // namespace
}  // namespace karawaku
