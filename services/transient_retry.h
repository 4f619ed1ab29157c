// A bounded retry for a system call that another program can refuse for a
// moment: an Explorer window, the indexer or a virus scanner holding an empty
// folder. Portable; the Win32 layer wraps its RemoveDirectoryA in it.
#pragma once

#include <cstdint>

#include "services/platform.h"

namespace karawaku {

struct RetryPolicy {
  int tries;    // calls in all, the first included
  int pauseMs;  // between two calls
};
inline constexpr RetryPolicy kRemoveFolderRetry{5, 50};  // at most 200 ms of waiting for one folder
// All the pauses of one program run: the Win32 layer object keeps what is
// left, so a removal of many held folders waits a second at most in all.
inline constexpr int kRemoveFolderPauseBudgetMs = 1000;

// Access denied and sharing violation: what a folder held open for a moment
// gives. A folder that is not empty (145) stays so however long one waits;
// missing folders and bad names are final at once too.
inline bool IsTransientRemoveError(std::uint32_t error) {
  return error == kErrorAccessDenied || error == kErrorSharingViolation;
}

// Calls attempt until it succeeds, fails with an error that is not transient
// or where holdsEntries() says the folder is not empty, has been tried
// policy.tries times, or budgetMs has no pause left; pause(ms) runs between
// the calls and each pause is taken from budgetMs. lastError is read right
// after each failed call; it and holdsEntries change nothing, so the system's
// error of the last call is still there for the caller.
template <class Attempt, class LastError, class HoldsEntries, class Pause>
bool RetryTransient(const RetryPolicy& policy, int& budgetMs, Attempt attempt, LastError lastError,
                    HoldsEntries holdsEntries, Pause pause) {
  for (int tried = 1;; ++tried) {
    if (attempt()) return true;
    if (tried >= policy.tries || budgetMs < policy.pauseMs) return false;
    if (!IsTransientRemoveError(lastError()) || holdsEntries()) return false;
    budgetMs -= policy.pauseMs;
    pause(policy.pauseMs);
  }
}

}  // namespace karawaku
