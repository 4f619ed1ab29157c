// The bounded retry of a folder removal over the fault layer: which errors
// and folders are tried again, how often, how long it waits within the run's
// budget, and what the caller reads afterwards. Runs on both builds.
#include "services/transient_retry.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/doubles/fault_platform.h"
#include "tests/support/test_folder.h"

namespace karawaku::test {
namespace {

class TransientRetryTest : public TestFolder {};

TEST_F(TransientRetryTest, OnlyAnEmptyFolderRefusedForAMomentIsTriedAgainWithinTheBudget) {
  struct Case {
    std::uint32_t error;
    std::uint32_t refusals;  // calls refused before the system is let through
    bool holdsEntries;       // what a listing of the folder shows
    int budgetMs;            // pause time left in the program run
    bool removed;
    std::uint32_t calls;
    // clang-format off
  } cases[] = {
      {kErrorSharingViolation, 1, false, 1000, true, 2},
      {kErrorAccessDenied, 4, false, 1000, true, 5},       // the fifth call succeeds
      {kErrorSharingViolation, 99, false, 1000, false, 5},
      {kErrorAccessDenied, 99, true, 1000, false, 1},      // entries stay: no wait
      {kErrorDirNotEmpty, 99, false, 1000, false, 1},      // not empty: final at once
      {kErrorSharingViolation, 99, false, 120, false, 3},  // two pauses left in the budget
      {kErrorSharingViolation, 99, false, 0, false, 1},
      {kErrorFileNotFound, 1, false, 1000, false, 1},
      {kErrorInvalidName, 1, false, 1000, false, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string folder = Path("held");
    ASSERT_TRUE(system().CreateDirectoryA(folder.c_str()));
    FaultPlatform fault(system());
    for (std::uint32_t n = 1; n <= c.refusals; ++n) fault.FailCall(SystemCall::kRemoveDirectoryA, n, c.error);
    std::vector<int> pauses;
    int budget = c.budgetMs;
    const bool removed = RetryTransient(
        kRemoveFolderRetry, budget, [&] { return fault.RemoveDirectoryA(folder.c_str()); },
        [&] { return fault.GetLastError(); }, [&] { return c.holdsEntries; }, [&](int ms) { pauses.push_back(ms); });
    SCOPED_TRACE("error " + std::to_string(c.error) + ", refused " + std::to_string(c.refusals) + ", budget " +
                 std::to_string(c.budgetMs));
    EXPECT_EQ(removed, c.removed);
    if (!removed) {
      EXPECT_EQ(fault.GetLastError(), c.error) << "what the caller reads";
    }
    EXPECT_EQ(fault.CallCount(SystemCall::kRemoveDirectoryA), c.calls);
    EXPECT_EQ(pauses, std::vector<int>(c.calls - 1, 50));
    EXPECT_EQ(budget, c.budgetMs - 50 * static_cast<int>(c.calls - 1));
    EXPECT_EQ(ListFolders(system(), Root()).empty(), c.removed);
    if (!removed) {
      ASSERT_TRUE(system().RemoveDirectoryA(folder.c_str()));
    }
  }
}

}  // namespace
}  // namespace karawaku::test
