// The bounded retry of a folder removal over the fault layer: which errors
// are tried again, how often, how long it waits, and what the caller reads
// afterwards. Runs on both builds.
#include "services/transient_retry.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/doubles/fault_platform.h"
#include "tests/support/test_folder.h"

namespace karawaku::test {
namespace {

class TransientRetryTest : public TestFolder {};

TEST_F(TransientRetryTest, RefusalsForAMomentAreTriedAgainAtMostFiveTimes) {
  struct Case {
    std::uint32_t error;
    std::uint32_t refusals;  // calls refused before the system is let through
    bool removed;
    std::uint32_t calls;
    std::uint32_t lastError;  // what the caller reads after a failure
    // clang-format off
  } cases[] = {
      {kErrorSharingViolation, 1, true, 2, 0},
      {kErrorAccessDenied, 4, true, 5, 0},          // the fifth call succeeds
      {kErrorDirNotEmpty, 5, false, 5, kErrorDirNotEmpty},
      {kErrorSharingViolation, 99, false, 5, kErrorSharingViolation},
      {kErrorFileNotFound, 1, false, 1, kErrorFileNotFound},  // final at once
      {kErrorInvalidName, 1, false, 1, kErrorInvalidName},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string folder = At("held");
    ASSERT_TRUE(system().CreateDirectoryA(folder.c_str()));
    FaultPlatform fault(system());
    for (std::uint32_t n = 1; n <= c.refusals; ++n) fault.FailCall(SystemCall::kRemoveDirectoryA, n, c.error);
    std::vector<int> pauses;
    const bool removed = RetryTransient(
        kRemoveFolderRetry, [&] { return fault.RemoveDirectoryA(folder.c_str()); },
        [&] { return fault.GetLastError(); }, [&](int ms) { pauses.push_back(ms); });
    SCOPED_TRACE("error " + std::to_string(c.error) + ", refused " + std::to_string(c.refusals));
    EXPECT_EQ(removed, c.removed);
    if (!removed) {
      EXPECT_EQ(fault.GetLastError(), c.lastError);
    }
    EXPECT_EQ(fault.CallCount(SystemCall::kRemoveDirectoryA), c.calls);
    EXPECT_EQ(pauses, std::vector<int>(c.calls - 1, 50));
    EXPECT_EQ(ListFolders(system(), root()).empty(), c.removed);
    if (!removed) {
      ASSERT_TRUE(system().RemoveDirectoryA(folder.c_str()));
    }
  }
}

}  // namespace
}  // namespace karawaku::test
