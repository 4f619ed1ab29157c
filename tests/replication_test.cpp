// The replication job through the scripted shell: the questions, the walk
// order and its limits, the progress lines and colours, the history bytes
// and the failure lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/doubles/short_write_platform.h"
#include "tests/support/job_fixture.h"

namespace karawaku {
namespace {

const Text kSourceTitle = "複写したいフォルダ群のある場所は？";
const Text kDestinationTitle = "出力先の場所は？";
const Text kParentCaption = "親のフォルダーも複写しますか";
const Text kRenameTitle = "親のフォルダー名を変更しますか";
const std::string kThreeEmptyLines[] = {"", "", ""};

// Names and paths that would put a folder anywhere but where the user
// pointed. The fixtures are made on the host (UTF-8 names, symbolic links),
// each case in its own folder cN: the source src, the destination box\out,
// the history in cN. Every folder under cN is compared before and after.
struct HostEntry {
  const char* path;            // relative to cN, "/" between names, UTF-8
  const char* link = nullptr;  // a symbolic link to this target instead of a folder
};
struct PlaceCase {
  const char* what;
  std::vector<HostEntry> entries;
  const char* typed;                 // the parent name typed (CP932), or nullptr for No
  const char* destination;           // relative to cN
  std::string lastRow;               // the failure line or the completion line; empty: refused
  std::vector<std::string> made;     // host folders added under cN
  std::vector<std::string> history;  // history lines, relative to cN
};

class ReplicationTest : public JobTest {
 protected:
  // Source folder src with the walk's example tree.
  void MakeExampleTree() { MakeFolders({"src\\b\\y", "src\\b\\x\\deep", "src\\A", "src\\C\\z"}); }

  // Script: source, parent answer (and the name typed), destination, then OK
  // on the closing box.
  // Folders relative to the test folder; the parent name typed is the
  // proposal unless typed is given.
  void ScriptReplication(const Text& source, bool parent, const Text& destination, const Text* typed = nullptr) {
    const Text name = typed ? *typed : SplitName(source);
    AnswerReplication(Path(source), Path(destination), parent ? &name : nullptr);
  }
  static Text SplitName(const Text& relative) { return relative.substr(relative.rfind('\\') + 1); }

  // A removal ("000") of the history in the test folder takes all it lists:
  // count folders, none left in out.
  void ExpectRemovalTakesAll(const Text& out, int count) {
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path("anywhere") + "\\000");
    shell.AnswerMessage(kResultOk);
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(Rows().back(), "  " + std::to_string(count) + " 個のフォルダを削除しました");
    EXPECT_EQ(ListFolders(out), std::vector<Text>{});
  }

  // One case of the place table (see there) in its own folder.
  void CheckPlaceCase(const PlaceCase& c, const Text& folder) {
    const std::string host = test::HostPath(Path(folder));
    for (const HostEntry& entry : c.entries) {
      const std::string path = host + "/" + entry.path;
      const bool made =
          entry.link ? test::MakeHostFolders(path.substr(0, path.rfind('/'))) && test::MakeHostLink(path, entry.link)
                     : test::MakeHostFolders(path);
      ASSERT_TRUE(made) << c.what << ": " << entry.path;
    }
    ASSERT_TRUE(test::MakeHostFolders(host + "/box/out"));
    const std::vector<std::string> before = test::HostFolders(host);

    shell = ScriptedShell(fault);
    const Text typed = c.typed ? c.typed : "";
    // The last OK answers the refusal, or the closing box.
    AnswerReplication(Path(folder + "\\src"), Path(folder + "\\" + c.destination), c.typed ? &typed : nullptr);
    if (c.lastRow.empty()) shell.AnswerOpen(kCancelMark);
    EXPECT_EQ(RunJob(Path(folder)), 0) << c.what;

    if (c.lastRow.empty()) {
      EXPECT_EQ(shell.Calls()[3].text, "複写先が同じ階層の中です") << c.what;
      EXPECT_TRUE(Rows().empty()) << c.what;
    } else {
      EXPECT_EQ(DescribedRows().empty() ? std::string() : DescribedRows().back(), c.lastRow) << c.what;
    }
    std::vector<std::string> after = before;
    after.insert(after.end(), c.made.begin(), c.made.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(test::HostFolders(host), after) << c.what;
    if (c.history.empty()) {
      EXPECT_FALSE(IsFile(Path(folder + "\\作成歴1.TXT"))) << c.what;
    } else {
      Text list;
      for (const std::string& line : c.history) list += Path(folder + "\\" + line) + "\r\n";
      EXPECT_EQ(ReadFile(Path(folder + "\\作成歴1.TXT")), list + "\x1a") << c.what;
    }
    EXPECT_TRUE(test::RemoveHostTree(host)) << c.what;
  }

  Text HistoryList() { return ReadFile(Path("作成歴1.TXT")); }
  Text HistoryCount() { return ReadFile(Path("作成歴2.TXT")); }
};

TEST_F(ReplicationTest, TypicalRunWithTheParentFolder) {
  MakeFolders({"data\\work\\b", "data\\work\\A", "out"});
  WriteFile(Path("data\\work\\file.txt"), "not copied");
  ScriptReplication("data\\work", true, "out");
  EXPECT_EQ(RunJob(), 0);

  const Text out = Path("out");
  EXPECT_EQ(ListFolders(out), (std::vector<Text>{"work", "work\\A", "work\\b"}));
  EXPECT_TRUE(ListFiles(out).empty());
  EXPECT_EQ(HistoryList(), out + "\\work\r\n" + out + "\\work\\A\r\n" + out + "\\work\\b\r\n\x1a");
  EXPECT_EQ(HistoryCount(), " 3 \r\n\x1a");
  EXPECT_EQ(Rows(), (std::vector<std::string>{" " + out + "\\work", " " + out + "\\work\\A", " " + out + "\\work\\b",
                                              "", " フォルダは 3 個　複製されました"}));
  for (int row = 0; row < 5; ++row) EXPECT_EQ(RowColour(row), 7) << row;
  EXPECT_EQ(shell.Screen().CursorRow(), 8);  // three empty lines after the completion line

  const auto& calls = shell.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, DialogKind::Open);
  EXPECT_EQ(calls[0].title, kSourceTitle);
  EXPECT_EQ(calls[0].text, "DUMMY");
  EXPECT_EQ(calls[0].extra, "(*.*)");
  EXPECT_EQ(calls[0].option, 1);
  EXPECT_EQ(calls[1].title, kParentCaption);
  EXPECT_EQ(calls[1].text, "親のフォルダー:\\work");
  EXPECT_EQ(calls[1].option, kButtonsYesNo);
  EXPECT_EQ(calls[1].icon, kIconQuestion);
  EXPECT_EQ(calls[2].title, kRenameTitle);
  EXPECT_EQ(calls[2].text, "変更しない→そのまま［ＯＫ］");
  EXPECT_EQ(calls[2].extra, "work");
  EXPECT_EQ(calls[3].kind, DialogKind::Save);
  EXPECT_EQ(calls[3].title, kDestinationTitle);
  EXPECT_EQ(calls[3].text, "DUMMY");
  EXPECT_EQ(calls[4].title, "");
  EXPECT_EQ(calls[4].text, "終了します");
  EXPECT_EQ(calls[4].option, kButtonsOk);
  EXPECT_EQ(calls[4].icon, kIconNone);
}

TEST_F(ReplicationTest, WalkOrderIsByBytesThenDepthFirst) {
  MakeExampleTree();
  MakeFolders({"out"});
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("out");
  const std::vector<Text> order = {"\\A", "\\C", "\\b", "\\C\\z", "\\b\\x", "\\b\\y", "\\b\\x\\deep"};
  Text list;
  std::vector<std::string> rows;
  for (const Text& relative : order) {
    list += out + relative + "\r\n";
    rows.push_back(" " + out + relative);
  }
  EXPECT_EQ(HistoryList(), list + "\x1a");
  EXPECT_EQ(HistoryCount(), " 7 \r\n\x1a");
  rows.insert(rows.end(), {"", " フォルダは 7 個　複製されました"});
  EXPECT_EQ(Rows(), rows);
}

TEST_F(ReplicationTest, WithTheParentFolderItComesFirstAndHoldsTheTree) {
  MakeExampleTree();
  MakeFolders({"out"});
  ScriptReplication("src", true, "out");
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("out");
  EXPECT_EQ(Row(0), " " + out + "\\src");
  EXPECT_EQ(Row(7), " " + out + "\\src\\b\\x\\deep");
  EXPECT_EQ(Row(9), " フォルダは 8 個　複製されました");
  EXPECT_EQ(HistoryCount(), " 8 \r\n\x1a");
}

TEST_F(ReplicationTest, NamesSortByUnsignedBytesWithoutCaseOrWidthFolding) {
  // ア is 83 41, ｱ is B1, ソ is 83 5C; a on a case-blind disk can't sit beside A.
  MakeFolders({"src\\abc", "src\\B", "src\\A2", "src\\a1", "src\\ア", "src\\ｱ", "src\\ソ", "out"});
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("out");
  std::vector<std::string> rows;
  for (const char* name : {"A2", "B", "a1", "abc", "ア", "ソ", "ｱ"}) rows.push_back(" " + out + "\\" + name);
  rows.insert(rows.end(), {"", " フォルダは 7 個　複製されました"});
  EXPECT_EQ(Rows(), rows);
}

TEST_F(ReplicationTest, SourceSplitAndProposedParentName) {
  struct Case {
    Text choice;
    Text sourceRoot;
    Text proposal;
    // clang-format off
  } cases[] = {
      {"Z:\\DUMMY", "Z:", "\\Z_drive"},
      {Path("data") + "\\DUMMY", Path("data"), "\\data"},
      {Path("data\\work") + "\\DUMMY", Path("data\\work"), "\\work"},
      {Path("x\\ソフト") + "\\DUMMY", Path("x\\ソフト"), "\\ソフト"},
      {Path("表") + "\\DUMMY.txt", Path("表"), "\\表"},
  };
  // clang-format on
  for (const Case& c : cases) {
    shell.AnswerOpen(c.choice);
    shell.AnswerMessage(kResultYes);
    shell.AnswerInput(kCancelMark);  // back to the source question
  }
  shell.AnswerOpen(kCancelMark);
  EXPECT_EQ(RunJob(), 0);
  const auto& calls = shell.Calls();
  ASSERT_EQ(calls.size(), 3 * std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(calls[3 * i + 1].text, "親のフォルダー:" + cases[i].proposal) << cases[i].choice;
    EXPECT_EQ(calls[3 * i + 2].extra, cases[i].proposal.substr(1)) << cases[i].choice;
  }
  EXPECT_EQ(Job().SourceRoot, cases[std::size(cases) - 1].sourceRoot);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(ReplicationTest, CancellingTheFirstDialogEndsAtOnceWithNothingWritten) {
  WriteFile(Path("作成歴1.TXT"), "old\r\n\x1a");
  shell.AnswerOpen(kCancelMark);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(shell.Calls().size(), 1u);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(HistoryList(), "old\r\n\x1a");
  EXPECT_EQ(ListFiles(Root()), (std::vector<Text>{"作成歴1.TXT"}));
}

TEST_F(ReplicationTest, CancelsAndTheRefusalGoBackToTheSourceQuestion) {
  MakeFolders({"data\\sub", "data2", "out"});
  const Text data = Path("data");
  shell.AnswerOpen(data + "\\DUMMY");  // rename cancelled
  shell.AnswerMessage(kResultYes);
  shell.AnswerInput(kCancelMark);
  shell.AnswerOpen(data + "\\DUMMY");  // destination cancelled
  shell.AnswerMessage(kResultNo);
  shell.AnswerSave(kCancelMark);
  shell.AnswerOpen(data + "\\DUMMY");  // destination inside the source
  shell.AnswerMessage(kResultNo);
  shell.AnswerSave(data + "\\sub\\DUMMY");
  shell.AnswerMessage(kResultOk);
  shell.AnswerOpen(kCancelMark);
  EXPECT_EQ(RunJob(), 0);
  const auto& calls = shell.Calls();
  ASSERT_EQ(calls.size(), 11u);
  EXPECT_EQ(calls[9].title, "複写できません");
  EXPECT_EQ(calls[9].text, "複写先が同じ階層の中です");
  EXPECT_EQ(calls[9].option, kButtonsOk);
  EXPECT_EQ(calls[9].icon, kIconStop);
  EXPECT_EQ(calls[10].kind, DialogKind::Open);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(ListFolders(Path("out")), std::vector<Text>{});
}

TEST_F(ReplicationTest, HierarchyGuard) {
  struct Case {
    Text source;
    Text destination;  // empty: the test folder, which holds the source
    bool refused;
    // clang-format off
  } cases[] = {
      {"data", "data", true},
      {"data", "data\\sub", true},
      {"data", "data2", false},
      {"data\\sub", "data", false},
      {"data", "", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    MakeFolders({"data\\sub", "data2"});
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path(c.source) + "\\DUMMY");
    shell.AnswerMessage(kResultNo);
    shell.AnswerSave((c.destination.empty() ? Root() : Path(c.destination)) + "\\DUMMY");
    shell.AnswerMessage(kResultOk);  // the refusal, or the closing box of the run
    if (c.refused) shell.AnswerOpen(kCancelMark);
    EXPECT_EQ(RunJob(), 0);
    const auto& calls = shell.Calls();
    ASSERT_EQ(calls.size(), c.refused ? 5u : 4u) << c.source << " -> " << c.destination;
    EXPECT_EQ(calls[3].text, c.refused ? "複写先が同じ階層の中です" : "終了します")
        << c.source << " -> " << c.destination;
  }
}

TEST_F(ReplicationTest, AnotherDriveIsAcceptedForASourceAtADriveRoot) {
  shell.AnswerOpen("Z:\\DUMMY");
  shell.AnswerMessage(kResultNo);
  shell.AnswerSave(Path("out") + "\\DUMMY");  // on drive Z: as well
  shell.AnswerMessage(kResultOk);
  shell.AnswerOpen("Z:\\DUMMY");
  shell.AnswerMessage(kResultNo);
  shell.AnswerSave("Q:\\DUMMY");
  shell.AnswerMessage(kResultOk);  // closing box: accepted, the run found nothing to do there
  fault.FailCall(SystemCall::kFindFirstKindA, 1, kErrorFileNotFound,
                 FaultPlatform::Repeat::kFromThenOn);  // no entries: the root's walk is not this test's
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(shell.Calls()[3].text, "複写先が同じ階層の中です");
  EXPECT_EQ(Row(1), " フォルダは 0 個　複製されました");
}

// UTF-8 bytes, which the CP932 literals of this file cannot spell.
#define YEN "\xC2\xA5"
#define WAVE_DASH "\xE3\x80\x9C"
#define MINUS_SIGN "\xE2\x88\x92"
#define KAKAKU "\xE4\xBE\xA1\xE6\xA0\xBC"   // 価格
#define SO_HYO "\xE3\x82\xBD/\xE8\xA1\xA8"  // ソ/表
#define NOU "\xE8\x83\xBD"                  // 能

const std::string kFailed55At145 = "  145 行でエラー 55 発生";
const std::string kFailed55At64 = "  64 行でエラー 55 発生";
const std::string kRefused;

const PlaceCase kPlaceCases[] = {
    {"a yen sign climbing out of the destination",
     {{"src/0"}, {"src/" YEN ".." YEN ".." YEN "ESC"}},
     nullptr,
     "box\\out",
     kFailed55At145,
     {"box/out/0"},
     {"box\\out\\0"}},
    {"a yen sign alone",
     {{"src/0"}, {"src/" YEN}},
     nullptr,
     "box\\out",
     kFailed55At145,
     {"box/out/0"},
     {"box\\out\\0"}},
    {"a yen sign in a name", {{"src/" KAKAKU YEN "100/x"}}, nullptr, "box\\out", kFailed55At145, {}, {}},
    {"a backslash in a host name",
     {{"src/0"}, {"src/a\\..\\..\\ESC"}},
     nullptr,
     "box\\out",
     kFailed55At145,
     {"box/out/0"},
     {"box\\out\\0"}},
    {"a source folder of three dots", {{"src/.../x"}}, nullptr, "box\\out", kFailed55At145, {}, {}},
    {"characters that come back as others",
     {{"src/" WAVE_DASH "/x"}, {"src/" MINUS_SIGN}, {"src/\xEF\xBD\x9E"}},
     nullptr,
     "box\\out",
     kFailed55At145,
     {},
     {}},
    {"a parent name of three dots", {{"src/0"}}, "...", "box\\out", kFailed55At64, {}, {}},
    {"a parent name climbing out", {{"src/0"}}, "..\\..\\x", "box\\out", kFailed55At64, {}, {}},
    {"a parent name into the source", {{"src/0"}}, "..\\..\\src\\new", "box\\out", kFailed55At64, {}, {}},
    {"a parent name ending inside a character", {{"src/0"}}, "ab\x8A", "box\\out", kFailed55At64, {}, {}},
#ifdef _WIN32  // natively SRC is another folder (links_test.cpp)
    {"the source in other letter case", {{"src/B"}}, nullptr, "SRC\\B", kRefused, {}, {}},
#endif
    {"the source reached through a link", {{"src/B"}, {"lnk", "src"}}, nullptr, "lnk\\B", kRefused, {}, {}},
    {"a link to a folder above",
     {{"src/a"}, {"src/a/loop", ".."}},
     nullptr,
     "box\\out",
     " フォルダは 1 個　複製されました",
     {"box/out/a"},
     {"box\\out\\a"}},
    {"a link to a folder outside",
     {{"outside/o"}, {"src/ext", "../outside"}},
     nullptr,
     "box\\out",
     " フォルダは 0 個　複製されました",
     {},
     {}},
    {"second bytes 5C",
     {{"src/" SO_HYO}, {"src/" NOU}},
     nullptr,
     "box\\out",
     " フォルダは 3 個　複製されました",
     {"box/out/\xE3\x82\xBD", "box/out/" SO_HYO, "box/out/" NOU},
     {"box\\out\\ソ", "box\\out\\能", "box\\out\\ソ\\表"}},
};

TEST_F(ReplicationTest, NamesWindowsCannotHoldExactlyAreRefusedWith55) {
  // Windows drops a trailing dot or space and opens a device name in any
  // folder: each would make, record or enter another folder than named.
  const char* const names[] = {"end ", "end.", "dot.", "nul", "Con.txt", "nul .txt", "LPT1 ", "com9"};
  int number = 0;
  for (const char* name : names) {
    const std::string found = std::string("in the source: '") + name + "'";
    const std::string typed = std::string("typed: '") + name + "'";
    const std::string inside = std::string("src/") + name + "/x";
    // 0 sorts first and is made; the name stops the run before it is made.
    CheckPlaceCase({found.c_str(),
                    {{"src/0"}, {inside.c_str()}},
                    nullptr,
                    "box\\out",
                    kFailed55At145,
                    {"box/out/0"},
                    {"box\\out\\0"}},
                   "n" + std::to_string(++number));
    CheckPlaceCase({typed.c_str(), {{"src/0"}}, name, "box\\out", kFailed55At64, {}, {}},
                   "n" + std::to_string(++number));
  }
}

TEST_F(ReplicationTest, EveryFolderMadeIsWhereTheUserPointed) {
  int number = 0;
  for (const PlaceCase& c : kPlaceCases) CheckPlaceCase(c, "c" + std::to_string(++number));
}

TEST_F(ReplicationTest, ParentNameClearedMakesTheDestinationItselfAndDoublesSeparators) {
  MakeFolders({"src\\A", "out"});
  const Text empty;
  ScriptReplication("src", true, "out", &empty);
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("out");
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{" " + out + "\\", " " + out + "\\\\A", "", " フォルダは 1 個　複製されました"}));
  EXPECT_EQ(RowColour(0), 6);
  EXPECT_EQ(RowColour(1), 7);
  EXPECT_EQ(HistoryList(), out + "\\\\A\r\n\x1a");
}

// Any answer but Yes (No, or Cancel from Esc or a close box that a window
// manager draws) is No: no rename box, the subfolders go straight to out.
TEST_F(ReplicationTest, EveryAnswerButYesToTheParentQuestionIsNo) {
  MakeFolders({"src\\A"});
  for (int answer : {kResultNo, kResultCancel, kResultOk}) {
    const Text out = "out" + std::to_string(answer);
    MakeFolders({out});
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path("src") + "\\DUMMY");
    shell.AnswerMessage(answer);
    shell.AnswerSave(Path(out) + "\\DUMMY");
    shell.AnswerMessage(kResultOk);
    EXPECT_EQ(RunJob(), 0) << answer;
    EXPECT_EQ(ListFolders(Path(out)), (std::vector<Text>{"A"})) << answer;
    EXPECT_EQ(shell.Calls().size(), 4u) << answer;  // open, question, save, closing box
  }
}

TEST_F(ReplicationTest, ParentNameOver64BytesFailsAtStep41AfterYesOnly) {
  const Text longName(65, 'n');
  MakeFolders({"src\\" + longName, "out"});
  shell.AnswerOpen(Path("src\\" + longName) + "\\DUMMY");
  shell.AnswerMessage(kResultYes);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"", "KARAWAKU [41行]:エラー[5]", "任意のキーを押してください"}));
  EXPECT_EQ(shell.KeyWaits(), 1);

  shell = ScriptedShell(fault);
  ScriptReplication("src\\" + longName, false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Row(1), " フォルダは 0 個　複製されました");
}

TEST_F(ReplicationTest, ExistingFoldersAreYellowNotRecordedButWalkedInto) {
  MakeExampleTree();
  MakeFolders({"out\\src\\b", "out\\src\\C\\z"});
  ScriptReplication("src", true, "out");
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("out") + "\\src";
  const std::vector<std::pair<Text, int>> lines = {{"", 6},       {"\\A", 7},    {"\\C", 6},    {"\\b", 6},
                                                   {"\\C\\z", 6}, {"\\b\\x", 7}, {"\\b\\y", 7}, {"\\b\\x\\deep", 7}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Row(static_cast<int>(i)), " " + out + lines[i].first);
    EXPECT_EQ(RowColour(static_cast<int>(i)), lines[i].second) << lines[i].first;
  }
  EXPECT_EQ(Row(9), " フォルダは 4 個　複製されました");
  EXPECT_EQ(HistoryList(), out + "\\A\r\n" + out + "\\b\\x\r\n" + out + "\\b\\y\r\n" + out + "\\b\\x\\deep\r\n\x1a");
  EXPECT_EQ(HistoryCount(), " 4 \r\n\x1a");
}

TEST_F(ReplicationTest, ARunThatCreatesNothingLeavesTheHistoryByteForByte) {
  MakeFolders({"src\\A", "out\\A"});
  WriteFile(Path("作成歴1.TXT"), "Z:\\old\r\n\x1a");
  WriteFile(Path("作成歴2.TXT"), " 1 \r\n\x1a");
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(RowColour(0), 6);
  EXPECT_EQ(Row(2), " フォルダは 0 個　複製されました");
  EXPECT_EQ(HistoryList(), "Z:\\old\r\n\x1a");
  EXPECT_EQ(HistoryCount(), " 1 \r\n\x1a");
}

TEST_F(ReplicationTest, SourceWithoutSubfoldersAndNoParentTouchesNoHistory) {
  MakeFolders({"src", "out"});
  WriteFile(Path("src\\only.txt"), "");
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"", " フォルダは 0 個　複製されました"}));
  EXPECT_FALSE(IsFile(Path("作成歴1.TXT")));
  EXPECT_FALSE(IsFile(Path("作成歴2.TXT")));
}

TEST_F(ReplicationTest, ListFileWithoutCountFileFailsAt182With63) {
  MakeFolders({"src\\A", "out"});
  WriteFile(Path("作成歴1.TXT"), "Z:\\old\r\n\x1a");
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"  182 行でエラー 63 発生"}));
  EXPECT_EQ(shell.Screen().CursorRow(), 4 + static_cast<int>(WordsRows().size()));  // three empty lines follow
  EXPECT_EQ(ListFiles(Root()), std::vector<Text>{});                                // the list file was deleted
  EXPECT_EQ(ListFolders(Path("out")), std::vector<Text>{});  // and the folder it would have named
}

// Recording the folder just made fails (a working folder that refuses
// files, a full disk, no room for the count): that folder goes again before
// the failure line, so the destination holds nothing the history does not
// name.
TEST_F(ReplicationTest, AFailedRecordLeavesNoUnrecordedFolder) {
  struct Case {
    SystemCall call;
    const char* file;  // the history file the call names; nullptr: the nth write
    std::uint32_t error;
    bool oldHistory;
    std::string line;
    std::uint32_t nth = 0;
    // clang-format off
  } cases[] = {
      {SystemCall::kDeleteFileA, "作成歴1.TXT", kErrorAccessDenied, true,  "  181 行でエラー 75 発生"},
      {SystemCall::kDeleteFileA, "作成歴2.TXT", kErrorAccessDenied, true,  "  182 行でエラー 75 発生"},
      {SystemCall::kCreateFileA, "作成歴1.TXT", kErrorAccessDenied, false, "  184 行でエラー 75 発生"},
      {SystemCall::kCreateFileA, "作成歴2.TXT", kErrorAccessDenied, false, "  185 行でエラー 75 発生"},
      {SystemCall::kWriteFile,   nullptr,       kErrorDiskFull,     false, "  185 行でエラー 67 発生", 1},  // the count's room
      {SystemCall::kWriteFile,   nullptr,       kErrorDiskFull,     false, "  187 行でエラー 67 発生", 2},  // the first line
  };
  // clang-format on
  MakeFolders({"src\\A", "src\\B"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Text out = "out" + c.line.substr(2, 3);
    MakeFolders({out});
    RemoveFile(Path("作成歴1.TXT"));
    RemoveFile(Path("作成歴2.TXT"));
    if (c.oldHistory) {
      WriteFile(Path("作成歴1.TXT"), "Z:\\old\r\n\x1a");
      WriteFile(Path("作成歴2.TXT"), " 1 \r\n\x1a");
    }
    fault.ClearFaults();
    if (c.file != nullptr) {
      const std::string file = c.file;
      fault.FailWhere(
          c.call, [file](std::string_view path) { return path.ends_with(file); }, c.error);
    } else {
      fault.FailCall(c.call, c.nth, c.error);
    }
    shell = ScriptedShell(fault);
    ScriptReplication("src", false, out);
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(DescribedRows(), (std::vector<std::string>{c.line}));
    EXPECT_EQ(ListFolders(Path(out)), std::vector<Text>{});
  }
}

// The disk fills up in the middle of the third line: two whole lines, a
// count of two, and a removal that takes exactly those two folders.
TEST_F(ReplicationTest, AFullDiskInALineLeavesWholeLinesAndACountARemovalUndoes) {
  MakeFolders({"src\\A", "src\\B", "src\\C", "src\\D", "out"});
  ShortWritePlatform disk(fault, 4, 5);  // after the count's room and two lines
  through = &disk;
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("out");
  EXPECT_EQ(DescribedRows().back(), "  187 行でエラー 67 発生");
  EXPECT_EQ(HistoryList(), out + "\\A\r\n" + out + "\\B\r\n\x1a");
  EXPECT_EQ(HistoryCount(), " 2 \r\n\x1a");
  EXPECT_EQ(ListFolders(out), (std::vector<Text>{"A", "B"}));

  through = nullptr;
  ExpectRemovalTakesAll(out, 2);
}

// The history as it stands while the closing box is shown: what a run ended
// there (its task killed) leaves on disk.
class ClosingSnapshotShell : public ScriptedShell {
 public:
  ClosingSnapshotShell(Platform& os, std::function<void()> atClosing)
      : ScriptedShell(os), atClosing_(std::move(atClosing)) {}
  int MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) override {
    if (text == kClosingText) atClosing_();
    return ScriptedShell::MessageDialog(window, caption, text, buttons, icon);
  }

 private:
  std::function<void()> atClosing_;
};

// After a failure line the count goes out at once, before the closing box,
// as at a normal end: a run ended at that box leaves a whole history, which
// a removal undoes. Failure lines: a name Windows cannot hold (145, 55), a
// full disk in the third line (187, 67).
TEST_F(ReplicationTest, AtTheClosingBoxOfAFailureTheCountIsWritten) {
  MakeFolders({"src\\A", "src\\B", "src\\C", "src\\D", "out"});
  const Text out = Path("out");
  for (const bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk);
    ShortWritePlatform disk(fault, 4, 5);
    fault.ClearFaults();
    if (!fullDisk)
      fault.FailWhere(
          SystemCall::kCreateDirectoryA, [&](std::string_view path) { return path == out + "\\C"; }, kErrorInvalidName);
    Text list, count;
    ClosingSnapshotShell closing(fault, [&] {
      list = ReadFile(Path("作成歴1.TXT"));
      count = ReadFile(Path("作成歴2.TXT"));
    });
    closing.AnswerOpen(Path("src") + "\\DUMMY");
    closing.AnswerMessage(kResultNo);
    closing.AnswerSave(out + "\\DUMMY");
    closing.AnswerMessage(kResultOk);
    ChangeDirectory(Root());
    Program run(fullDisk ? static_cast<Platform&>(disk) : fault, closing);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(list, out + "\\A\r\n" + out + "\\B\r\n\x1a");
    EXPECT_EQ(count, " 2 \r\n\x1a");

    // Ended there: the removal takes both.
    fault.ClearFaults();
    WriteFile(Path("作成歴1.TXT"), list);
    WriteFile(Path("作成歴2.TXT"), count);
    ExpectRemovalTakesAll(out, 2);
  }
}

// The program ends between a short write and its cut-back (the task
// killed): the list ends in a cut line that names the destination's parent.
// Counted by hand with it, the removal takes no cut line and removes
// nothing; counted by its whole lines, it undoes exactly the folders made.
TEST_F(ReplicationTest, ACutLineLeftByAKillIsNeverTaken) {
  MakeFolders({"src\\A", "src\\B", "src\\C", "out"});
  const Text out = Path("out");
  const Text listFile = Path("作成歴1.TXT");
  // The third line stops after the test folder's "\": a folder's path.
  struct KilledAtCutBack : ShortWritePlatform {
    using ShortWritePlatform::ShortWritePlatform;
    bool SetEndOfFile(SystemHandle file) override {
      if (!left) left = test::ReadBytes(Next(), list);
      return ShortWritePlatform::SetEndOfFile(file);
    }
    Text list;
    std::optional<Text> left;  // the list as the kill leaves it
  } disk(fault, 4, static_cast<std::uint32_t>(Root().size() + 1));
  disk.list = listFile;
  through = &disk;
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  through = nullptr;
  ASSERT_TRUE(disk.left.has_value());
  const Text whole = out + "\\A\r\n" + out + "\\B\r\n";
  ASSERT_EQ(*disk.left, whole + Root() + "\\");
  EXPECT_EQ(WorkFiles(fault).WholeLineCount(listFile), 2u);

  // Counted with the cut line: refused before anything is removed.
  WriteFile(listFile, *disk.left);
  WriteFile(Path("作成歴2.TXT"), " 3 \r\n");
  const std::uint32_t removals = fault.CallCount(SystemCall::kRemoveDirectoryA);
  shell = ScriptedShell(fault);
  shell.AnswerOpen(Path("anywhere") + "\\000");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Rows().at(1), "KARAWAKU [202行]:エラー[54]");
  EXPECT_EQ(ListFolders(out), (std::vector<Text>{"A", "B"}));
  EXPECT_EQ(fault.CallCount(SystemCall::kRemoveDirectoryA), removals);
  // Counted by its whole lines: exactly the folders made.
  WriteFile(Path("作成歴2.TXT"), " 2 \r\n");
  ExpectRemovalTakesAll(out, 2);
  EXPECT_TRUE(IsFolder(Root()));
}

TEST_F(ReplicationTest, CountFileWithoutListFileContinuesYellowThenFailsAt95With57) {
  MakeFolders({"src\\A", "src\\B", "out"});
  WriteFile(Path("作成歴2.TXT"), " 9 \r\n\x1a");
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("out");
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{" " + out + "\\A", " " + out + "\\B", "",
                                                       " フォルダは 2 個　複製されました", "  95 行でエラー 57 発生"}));
  EXPECT_EQ(RowColour(0), 6);
  EXPECT_EQ(RowColour(1), 7);
  EXPECT_EQ(HistoryList(), out + "\\A\r\n" + out + "\\B\r\n\x1a");
  EXPECT_EQ(HistoryCount(), " 9 \r\n\x1a");
}

// The normal end writes the count at step 95 whatever the count, one folder
// included: a disk that refuses it shows the failure line there.
TEST_F(ReplicationTest, TheCountIsWrittenAtTheNormalEndForOneFolderAsForMore) {
  for (const int folders : {1, 2}) {
    SCOPED_TRACE(std::to_string(folders) + " folders");
    const Text source = "src" + std::to_string(folders), out = "out" + std::to_string(folders);
    for (int i = 0; i < folders; ++i) MakeFolders({source + "\\" + std::to_string(i)});
    MakeFolders({out});
    fault.ClearFaults();
    fault.FailCall(SystemCall::kWriteFile, folders + 2, kErrorDiskFull);  // the count's room, the lines, the count
    shell = ScriptedShell(fault);
    ScriptReplication(source, false, out);
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(DescribedRows().back(), "  95 行でエラー 67 発生");
  }
}

TEST_F(ReplicationTest, PathOver260BytesFailsWith5WithoutASystemCall) {
  // The destination's own path plus the parent name passes 260 bytes.
  const Text parent(60, 'p');
  Text deep = "out";
  while (Path(deep).size() + 1 + parent.size() <= 260) deep += "\\d";
  MakeFolders({"src\\A", deep});
  const Text typed = parent;
  ScriptReplication("src", true, deep, &typed);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"  64 行でエラー 5 発生"}));
  EXPECT_EQ(fault.CallCount(SystemCall::kCreateDirectoryA), 0u);

  shell = ScriptedShell(fault);
  Text name(260 - Path(deep).size(), 'q');  // 261 bytes with the separator
  MakeFolders({"src\\" + name});
  ScriptReplication("src", false, deep);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows().back(), "  145 行でエラー 5 発生");  // after \A, before the long one
  EXPECT_EQ(ListFolders(Path(deep)), (std::vector<Text>{"A"}));
}

TEST_F(ReplicationTest, AccessDeniedEndsTheRunAtTheFirstCreation) {
  MakeFolders({"src\\A", "out"});
  fault.FailCall(SystemCall::kCreateDirectoryA, 1, kErrorAccessDenied, FaultPlatform::Repeat::kFromThenOn);
  ScriptReplication("src", true, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"  64 行でエラー 75 発生"}));
  EXPECT_EQ(shell.Calls().back().text, "終了します");

  shell = ScriptedShell(fault);
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"  145 行でエラー 75 発生"}));
}

TEST_F(ReplicationTest, A202ndNameFailsAt112BeforeAnySubfolderIsCreated) {
  std::vector<Text> folders = {"out"};
  for (int i = 0; i < 202; ++i) folders.push_back("src\\" + std::to_string(1000 + i));
  MakeFolders(folders);
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"  112 行でエラー 9 発生"}));
  EXPECT_EQ(ListFolders(Path("out")), std::vector<Text>{});

  RemoveTree(Path("src\\1201"));
  shell = ScriptedShell(fault);
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ListFolders(Path("out")).size(), 201u);
  EXPECT_EQ(HistoryCount(), " 201 \r\n\x1a");
}

TEST_F(ReplicationTest, TheTwentySecondLevelFailsAt142AfterTheTwentyFirstIsCreated) {
  Text chain = "src";
  for (int level = 0; level < 22; ++level) chain += "\\" + std::string(1, static_cast<char>('a' + level));
  MakeFolders({chain, "out"});
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  std::vector<Text> created = ListFolders(Path("out"));
  ASSERT_EQ(created.size(), 21u);
  EXPECT_EQ(created.back().size(), 21u * 2 - 1);  // a\b\...\u
  EXPECT_EQ(Row(21), "  142 行でエラー 9 発生");
  EXPECT_EQ(HistoryCount(), " 21 \r\n\x1a");  // a failure line still leaves the count

  RemoveTree(Path("src\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l\\m\\n\\o\\p\\q\\r\\s\\t\\u\\v"));
  RemoveTree(Path("out"));
  MakeFolders({"out"});
  shell = ScriptedShell(fault);
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Row(22), " フォルダは 21 個　複製されました");
}

TEST_F(ReplicationTest, OneMakeFolderOneHistoryWriteAndOneListingPerFolder) {
  MakeExampleTree();
  MakeFolders({"out"});
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(fault.CallCount(SystemCall::kCreateDirectoryA), 7u);
  EXPECT_EQ(fault.CallCount(SystemCall::kWriteFile), 7u + 3 + 1);   // lines, the count's room and count, two end marks
  EXPECT_EQ(fault.CallCount(SystemCall::kFindFirstKindA), 1u + 7);  // every folder listed, by kind
  EXPECT_EQ(fault.CallCount(SystemCall::kFindFirstFileA), 1u + 2);  // the is-file test, each file before its open
  EXPECT_EQ(fault.CallCount(SystemCall::kFindClose), 1u + 7);       // the is-file test found nothing
}

// A folder whose listing cannot be opened (access denied, gone, an I/O
// error) is told in a red line of its own and counted at the end, and the run
// goes on; "no entries" (2) is an empty folder. The history is as without it.
TEST_F(ReplicationTest, AFolderThatCannotBeListedIsToldAndTheRunGoesOn) {
  MakeFolders({"src\\a\\inner", "src\\b\\c", "out"});
  const Text out = Path("out");
  const Text secret = Path("src\\a");
  std::vector<WalkNotice> notices;
  walk = WalkSetting{};
  walk->notify = [&](const WalkNotice& notice) { notices.push_back(notice); };
  struct Case {
    std::uint32_t error;
    bool told;
  };
  constexpr std::uint32_t kErrorIoDevice = 1117;
  for (const Case c : {Case{kErrorAccessDenied, true}, Case{kErrorPathNotFound, true}, Case{kErrorIoDevice, true},
                       Case{kErrorFileNotFound, false}}) {
    notices.clear();
    fault.ClearFaults();
    fault.FailWhere(
        SystemCall::kFindFirstKindA, [&](std::string_view pattern) { return pattern == secret + "\\*.*"; }, c.error);
    shell = ScriptedShell(fault);
    ScriptReplication("src", false, "out");
    EXPECT_EQ(RunJob(), 0);
    std::vector<std::string> rows = {" " + out + "\\a", " " + out + "\\b"};
    if (c.told) rows.push_back(" 読めないﾌｫﾙﾀﾞ : " + secret);
    rows.insert(rows.end(), {" " + out + "\\b\\c", "", " フォルダは 3 個　複製されました"});
    if (c.told) rows.push_back(" 読めないﾌｫﾙﾀﾞが 1 個　ありました");
    EXPECT_EQ(Rows(), rows) << c.error;
    if (c.told) {
      EXPECT_EQ(RowColour(2), kColourRed);
      EXPECT_EQ(RowColour(3), kColourWhite);
      EXPECT_EQ(RowColour(6), kColourRed);
    }
    EXPECT_EQ(HistoryList(), out + "\\a\r\n" + out + "\\b\r\n" + out + "\\b\\c\r\n\x1a") << c.error;
    EXPECT_EQ(HistoryCount(), " 3 \r\n\x1a");
    EXPECT_EQ(Job().UnreadFolderCount, c.told ? 1 : 0);
    ASSERT_EQ(notices.size(), c.told ? 1u : 0u) << c.error;
    if (c.told) {
      EXPECT_EQ(notices[0].kind, WalkNotice::Kind::kUnread);
      EXPECT_EQ(notices[0].folder, secret);
      EXPECT_EQ(notices[0].systemError, c.error);
    }
    RemoveTree(out);
    MakeFolders({"out"});
  }

  // The source itself: nothing made, the history left alone.
  RemoveTree(out);
  MakeFolders({"out"});
  fault.ClearFaults();
  fault.FailWhere(
      SystemCall::kFindFirstKindA, [&](std::string_view pattern) { return pattern == Path("src") + "\\*.*"; },
      kErrorAccessDenied);
  shell = ScriptedShell(fault);
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{" 読めないﾌｫﾙﾀﾞ : " + Path("src"), "", " フォルダは 0 個　複製されました",
                                              " 読めないﾌｫﾙﾀﾞが 1 個　ありました"}));
  EXPECT_EQ(HistoryCount(), " 3 \r\n\x1a");
  EXPECT_TRUE(ListFolders(out).empty());
}

// A listing that breaks off part-way (the next-entry call fails with 31, an
// I/O error) is a folder not read, as one whose listing cannot be opened: the
// subfolders read before the break are made, the folder is told in red and
// counted. Each next-entry call of the source's listing is failed in turn,
// the last being the one that would have said "no more entries".
TEST_F(ReplicationTest, AListingThatBreaksOffPartWayIsAFolderNotRead) {
  MakeFolders({"src\\a", "src\\b", "src\\c", "out"});
  const Text out = Path("out");
  const Text src = Path("src");
  // The entries in the order the system lists them.
  std::vector<Text> listed;
  FindData found;
  SystemHandle search = system().FindFirstKindA((src + "\\*.*").c_str(), &found);
  ASSERT_NE(search, kInvalidHandle);
  do listed.push_back(found.name);
  while (system().FindNextKindA(search, &found));
  system().FindClose(search);
  std::vector<WalkNotice> notices;
  walk = WalkSetting{};
  walk->notify = [&](const WalkNotice& notice) { notices.push_back(notice); };
  constexpr std::uint32_t kErrorGenFailure = 31;
  for (std::uint32_t nth = 1; nth <= listed.size(); ++nth) {
    SCOPED_TRACE(nth);
    notices.clear();
    fault.ClearFaults();
    fault.FailCall(SystemCall::kFindNextKindA, nth, kErrorGenFailure);
    shell = ScriptedShell(fault);
    ScriptReplication("src", false, "out");
    EXPECT_EQ(RunJob(), 0);
    std::vector<Text> read(listed.begin(), listed.begin() + nth);
    std::erase_if(read, [](const Text& name) { return name == "." || name == ".."; });
    std::sort(read.begin(), read.end());
    std::vector<std::string> rows = {" 読めないﾌｫﾙﾀﾞ : " + src};
    Text history;
    for (const Text& name : read) {
      rows.push_back(" " + out + "\\" + name);
      history += out + "\\" + name + "\r\n";
    }
    rows.insert(rows.end(), {"", " フォルダは " + std::to_string(read.size()) + " 個　複製されました",
                             " 読めないﾌｫﾙﾀﾞが 1 個　ありました"});
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(RowColour(0), kColourRed);
    EXPECT_EQ(RowColour(static_cast<int>(rows.size()) - 1), kColourRed);
    EXPECT_EQ(ListFolders(out).size(), read.size());
    if (!read.empty()) {
      EXPECT_EQ(HistoryList(), history + "\x1a");
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, WalkNotice::Kind::kUnread);
    EXPECT_EQ(notices[0].folder, src);
    EXPECT_EQ(notices[0].systemError, kErrorGenFailure);
    RemoveTree(out);
    MakeFolders({"out"});
  }
}

// "x." and "x " name "x" on Windows: a source, a destination or a working
// folder whose path holds such a folder name is refused before anything is
// made, with 55 at the step that takes it.
TEST_F(ReplicationTest, APathWithAFolderEndingInADotOrASpaceIsRefused) {
  const std::string host = test::HostPath(Root());
  for (const char* folder : {"x/a", "x./a", "out", "out.", "o /a", "w."}) {
    ASSERT_TRUE(test::MakeHostFolders(host + "/" + folder)) << folder;
  }
  const std::vector<std::string> before = test::HostFolders(host);
  auto refusedAt = [](int step) {
    return std::vector<std::string>{"", "KARAWAKU [" + std::to_string(step) + "行]:エラー[55]",
                                    "任意のキーを押してください"};
  };
  for (const char* source : {"x.", "o "}) {
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path(source) + "\\DUMMY");
    EXPECT_EQ(RunJob(), 0);
    EXPECT_EQ(DescribedRows(), refusedAt(19)) << source;
  }
  shell = ScriptedShell(fault);
  shell.AnswerOpen(Path("x") + "\\DUMMY");
  shell.AnswerMessage(kResultNo);
  shell.AnswerSave(Path("out.") + "\\DUMMY");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(), refusedAt(51));
#ifndef _WIN32  // Win32's SetCurrentDirectoryA itself drops the dot: the test cannot start in "w."
  shell = ScriptedShell(fault);
  EXPECT_EQ(RunJob(Path("w.")), 0);
  EXPECT_EQ(DescribedRows(), refusedAt(5));
#endif
  EXPECT_EQ(test::HostFolders(host), before);
  EXPECT_FALSE(IsFile(Path("作成歴1.TXT")));
  for (const char* folder : {"x.", "out.", "o ", "w."}) EXPECT_TRUE(test::RemoveHostTree(host + "/" + folder));
}

// A front end's setting: any number of subfolders and any depth, and a
// folder whose name Windows cannot hold passed over with a notice, not made
// and not entered, where the Windows program stops at 112, 142 or 145.
TEST_F(ReplicationTest, AFrontEndsSettingLiftsTheLimitsAndPassesOverForeignNames) {
  std::vector<Text> folders = {"out", "src\\ok"};
  for (int i = 0; i < 202; ++i) folders.push_back("src\\w\\" + std::to_string(1000 + i));
  Text chain = "src\\d";
  for (int level = 1; level < 22; ++level) chain += "\\" + std::string(1, static_cast<char>('a' + level));
  folders.push_back(chain);
  MakeFolders(folders);
  const std::string host = test::HostPath(Path("src"));
  struct Foreign {
    const char* name;  // UTF-8 on the host
    NameFault fault;
  };
  const Foreign foreign[] = {{"a:b", NameFault::kCharacter},     {"caf\xC3\xA9", NameFault::kCharacter},
                             {"bad\xFF", NameFault::kCharacter}, {"nul", NameFault::kDevice},
                             {"end.", NameFault::kEnd},          {"...", NameFault::kDots}};
  for (const Foreign& f : foreign) ASSERT_TRUE(test::MakeHostFolders(host + "/" + f.name + "/inside")) << f.name;

  std::vector<WalkNotice> notices;
  walk = WalkSetting{0, 0, kMaxPath, true, [&](const WalkNotice& notice) { notices.push_back(notice); }};
  ScriptReplication("src", false, "out");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Rows().back(), " フォルダは 226 個　複製されました");  // d, ok, w, 202 in w, 21 below d
  EXPECT_EQ(ListFolders(Path("out")).size(), 226u);
  EXPECT_EQ(Job().PassedOverCount, 6);
  std::multiset<NameFault> faults;
  for (const WalkNotice& notice : notices) {
    EXPECT_EQ(notice.kind, WalkNotice::Kind::kPassedOver);
    EXPECT_EQ(notice.folder.rfind(Path("src") + "\\", 0), 0u) << notice.folder;
    faults.insert(notice.fault);
  }
  std::multiset<NameFault> expected;
  for (const Foreign& f : foreign) expected.insert(f.fault);
  EXPECT_EQ(faults, expected);
  EXPECT_EQ(fault.CallCount(SystemCall::kFindFirstKindA), 1u + 226);  // no passed-over folder listed
  for (const Foreign& f : foreign) EXPECT_TRUE(test::RemoveHostTree(host + "/" + f.name)) << f.name;
}

}  // namespace
}  // namespace karawaku
