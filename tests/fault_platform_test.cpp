// Tests of the fault injector over the system layer of this build: which
// calls fail, what they leave on disk, and what the log records.
#include "tests/doubles/fault_platform.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_folder.h"

namespace karawaku::test {
namespace {

// The tests act through fault but inspect and tidy the disk through system(), so those checks
// neither meet an armed fault nor add to the injector's counts and log.
class FaultPlatformTest : public TestFolder {
 protected:
  FaultPlatform fault{SystemPlatform()};

  // Creates a, b, c, d below the root through the injector; which succeeded.
  std::string CreateFour() {
    // Only names whose call succeeded are appended, so the gaps show which calls failed: with the
    // third call failed once, the result is "abd".
    std::string made;
    for (const char* name : {"a", "b", "c", "d"}) {
      if (fault.CreateDirectoryA(Path(name).c_str())) made += name;
    }
    return made;
  }
};

TEST_F(FaultPlatformTest, FailsTheNthCallOnceOrFromThenOn) {
  struct Case {
    // Counted from 1. With nth 5 the four calls of CreateFour never reach the fault, hence "abcd".
    std::uint32_t nth;
    FaultPlatform::Repeat repeat;
    const char* made;
  };
  // clang-format off
  const Case cases[] = {
      {1, FaultPlatform::Repeat::kOnce, "bcd"},
      {3, FaultPlatform::Repeat::kOnce, "abd"},
      {3, FaultPlatform::Repeat::kFromThenOn, "ab"},
      {5, FaultPlatform::Repeat::kOnce, "abcd"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // One injector serves all the cases, so the kFromThenOn fault of the third must be gone before
    // the fourth expects all four folders.
    fault.ClearFaults();
    fault.FailCall(SystemCall::kCreateDirectoryA, c.nth, kErrorAccessDenied, c.repeat);
    EXPECT_EQ(CreateFour(), c.made) << "nth " << c.nth;
    // Compares the number of folders on disk with the number of reported successes: "abd" allows
    // three, so a folder made by a call that reported failure would show.
    EXPECT_EQ(ListFolders(system(), Root()).size(), std::string(c.made).size()) << "a failed call reached the disk";
    // Leftover folders would make the next case's creations fail for a reason of their own.
    // Removing the one that was never made just fails, and the result is ignored.
    for (const char* name : {"a", "b", "c", "d"}) system().RemoveDirectoryA(Path(name).c_str());
  }
}

TEST_F(FaultPlatformTest, FailedCallReturnsItsFailureValueAndTheChosenError) {
  // Calls are counted per function: all three faults use nth 1, though their calls come one after
  // another.
  fault.FailCall(SystemCall::kCreateFileA, 1, kErrorDiskFull);
  fault.FailCall(SystemCall::kGetFullPathNameA, 1, kErrorNotEnoughMemory);
  fault.FailCall(SystemCall::kFindFirstFileA, 1, kErrorTooManyOpenFiles);
  EXPECT_EQ(fault.CreateFileA(Path("f").c_str(), kAccessWrite, 0, kCreateAlways), kInvalidHandle);
  EXPECT_EQ(fault.GetLastError(), 112u);
  char buffer[300];
  EXPECT_EQ(fault.GetFullPathNameA("x", sizeof buffer, buffer), 0u);
  EXPECT_EQ(fault.GetLastError(), 8u);
  FindData found;
  EXPECT_EQ(fault.FindFirstFileA(Path("*").c_str(), &found), kInvalidHandle);
  EXPECT_EQ(fault.GetLastError(), 4u);
  EXPECT_EQ(ListFiles(system(), Root()), std::vector<std::string>{}) << "the failed CreateFileA made a file";

  // A forwarded call reports the layer's own error again.
  EXPECT_FALSE(fault.RemoveDirectoryA(Path("missing").c_str()));
  // The missing folder gives 2, not the 4 injected just before; this genuine failure is also left
  // out of the injected count below.
  EXPECT_EQ(fault.GetLastError(), 2u);
  EXPECT_EQ(fault.InjectedCount(), 3u);
}

TEST_F(FaultPlatformTest, PredicateFailsOnlyTheMatchingPaths) {
  // The backslash in the suffix ties the match to a last path component that is exactly "c".
  fault.FailWhere(
      SystemCall::kCreateDirectoryA, [](std::string_view path) { return path.ends_with("\\c"); }, kErrorWriteProtect);
  EXPECT_EQ(CreateFour(), "abd");
  EXPECT_FALSE(fault.CreateDirectoryA(Path("c").c_str())) << "from then on by default";
  EXPECT_EQ(fault.GetLastError(), 19u);
}

TEST_F(FaultPlatformTest, LogRecordsCallsWithTheirPathsAndCounts) {
  fault.FailCall(SystemCall::kRemoveDirectoryA, 1, kErrorAccessDenied);
  ASSERT_TRUE(fault.CreateDirectoryA(Path("a").c_str()));
  // The folder stays on disk, yet the record expected below has changes true: the flag marks the
  // kind of call, not its effect.
  EXPECT_FALSE(fault.RemoveDirectoryA(Path("a").c_str()));
  const SystemHandle file = fault.CreateFileA(Path("f").c_str(), kAccessWrite, 0, kCreateNew);
  ASSERT_NE(file, kInvalidHandle);
  EXPECT_TRUE(fault.CloseHandle(file));
  fault.CharNextA("ab");
  fault.GetLastError();

  const std::vector<CallRecord>& log = fault.Log();
  ASSERT_EQ(log.size(), 4u) << "GetLastError and CharNextA are counted, not logged";
  const CallRecord expected[] = {{SystemCall::kCreateDirectoryA, Path("a"), true, 0},
                                 {SystemCall::kRemoveDirectoryA, Path("a"), true, 5},
                                 {SystemCall::kCreateFileA, Path("f"), true, 0},
                                 {SystemCall::kCloseHandle, "", false, 0}};
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(SystemCallName(log[i].call), std::string(SystemCallName(expected[i].call))) << i;
    EXPECT_EQ(log[i].path, expected[i].path) << i;
    EXPECT_EQ(log[i].changes, expected[i].changes) << i;
    EXPECT_EQ(log[i].injected, expected[i].injected) << i;
  }
  EXPECT_EQ(fault.CallCount(SystemCall::kCharNextA), 1u);
  // Just the explicit call above counts; the injector's other calls add nothing here.
  EXPECT_EQ(fault.CallCount(SystemCall::kGetLastError), 1u);
  EXPECT_EQ(fault.CallCount(SystemCall::kCreateDirectoryA), 1u);
}

TEST_F(FaultPlatformTest, FailedCloseLeavesNoHandleOpenBelow) {
  const std::string name = Path("f");
  {
    // A separate injector, because its lifetime must end before the delete below; the fixture's
    // own lasts until the test is over.
    FaultPlatform closing{SystemPlatform()};
    closing.FailCall(SystemCall::kCloseHandle, 1, kErrorAccessDenied);
    const SystemHandle file = closing.CreateFileA(name.c_str(), kAccessWrite, 0, kCreateNew);
    ASSERT_NE(file, kInvalidHandle);
    EXPECT_FALSE(closing.CloseHandle(file));
  }
  // Windows refuses to delete a file that is still open without FILE_SHARE_DELETE.
  EXPECT_TRUE(system().DeleteFileA(name.c_str())) << system().GetLastError();
}

}  // namespace
}  // namespace karawaku::test
