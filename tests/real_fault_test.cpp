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
  EXPECT_EQ(Rows().back(), "  145 行でエラー 67 発生");
  const std::vector<Text> made = ListFolders(small);
  ASSERT_FALSE(made.empty()) << "no folder fitted: the file system was full already";
  EXPECT_LT(made.size(), 40u);
  std::vector<Text> recorded;
  for (const Text& line : HistoryLines(Root())) recorded.push_back(line.substr(std::string(small).size() + 1));
  EXPECT_EQ(recorded, made) << "the history holds exactly the folders made";
  EXPECT_EQ(ReadFile(Path("作成歴2.TXT")), "\x1a") << "a stopped run writes no count";
  // The file system mounted on the way is no link: its folders are removed.
  for (const Text& folder : made) {
    EXPECT_TRUE(system().RemoveDirectoryA((Text(small) + "\\" + folder).c_str())) << folder;
  }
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
    const std::vector<std::string> rows = Rows();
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
    EXPECT_EQ(Rows().back(), c.last);
    EXPECT_TRUE(IsFolder(work + "\\out\\A")) << "made before the history was refused, and left";
    const bool refused = Text(c.last).find("エラー") != Text::npos;
    EXPECT_EQ(IsFile(work + "\\作成歴1.TXT"), !refused);

    // The removal in the same directory: refused at its first open.
    shell = ScriptedShell(fault);
    if (refused) WriteFile(work + "\\作成歴1.TXT", work + "\\out\\A\r\n\x1a");
    shell.AnswerOpen(work + "\\000");
    if (!refused) shell.AnswerMessage(kResultOk);
    EXPECT_EQ(RunJob(work), 0);
    if (refused) {
      EXPECT_EQ(Rows(), (std::vector<std::string>{"", "KARAWAKU [194行]:エラー[5]", "任意のキーを押してください"}));
      EXPECT_TRUE(IsFolder(work + "\\out\\A"));
    } else {
      EXPECT_EQ(Rows().back(), "  1 個のフォルダを削除しました");
      EXPECT_FALSE(IsFolder(work + "\\out\\A"));
    }
  }
}

}  // namespace
}  // namespace karawaku
