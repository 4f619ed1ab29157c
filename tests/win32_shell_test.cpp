// The Windows shell's run loop: which yield points look at the message
// queue, seen by a quit request waiting in it.
#include "frontends/win32/win32_shell.h"

#include <gtest/gtest.h>

#include "tests/support/test_folder.h"

namespace karawaku {
namespace {

void PostQuit() {
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0));
}

TEST(Win32Shell, ProcessesMessagesAtTheFirstYieldPointAndThenEveryEleventh) {
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
  MainWindow window;
  Win32Shell shell(test::SystemPlatform(), window);
  PostQuit();
  EXPECT_THROW(shell.YieldPoint(), ProgramEnd) << "the first yield point processes messages";
  for (int round = 0; round < 3; ++round) {
    PostQuit();
    for (int yield = 1; yield <= 10; ++yield) {  // the ten between leave the queue alone
      EXPECT_NO_THROW(shell.YieldPoint()) << "round " << round << ", yield " << yield;
    }
    EXPECT_THROW(shell.YieldPoint(), ProgramEnd) << "round " << round << ": the eleventh processes messages";
  }
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) << "each quit was taken";
}

}  // namespace
}  // namespace karawaku
