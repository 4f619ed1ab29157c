// The failure mechanism: the system-error table, handlers that continue or
// leave, failures inside handlers, and the failure report on the panel.
#include "services/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/core/failure_trap.h"
#include "tests/doubles/scripted_shell.h"
#include "tests/support/folder_test.h"

namespace karawaku {
namespace {

// Several system errors share one code: 5, 12, 32 and 33 all give 75. The last pairs pin the
// fallback, where 0 and 99999 both give 27, the same code as 145 and 206.
TEST(SystemErrorMapTest, MapsTheSystemErrorsTheRunsMeet) {
  struct Case {
    std::uint32_t error;
    FailureCode code;
    // clang-format off
  } cases[] = {
      {1, 5},    {2, 63},   {3, 63},   {4, 66},   {5, 75},    {8, 7},   {11, 71}, {12, 75},  {14, 7},
      {15, 72},  {16, 72},  {17, 72},  {18, 67},  {19, 73},   {20, 60}, {21, 72}, {26, 71},  {27, 71},
      {28, 60},  {29, 67},  {30, 54},  {32, 75},  {33, 75},   {34, 60}, {39, 67}, {50, 28},  {65, 55},
      {80, 64},  {87, 5},   {108, 59}, {110, 63}, {111, 61},  {112, 67}, {113, 66}, {123, 55}, {183, 64},
      {267, 55}, {1155, 55}, {145, 27}, {206, 27}, {0, 27},   {99999, 27},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(SystemErrorMap(c.error), c.code) << "system error " << c.error;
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

}  // namespace
}  // namespace karawaku
