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
inline constexpr RetryPolicy kRemoveFolderRetry{5, 50};  // at most 200 ms of waiting

// Access denied, sharing violation, not empty: what a folder held open or
// with a file still being deleted gives. Missing folders and bad names are
// final at once.
inline bool IsTransientRemoveError(std::uint32_t error) {
  return error == kErrorAccessDenied || error == kErrorSharingViolation || error == kErrorDirNotEmpty;
}

// Calls attempt until it succeeds, fails with an error that is not transient,
// or has been tried policy.tries times; pause(ms) runs between the calls.
// lastError is read right after each failed call and changes nothing, so the
// system's error of the last call is still there for the caller.
template <class Attempt, class LastError, class Pause>
bool RetryTransient(const RetryPolicy& policy, Attempt attempt, LastError lastError, Pause pause) {
  for (int tried = 1;; ++tried) {
    if (attempt()) return true;
    if (tried >= policy.tries || !IsTransientRemoveError(lastError())) return false;
    pause(policy.pauseMs);
  }
}

}  // namespace karawaku
