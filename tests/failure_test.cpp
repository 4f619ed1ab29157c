// The failure mechanism: the system-error table, handlers that continue or
// leave, failures inside handlers, and the failure report on the panel.
#include "services/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "job/core/failure_trap.h"
#include "tests/doubles/scripted_shell.h"
#include "tests/support/folder_test.h"
#include "tests/support/job_fixture.h"
#include "tests/support/test_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace karawaku {
namespace {

// The system-error table as the program's description gives it, by the
// names Windows gives the errors; every other error is 27.
struct DescribedRow {
  const char* name;
  std::uint32_t number;
  FailureCode code;
};
// clang-format off
constexpr DescribedRow kDescribedTable[] = {
    {"ERROR_INVALID_FUNCTION", 1, 5},        {"ERROR_FILE_NOT_FOUND", 2, 63},
    {"ERROR_PATH_NOT_FOUND", 3, 63},         {"ERROR_TOO_MANY_OPEN_FILES", 4, 66},
    {"ERROR_ACCESS_DENIED", 5, 75},          {"ERROR_NOT_ENOUGH_MEMORY", 8, 7},
    {"ERROR_BAD_FORMAT", 11, 71},            {"ERROR_INVALID_ACCESS", 12, 75},
    {"ERROR_OUTOFMEMORY", 14, 7},            {"ERROR_INVALID_DRIVE", 15, 72},
    {"ERROR_CURRENT_DIRECTORY", 16, 72},     {"ERROR_NOT_SAME_DEVICE", 17, 72},
    {"ERROR_NO_MORE_FILES", 18, 67},         {"ERROR_WRITE_PROTECT", 19, 73},
    {"ERROR_BAD_UNIT", 20, 60},              {"ERROR_NOT_READY", 21, 72},
    {"ERROR_NOT_DOS_DISK", 26, 71},          {"ERROR_SECTOR_NOT_FOUND", 27, 71},
    {"ERROR_OUT_OF_PAPER", 28, 60},          {"ERROR_WRITE_FAULT", 29, 67},
    {"ERROR_READ_FAULT", 30, 54},            {"ERROR_SHARING_VIOLATION", 32, 75},
    {"ERROR_LOCK_VIOLATION", 33, 75},        {"ERROR_WRONG_DISK", 34, 60},
    {"ERROR_HANDLE_DISK_FULL", 39, 67},      {"ERROR_NOT_SUPPORTED", 50, 28},
    {"ERROR_NETWORK_ACCESS_DENIED", 65, 55}, {"ERROR_FILE_EXISTS", 80, 64},
    {"ERROR_INVALID_PARAMETER", 87, 5},      {"ERROR_DRIVE_LOCKED", 108, 59},
    {"ERROR_OPEN_FAILED", 110, 63},          {"ERROR_BUFFER_OVERFLOW", 111, 61},
    {"ERROR_DISK_FULL", 112, 67},            {"ERROR_NO_MORE_SEARCH_HANDLES", 113, 66},
    {"ERROR_INVALID_NAME", 123, 55},         {"ERROR_ALREADY_EXISTS", 183, 64},
    {"ERROR_DIRECTORY", 267, 55},            {"ERROR_NO_ASSOCIATION", 1155, 55},
};
// clang-format on

TEST(SystemErrorMapTest, GivesTheDescribedCodeForEveryNamedErrorAnd27ForEveryOther) {
  std::set<std::uint32_t> described;
  for (const DescribedRow& row : kDescribedTable) {
    described.insert(row.number);
    EXPECT_EQ(SystemErrorMap(row.number), row.code) << row.name;
    ASSERT_NE(SystemErrorName(row.number), nullptr) << row.name << " has no row in the error list";
    EXPECT_STREQ(SystemErrorName(row.number), row.name) << row.number;
  }
  // Among them the consequences the runs rely on: a folder not empty (145)
  // and a name too long (206) are not in the table.
  for (std::uint32_t error = 0; error < 70000; ++error) {
    if (!described.count(error)) {
      EXPECT_EQ(SystemErrorMap(error), kFailSystem) << "system error " << error;
    }
  }
}

// Each row of the list is the error Windows names so: the numbers are
// checked against the system's own headers where they are at hand.
TEST(SystemErrorMapTest, EveryRowOfTheListHasItsWindowsNumberAndWords) {
  std::set<std::uint32_t> numbers;
#ifdef _WIN32
#define KARAWAKU_CHECK_ROW(number, NAME, Name, code, words) \
  EXPECT_EQ(number, static_cast<std::uint32_t>(ERROR_##NAME)) << "ERROR_" #NAME;
  KARAWAKU_SYSTEM_ERRORS(KARAWAKU_CHECK_ROW)
#undef KARAWAKU_CHECK_ROW
#endif
#define KARAWAKU_COLLECT_ROW(number, NAME, Name, code, words) \
  EXPECT_TRUE(numbers.insert(number).second) << "two rows for " << (number);
  KARAWAKU_SYSTEM_ERRORS(KARAWAKU_COLLECT_ROW)
#undef KARAWAKU_COLLECT_ROW
  for (const std::uint32_t number : numbers) {
    ASSERT_NE(SystemErrorWords(number), nullptr) << number;
    EXPECT_NE(std::string(SystemErrorWords(number)), "") << number;
  }
  // Each code the map gives has a name and words of its own.
  for (const std::uint32_t number : numbers) {
    EXPECT_NE(FailureCodeWords(SystemErrorMap(number)), nullptr) << "code of " << number;
  }
  EXPECT_EQ(SystemErrorWords(99999), nullptr);
}

// A trap over the scripted shell, with a transcript of what the steps did.
class TrapTest : public ::testing::Test {
 protected:
  TrapTest() : shell(SystemPlatform()), trap(shell) {}

  // Runs body and turns the ProgramEnd it throws into the exit code. If body returns normally, the
  // test is marked failed and -1 comes back, so a comparison with 0 fails as well.
  int Ended(auto&& body) {
    try {
      body();
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  // Declared before trap because members are built in this order and trap's constructor is handed
  // shell.
  ScriptedShell shell;
  FailureTrap trap;
  std::vector<std::string> done;
};

// The failure leaves step 2's body at once, so "never" is not recorded. The handler sees code 64
// at step 2, and after it continues, step 3 reads code 0 again.
TEST_F(TrapTest, HandlerThatContinuesResumesAfterTheFailedStep) {
  trap.InstallFailureHandler([&] {
    done.push_back("handler " + std::to_string(trap.CurrentFailureCode()) + " at " +
                   std::to_string(trap.FailureStepNumber()));
    trap.ContinueWithNextStep();
  });
  trap.Step(1, [&] { done.push_back("1"); });
  trap.Step(2, [&] {
    RaiseFailure(64);
    done.push_back("never");
  });
  trap.Step(3, [&] { done.push_back("3 code " + std::to_string(trap.CurrentFailureCode())); });
  EXPECT_EQ(done, (std::vector<std::string>{"1", "handler 64 at 2", "3 code 0"}));
}

// The innermost step is the one given up: step 20 fails, its call returns inside routine, 21 runs,
// and then the rest of step 10 follows. Resuming after the outer step instead would lose "21" and
// "back in 10".
TEST_F(TrapTest, ContinuingInsideALocalRoutineGoesOnInsideIt) {
  trap.InstallFailureHandler([&] { trap.ContinueWithNextStep(); });
  auto routine = [&] {
    trap.Step(20, [&] { RaiseSystemFailure(5); });
    trap.Step(21, [&] { done.push_back("21"); });
  };
  trap.Step(10, [&] {
    routine();
    done.push_back("back in 10");
  });
  trap.Step(11, [&] { done.push_back("11"); });
  EXPECT_EQ(done, (std::vector<std::string>{"21", "back in 10", "11"}));
}

TEST_F(TrapTest, FailureWithoutHandlerShowsTheReportWaitsForAKeyAndEnds) {
  // The line end puts the cursor on row 1. The report's own CR LF leaves that row blank, so the
  // report lands on row 2, the prompt on row 3 and the cursor on row 4.
  shell.PutPanelText("line\r\n");
  EXPECT_EQ(Ended([&] { trap.Step(41, [] { RaiseFailure(5); }); }), 0);
  const TextScreen& screen = shell.Screen();
  EXPECT_EQ(screen.RowText(0).substr(0, 4), "line");
  EXPECT_EQ(screen.RowText(1).find_first_not_of(' '), std::string_view::npos);  // the report begins with CR LF
  const std::string report = "KARAWAKU [41行]:エラー[5]";
  EXPECT_EQ(screen.RowText(2).substr(0, report.size()), report);
  const std::string prompt = "任意のキーを押してください";
  EXPECT_EQ(screen.RowText(3).substr(0, prompt.size()), prompt);
  EXPECT_EQ(shell.KeyWaits(), 1);
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 0);
}

// While 63 is being handled, 57 does not enter the handler again: it ends the program, and the
// report names the inner step, 231, not 210.
TEST_F(TrapTest, FailureInsideAHandlerIsReportedEvenThoughAHandlerIsInstalled) {
  trap.InstallFailureHandler([&] {
    trap.Step(231, [] { RaiseFailure(57); });
    done.push_back("handler went on");
  });
  EXPECT_EQ(Ended([&] { trap.Step(210, [] { RaiseFailure(63); }); }), 0);
  EXPECT_TRUE(done.empty());
  const std::string report = "KARAWAKU [231行]:エラー[57]";
  EXPECT_EQ(shell.Screen().RowText(1).substr(0, report.size()), report);
}

// Step 226 succeeding does not end the handling of 75. Only continuing would, so the failure in
// step 227 goes straight to the report.
TEST_F(TrapTest, FailureAfterAHandlerLeftWithoutContinuingIsReported) {
  trap.InstallFailureHandler([&] {
    // Goes on to another part of the job; that part fails in turn.
    trap.Step(226, [] {});
    trap.Step(227, [] { RaiseFailure(1000); });
    done.push_back("not reached");
  });
  EXPECT_EQ(Ended([&] { trap.Step(145, [] { RaiseFailure(75); }); }), 0);
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(shell.KeyWaits(), 1);
}

// The job's words for the failure are the report's message text: a line of
// their own below the report line, or a line feed and the words in the box.
TEST_F(TrapTest, TheReportCarriesTheWordsItIsGiven) {
  trap.SetReportWords([&] { return Text("words of " + std::to_string(trap.CurrentFailureCode())); });
  EXPECT_EQ(Ended([&] { trap.Step(195, [] { RaiseFailure(54); }); }), 0);
  const std::vector<std::string> rows = {"KARAWAKU [195行]:エラー[54]", "words of 54", "任意のキーを押してください"};
  for (std::size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(shell.Screen().RowText(static_cast<int>(row) + 1).substr(0, rows[row].size()), rows[row]);
  }

  shell.CloseWindowAtYield(shell.YieldCount() + 2);
  trap.Step(5, [] {});
  EXPECT_EQ(Ended([&] { trap.Step(6, [] { RaiseFailure(27); }); }), 0);
  ASSERT_EQ(shell.FailureBoxes().size(), 1u);
  EXPECT_EQ(shell.FailureBoxes()[0], "\r\nKARAWAKU [6行]:エラー[27]\nwords of 27");
}

// With no failure to continue from, the call itself fails, and the report charges it to the step
// that made it.
TEST_F(TrapTest, ContinueWithoutAFailureIsCode20) {
  EXPECT_EQ(Ended([&] { trap.Step(7, [&] { trap.ContinueWithNextStep(); }); }), 0);
  const std::string report = "KARAWAKU [7行]:エラー[20]";
  EXPECT_EQ(shell.Screen().RowText(1).substr(0, report.size()), report);
}

TEST_F(TrapTest, WithoutAWindowTheReportGoesToABox) {
  shell.CloseWindowAtYield(2);  // closed after the first message processing
  trap.Step(5, [] {});
  EXPECT_EQ(Ended([&] { trap.Step(6, [] { RaiseFailure(27); }); }), 0);
  // ASSERT, not EXPECT: it leaves the test here if there is no box, before the next line indexes
  // the list.
  ASSERT_EQ(shell.FailureBoxes().size(), 1u);
  // The box holds the report line without the key prompt, and no key is waited for.
  EXPECT_EQ(shell.FailureBoxes()[0], "\r\nKARAWAKU [6行]:エラー[27]");
  EXPECT_EQ(shell.KeyWaits(), 0);
}

// The words of each stop: what the job reads a failure as, the folder or
// file it names, and its line in the panel right after the numbered line,
// in the same colour. Each case runs in a folder of its own, which is also
// the working folder.
class StopWordsTest : public JobTest {
 protected:
  struct Case {
    const char* what;
    // Makes the disk, the faults and the answers below folder; returns the
    // path the words must name (empty: none).
    std::function<Text(const Text& folder)> prepare;
    Stop stop;
  };

  void Check(const Case& c, const Text& folder) {
    MakeFolders({folder});
    shell = ScriptedShell(fault);
    fault.ClearFaults();
    const Text subject = c.prepare(folder);
    EXPECT_EQ(RunJob(Path(folder)), 0) << c.what;
    fault.ClearFaults();
    EXPECT_EQ(Job().Stopped.stop, c.stop) << c.what;
    EXPECT_EQ(Job().Stopped.subject, subject) << c.what;
    const std::vector<std::string> rows = Rows();
    const std::vector<std::string> words = WordsRows();
    ASSERT_FALSE(words.empty()) << c.what << ": no words line in the panel";
    const auto at = std::search(rows.begin(), rows.end(), words.begin(), words.end()) - rows.begin();
    ASSERT_GT(at, 0) << c.what;
    const std::string& numbered = rows[static_cast<std::size_t>(at - 1)];
    EXPECT_TRUE(numbered.find("行でエラー") != std::string::npos || numbered.starts_with("KARAWAKU ["))
        << c.what << ": the row above the words: " << numbered;
    EXPECT_EQ(RowColour(static_cast<int>(at)), RowColour(static_cast<int>(at - 1))) << c.what;
    EXPECT_NE(FactsOf(c.stop).advice, nullptr) << c.what << ": karawaku has nothing to say";
    EXPECT_TRUE(test::RemoveHostTree(test::HostPath(Path(folder)))) << c.what;  // "x." and links included
  }

  // The answers of a removal in the working folder.
  void AnswerRemoval(const Text& folder) { shell.AnswerOpen(Path(folder) + "\\0001.txt"); }
  void WriteHistory(const Text& folder, const Text& list, const Text& count) {
    WriteFile(Path(folder + "\\作成歴1.TXT"), list + "\x1a");
    WriteFile(Path(folder + "\\作成歴2.TXT"), count);
  }
  auto EndsWith(const Text& end) {
    return [end](std::string_view path) { return path.ends_with(end); };
  }
  // A replication of src into out whose creation of out\A fails with error;
  // out\A is what the words name.
  Text CreationFails(const Text& folder, std::uint32_t error) {
    MakeFolders({folder + "\\src\\A", folder + "\\out"});
    fault.FailWhere(SystemCall::kCreateDirectoryA, EndsWith("out\\A"), error);
    AnswerReplication(Path(folder + "\\src"), Path(folder + "\\out"));
    return Path(folder + "\\out\\A");
  }
};

TEST_F(StopWordsTest, EachStopIsReadAsItsRowAndNamesWhatStoppedIt) {
  const Case cases[] = {
      {"a file where a folder goes",
       [this](const Text& f) {
         MakeFolders({f + "\\src\\A", f + "\\out"});
         WriteFile(Path(f + "\\out\\A"), "x");
         AnswerReplication(Path(f + "\\src"), Path(f + "\\out"));
         return Path(f + "\\out\\A");
       },
       Stop::kFileInTheWay},
      {"a link where a folder goes",
       [this](const Text& f) {
         MakeFolders({f + "\\src\\A", f + "\\out", f + "\\elsewhere"});
         const std::string host = test::HostPath(Path(f));
         EXPECT_TRUE(test::MakeHostLink(host + "/out/A", host + "/elsewhere"));
         AnswerReplication(Path(f + "\\src"), Path(f + "\\out"));
         return Path(f + "\\out\\A");
       },
       Stop::kLinkInTheWay},
      {"a folder on the way that is not there",
       [this](const Text& f) {
         MakeFolders({f + "\\src\\A\\B", f + "\\out"});
         fault.FailWhere(SystemCall::kCreateDirectoryA, EndsWith("out\\A"), kErrorPathNotFound,
                         FaultPlatform::Repeat::kOnce);
         AnswerReplication(Path(f + "\\src"), Path(f + "\\out"));
         return Path(f + "\\out\\A");
       },
       Stop::kFolderMissing},
      {"a name Windows cannot hold",
       [this](const Text& f) {
         MakeFolders({f + "\\src\\A", f + "\\out"});
         const Text typed = "Con.txt";
         AnswerReplication(Path(f + "\\src"), Path(f + "\\out"), &typed);
         return Path(f + "\\out\\Con.txt");
       },
       Stop::kForeignName},
      {"a folder name ending in a dot",
       [this](const Text& f) {
         EXPECT_TRUE(test::MakeHostFolders(test::HostPath(Path(f)) + "/x./a"));
         shell.AnswerOpen(Path(f + "\\x.") + "\\DUMMY");
         return Path(f + "\\x.");
       },
       Stop::kNameDropsEnd},
      {"a history without a count",
       [this](const Text& f) {
         MakeFolders({f + "\\a"});
         WriteHistory(f, Path(f + "\\a") + "\r\n", "\x1a");
         AnswerRemoval(f);
         return Path(f + "\\作成歴2.TXT");
       },
       Stop::kNoCount},
      {"a count below 1",
       [this](const Text& f) {
         WriteHistory(f, "", " 0 \r\n\x1a");
         AnswerRemoval(f);
         return Path(f + "\\作成歴2.TXT");
       },
       Stop::kCountBelowOne},
      {"fewer lines than the count",
       [this](const Text& f) {
         WriteHistory(f, Path(f + "\\a") + "\r\n", " 3 \r\n\x1a");
         AnswerRemoval(f);
         return Path(f + "\\作成歴1.TXT");
       },
       Stop::kFewerLines},
      {"a path too long",
       [this](const Text& f) {
         Text deep = f + "\\out";
         while (Path(deep).size() + 1 + 60 <= 260) deep += "\\d";
         MakeFolders({f + "\\src\\A", deep});
         const Text typed(60, 'p');
         AnswerReplication(Path(f + "\\src"), Path(deep), &typed);
         return Path(deep) + "\\" + typed;
       },
       Stop::kPathTooLong},
      {"a parent folder name over 64 bytes",
       [this](const Text& f) {
         const Text name(65, 'n');
         MakeFolders({f + "\\src\\" + name});
         shell.AnswerOpen(Path(f + "\\src\\" + name) + "\\DUMMY");
         shell.AnswerMessage(kResultYes);
         return Path(f + "\\src\\" + name);
       },
       Stop::kParentNameTooLong},
      {"more subfolders than the walk holds",
       [this](const Text& f) {
         std::vector<Text> folders = {f + "\\out"};
         for (int i = 0; i < 202; ++i) folders.push_back(f + "\\src\\" + std::to_string(1000 + i));
         MakeFolders(folders);
         AnswerReplication(Path(f + "\\src"), Path(f + "\\out"));
         return Path(f + "\\src");
       },
       Stop::kTooManyFolders},
      {"a full disk", [this](const Text& f) { return CreationFails(f, kErrorDiskFull); }, Stop::kDiskFull},
      {"access denied", [this](const Text& f) { return CreationFails(f, kErrorAccessDenied); }, Stop::kNotAllowed},
      {"another program using the history",
       [this](const Text& f) {
         MakeFolders({f + "\\src\\A", f + "\\out"});
         WriteHistory(f, "x\r\n", " 1 \r\n\x1a");
         fault.FailWhere(SystemCall::kDeleteFileA, EndsWith("作成歴1.TXT"), kErrorSharingViolation);
         AnswerReplication(Path(f + "\\src"), Path(f + "\\out"));
         return Path(f + "\\作成歴1.TXT");
       },
       Stop::kHistoryInUse},
  };
  int number = 0;
  for (const Case& c : cases) Check(c, "c" + std::to_string(++number));
}

// The line itself: the words of the row, " : " and the full path, as the
// panel shows it after the failure line.
TEST_F(StopWordsTest, TheLineIsTheWordsThenThePath) {
  MakeFolders({"src\\A", "out"});
  WriteFile(Path("out\\A"), "x");
  AnswerReplication(Path("src"), Path("out"));
  EXPECT_EQ(RunJob(), 0);
  const Text words = " ﾌｫﾙﾀﾞを作る所にﾌｧｲﾙがあります。ﾌｧｲﾙを移すか名前を変えてから、やり直して下さい : ";
  const Text path = Path("out\\A");
  std::vector<std::string> rows = PanelRows({words, words.size() + path.size() > 120 ? "\r\n" : "", path, "\r\n"});
  if (rows.back().empty()) rows.pop_back();  // a line that fills its row; the empty rows after it are not kept
  EXPECT_EQ(WordsRows(), rows);
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{"  145 行でエラー 55 発生"}));
}

// A removal that finds no count says how many whole lines the list holds
// (a line cut short is none) and the count that undoes them.
TEST_F(StopWordsTest, ACountMissingSaysHowManyFoldersTheListNamesAndHowToUndoThem) {
  WriteFile(Path("作成歴1.TXT"), Path("a") + "\r\n" + Path("b") + "\r\n" + Path("c"));
  WriteFile(Path("作成歴2.TXT"), "\x1a");
  shell.AnswerOpen(Path("x") + "\\0001.txt");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Job().Stopped.stop, Stop::kNoCount);
  EXPECT_EQ(Job().Stopped.lines, 2);
  const Text line =
      "作成歴2.TXTに数がありません(複写が途中で止まりました)。作成歴1.TXTの 2 行のﾌｫﾙﾀﾞを削除するには、"
      "作成歴2.TXTに 2 と書いて下さい : " +
      Path("作成歴2.TXT");
  EXPECT_EQ(StopLine(Job().Stopped), line);
  EXPECT_EQ(DescribedRows(),
            (std::vector<std::string>{"", "KARAWAKU [195行]:エラー[54]", "任意のキーを押してください"}));
  EXPECT_FALSE(WordsRows().empty());
}

#ifndef _WIN32
// A folder the system refuses to remove for a reason of its own is logged as
// a cause the program does not know, in red: a mount point (EBUSY) and an
// immutable folder (EPERM) hold no files, which "files or folders present"
// would say.
TEST_F(StopWordsTest, ABusyOrImmutableFolderIsNotLoggedAsHoldingFiles) {
  const std::string host = test::HostPath(Root());
  MakeFolders({"out\\busy", "out\\fixed", "elsewhere"});
  const bool immutable = test::RunHostTool({"chattr", "+i", host + "/out/fixed"});
  const bool mounted = immutable && test::RunHostTool({"mount", "--bind", host + "/elsewhere", host + "/out/busy"});
  if (!mounted) {
    if (immutable) test::RunHostTool({"chattr", "-i", host + "/out/fixed"});
    GTEST_SKIP() << "chattr +i and mount --bind need root and a file system that allows them";
  }
  const Text busy = Path("out\\busy"), fixed = Path("out\\fixed");
  WriteFile(Path("作成歴1.TXT"), fixed + "\r\n" + busy + "\r\n\x1a");
  WriteFile(Path("作成歴2.TXT"), " 2 \r\n\x1a");
  shell.AnswerOpen(Path("x") + "\\0001.txt");
  shell.AnswerMessage(kResultOk);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_TRUE(test::RunHostTool({"umount", host + "/out/busy"}));
  EXPECT_TRUE(test::RunHostTool({"chattr", "-i", host + "/out/fixed"}));
  EXPECT_EQ(ReadFile(Path("削除ｴﾗｰ.TXT")), "　　　原因不明 : " + busy + "\r\n　　　原因不明 : " + fixed + "\r\n\x1a");
  EXPECT_EQ(Row(0), " " + busy);
  EXPECT_EQ(RowColour(0), kColourRed);
  EXPECT_EQ(Row(1), " " + fixed);
  EXPECT_EQ(RowColour(1), kColourRed);
}
#endif

}  // namespace
}  // namespace karawaku
