// Work files through the real file calls: the bytes written, reads of lines
// and numbers, the end-of-file mark, and the failure codes.
#include "services/work_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <vector>

#include "services/failure.h"
#include "tests/doubles/short_write_platform.h"
#include "tests/support/folder_test.h"

namespace karawaku {
namespace {

class WorkFilesTest : public FolderTest {
 protected:
  void TearDown() override {
    files.CloseWorkFiles();  // Windows removes no folder that holds an open file
    FolderTest::TearDown();
  }

  WorkFiles files{SystemPlatform()};
};

TEST_F(WorkFilesTest, WrittenLinesEndWithCrLfAndCloseAddsTheEndMark) {
  const Text path = Path("作成歴1.TXT");
  files.OpenWorkFile(path, 1, "O");
  files.WriteItem(1, "Z:\\out\\ソフト\r\n");
  EXPECT_EQ(files.OutputColumn(1), 0);
  files.WriteItem(1, "ab");
  EXPECT_EQ(files.OutputColumn(1), 2);
  EXPECT_EQ(ReadFile(path), "Z:\\out\\ソフト\r\nab");  // unbuffered: on disk before the close
  files.CloseWorkFiles();
  EXPECT_EQ(ReadFile(path), "Z:\\out\\ソフト\r\nab\x1a");
  EXPECT_EQ(files.OpenCount(), 0);
}

// A disk that fills up in the middle of a line: the part that reached the
// file is cut off again, the file ends with the last whole item, and the
// next write and the end mark follow it.
TEST_F(WorkFilesTest, AWriteThatStopsPartWayIsCutBackToTheLastWholeLine) {
  for (std::uint32_t keep : {0u, 1u, 7u}) {
    SCOPED_TRACE(keep);
    ShortWritePlatform disk(SystemPlatform(), 2, keep);
    WorkFiles shortFiles(disk);
    const Text path = Path("list" + std::to_string(keep) + ".txt");
    shortFiles.OpenWorkFile(path, 1, "O");
    shortFiles.WriteItem(1, "Z:\\out\\a\r\n");
    EXPECT_EQ(CodeOf([&] { shortFiles.WriteItem(1, "Z:\\out\\b\r\n"); }), 67);  // 112, disk full
    EXPECT_EQ(ReadFile(path), "Z:\\out\\a\r\n");
    EXPECT_EQ(shortFiles.FileSize(1), 10u);
    shortFiles.WriteItem(1, "Z:\\out\\c\r\n");
    shortFiles.CloseWorkFiles();
    EXPECT_EQ(ReadFile(path), "Z:\\out\\a\r\nZ:\\out\\c\r\n\x1a");
  }
}

TEST_F(WorkFilesTest, OpenForWritingRefusesAnExistingFileUntilItIsDeleted) {
  const Text path = Path("a.txt");
  WriteFile(path, "old");
  EXPECT_EQ(CodeOf([&] { files.OpenWorkFile(path, 1, "O"); }), 64);
  EXPECT_EQ(files.OpenCount(), 0);  // a failed open leaves the number free
  files.DeleteWorkFile(path);
  files.OpenWorkFile(path, 1, "O");
  files.CloseWorkFiles({1});
  EXPECT_EQ(ReadFile(path), "\x1a");
}

TEST_F(WorkFilesTest, ReadsThreeLinesThenTheEmptyTextThenFailsWith54) {
  const Text path = Path("list.txt");
  WriteFile(path, "A\r\nB\r\n\x83\x5C\r\n\x1a");
  files.OpenWorkFile(path, 1, "I");
  EXPECT_EQ(files.ReadTextLine(1), "A");
  EXPECT_EQ(files.ReadTextLine(1), "B");
  EXPECT_EQ(files.ReadTextLine(1), "\x83\x5C");
  EXPECT_EQ(files.ReadTextLine(1), "");
  EXPECT_EQ(CodeOf([&] { files.ReadTextLine(1); }), 54);
}

TEST_F(WorkFilesTest, LineReadingRules) {
  struct Case {
    Text bytes;
    std::vector<Text> lines;
    // clang-format off
  } cases[] = {
      {"a\nb\r\n", {"a\nb"}},                       // a lone LF is part of the line
      {"a\rb\r", {"a", "b"}},                       // CR alone ends a line
      {Text("a\0b\r\n", 5), {"ab"}},                // NUL dropped
      {"a\x1a" "b\x1a", {"a\x1a" "b"}},             // 1A ends a line only as the last byte
      {"whole\r\ncut", {"whole"}},                  // bytes the end of the file cuts are no line
      {"a\r\n\x1a" "cut", {"a"}},                   // also after an end mark that is not the last byte
  };
  // clang-format on
  for (const Case& c : cases) {
    const Text path = Path("lines.txt");
    WriteFile(path, c.bytes);
    files.OpenWorkFile(path, 1, "I");
    for (const Text& line : c.lines) EXPECT_EQ(files.ReadTextLine(1), line) << c.bytes;
    EXPECT_EQ(CodeOf([&] { files.ReadTextLine(1); }), 54) << c.bytes;
    files.CloseWorkFiles();
  }
}

// The whole lines of a list, as the line read takes them: a cut last line,
// and the end mark, are none.
TEST_F(WorkFilesTest, WholeLinesAreThoseEndedByACr) {
  const Text path = Path("list.txt");
  for (const auto& [bytes, lines] : std::vector<std::pair<Text, std::uint32_t>>{
           {"", 0}, {"\x1a", 0}, {"a\r\nb\r\n\x1a", 2}, {"a\r\nb\r\nZ:\\cut\\", 2}, {"a\rb\r", 2}}) {
    WriteFile(path, bytes);
    EXPECT_EQ(files.WholeLineCount(path), lines) << bytes;
  }
  EXPECT_EQ(files.WholeLineCount(Path("missing.txt")), std::nullopt);
}

TEST_F(WorkFilesTest, LongerThan32767BytesIs15) {
  const Text path = Path("long.txt");
  WriteFile(path, Text(32767, 'x') + "\r\n" + Text(32768, 'y'));
  files.OpenWorkFile(path, 1, "I");
  EXPECT_EQ(files.ReadTextLine(1).size(), 32767u);
  EXPECT_EQ(CodeOf([&] { files.ReadTextLine(1); }), 15);
}

TEST_F(WorkFilesTest, NumberFields) {
  struct Case {
    Text bytes;
    double value;  // when code is 0
    FailureCode code;
    // clang-format off
  } cases[] = {
      {" 12 \r\n\x1a", 12, 0},
      {" 3 \r\n", 3, 0},
      {"-7\r\n", -7, 0},
      {"  12.5,", 12.5, 0},
      {"1D+016 ", 1e16, 0},
      {"\"42\"", 42, 0},
      {"\x1a", 0, 54},
      {"", 0, 54},
      {"   ", 0, 54},
      {",5", 0, 58},
      {"abc\r\n", 0, 58},
      {"\r\n", 0, 58},
      {"12x", 0, 58},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Text path = Path("count.txt");
    WriteFile(path, c.bytes);
    files.OpenWorkFile(path, 1, "I");
    double value = 0;
    EXPECT_EQ(CodeOf([&] { value = files.ReadNumberField(1); }), c.code) << '"' << c.bytes << '"';
    if (c.code == 0) {
      EXPECT_EQ(value, c.value) << '"' << c.bytes << '"';
    }
    files.CloseWorkFiles();
  }
}

TEST_F(WorkFilesTest, CountLineReadLeavesThePositionAtTheNextLine) {
  const Text path = Path("two.txt");
  WriteFile(path, " 5 \r\nnext\r\n");
  files.OpenWorkFile(path, 1, "I");
  EXPECT_EQ(files.ReadNumberField(1), 5);
  EXPECT_EQ(files.ReadTextLine(1), "next");
}

TEST_F(WorkFilesTest, ArgumentFailures) {
  const Text path = Path("f.txt");
  WriteFile(path, "x");
  files.OpenWorkFile(path, 3, "I");
  struct Case {
    const char* what;
    std::function<void()> call;
    FailureCode code;
    // clang-format off
  } cases[] = {
      {"mode of two letters", [&] { files.OpenWorkFile(path, 1, "IO"); }, 55},
      {"path over 260 bytes", [&] { files.OpenWorkFile(Text(261, 'a'), 1, "I"); }, 55},
      {"number 0", [&] { files.OpenWorkFile(path, 0, "I"); }, 50},
      {"number 256", [&] { files.OpenWorkFile(path, 256, "I"); }, 50},
      {"number open", [&] { files.OpenWorkFile(path, 3, "I"); }, 52},
      {"mode letter", [&] { files.OpenWorkFile(path, 1, "i"); }, 51},
      {"( without )", [&] { files.OpenWorkFile(Path("a(b.txt"), 1, "O"); }, 5},
      {"option not a length", [&] { files.OpenWorkFile(Path("a(x).txt"), 1, "O"); }, 5},
      {"drive of two letters", [&] { files.OpenWorkFile("ZZ:\\a.txt", 1, "O"); }, 5},
      {"wildcard", [&] { files.OpenWorkFile(Path("*.txt"), 1, "I"); }, 55},
      {"missing file", [&] { files.OpenWorkFile(Path("missing.txt"), 1, "I"); }, 63},
      {"missing folder", [&] { files.OpenWorkFile(Path("no\\missing.txt"), 1, "I"); }, 63},
      {"delete an open file", [&] { files.DeleteWorkFile(path); }, 52},
      {"delete a missing file", [&] { files.DeleteWorkFile(Path("missing.txt")); }, 63},
      {"delete a folder", [&] { files.DeleteWorkFile(Root()); }, 75},
      {"delete a device", [&] { files.DeleteWorkFile("COM1:"); }, 55},
      {"read a closed number", [&] { files.ReadTextLine(4); }, 57},
      {"write to a file open for reading", [&] { files.WriteItem(3, "x"); }, 51},
      {"select a closed number", [&] { files.CheckOutputFile(9); }, 57},
      {"select number 300", [&] { files.CheckOutputFile(300); }, 50},
      {"is-file with a wildcard", [&] { files.IsExistingFile(Path("?.txt")); }, 55},
      {"close number 0", [&] { files.CloseWorkFiles({0}); }, 50},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
  EXPECT_EQ(files.OpenCount(), 1);
}

TEST_F(WorkFilesTest, AValidOptionListIsCheckedButTheFileNamedIsOpened) {
  const Text path = Path("data(2).txt");
  files.OpenWorkFile(path, 1, "O");
  files.CloseWorkFiles();
  EXPECT_EQ(ReadFile(path), "\x1a");
}

// The rule is the file name's: brackets in the folders above it are names.
TEST_F(WorkFilesTest, BracketsInTheFoldersAboveTheFileAreNoOptionList) {
  for (const char* folder : {"a(b", "x (old)", "新しいフォルダー (コピー)"}) {
    MakeFolders({folder});
    const Text path = Path(folder) + "\\f.txt";
    files.OpenWorkFile(path, 1, "O");
    files.CloseWorkFiles();
    EXPECT_EQ(ReadFile(path), "\x1a") << folder;
    EXPECT_EQ(CodeOf([&] { files.OpenWorkFile(Path(folder) + "\\f(x).txt", 1, "O"); }), 5) << folder;
  }
}

TEST_F(WorkFilesTest, IsExistingFileIsTrueOnlyForAFile) {
  WriteFile(Path("file.txt"), "");
  EXPECT_EQ(files.IsExistingFile(Path("file.txt")), -1);
  EXPECT_EQ(files.IsExistingFile(Root()), 0);
  EXPECT_EQ(files.IsExistingFile(Path("missing.txt")), 0);
}

TEST_F(WorkFilesTest, DeleteComparesOpenPathsIgnoringCase) {
  const Text path = Path("open.txt");
  files.OpenWorkFile(path, 2, "O");
  Text other = path;
  other[0] = 'z';  // the drive letter in lower case names the same file
  EXPECT_EQ(CodeOf([&] { files.DeleteWorkFile(other); }), 52);
}

// The code of call, with a deadline: an open still waiting after it (on a
// FIFO with no writer) is let go by a writer's open from the host, and the
// test fails.
FailureCode CodeWithinDeadline(const std::function<void()>& call, const std::string& hostEntry) {
  auto code = std::async(std::launch::async, [&] { return CodeOf(call); });
  if (code.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting after 30 s";
    test::RunHostTool({"timeout", "10", "sh", "-c", ": <> \"$1\"", "sh", hostEntry});
  }
  return code.get();
}

// A work file is the program's own regular file: a link (to a file outside,
// or to nothing), a folder or a FIFO under its name is never opened,
// followed or deleted; the step fails as access refused, at once, and
// nothing outside changes or appears.
TEST_F(WorkFilesTest, ALinkAFolderOrAFifoIsNoWorkFile) {
  const std::string host = test::HostPath(Root());
  MakeFolders({"outside", "w"});
  WriteFile(Path("outside\\precious"), "keep");
  const Text work = Path("w\\list.txt");
  const std::string entry = host + "/w/list.txt";
  struct Kind {
    const char* what;
    std::function<bool()> make;
    // clang-format off
  } kinds[] = {
      {"a link to a file outside", [&] { return test::MakeHostLink(entry, host + "/outside/precious"); }},
      {"a link to nothing",        [&] { return test::MakeHostLink(entry, host + "/outside/gone"); }},
      {"a folder",                 [&] { return test::MakeHostFolders(entry); }},
      {"a FIFO",                   [&] { return test::RunHostTool({"mkfifo", entry}); }},
  };
  struct Step {
    const char* what;
    std::function<void()> call;
  } steps[] = {
      {"open O", [&] { files.OpenWorkFile(work, 1, "O"); }},
      {"open I", [&] { files.OpenWorkFile(work, 1, "I"); }},
      {"delete", [&] { files.DeleteWorkFile(work); }},
  };
  // clang-format on
  for (const Kind& kind : kinds) {
    for (const Step& step : steps) {
      ASSERT_TRUE(kind.make()) << kind.what;
      EXPECT_EQ(CodeWithinDeadline(step.call, entry), 75) << step.what << " of " << kind.what;
      files.CloseWorkFiles();
      EXPECT_EQ(ListFiles(Path("outside")), std::vector<Text>{"precious"}) << step.what << " of " << kind.what;
      EXPECT_EQ(ReadFile(Path("outside\\precious")), "keep") << step.what << " of " << kind.what;
      ASSERT_TRUE(test::RemoveHostTree(entry));
    }
  }
}

}  // namespace
}  // namespace karawaku
