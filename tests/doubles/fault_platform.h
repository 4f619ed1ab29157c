// Fault-injecting Platform for tests, above the seam's real layers: passes
// every call through to another Platform except the ones it is told to fail,
// and records which calls were made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "services/platform.h"

namespace karawaku {

#define KARAWAKU_COUNT_CALL(...) +1
inline constexpr int kSystemCallCount = 0 KARAWAKU_PLATFORM_CALLS(KARAWAKU_COUNT_CALL, KARAWAKU_COUNT_CALL);
#undef KARAWAKU_COUNT_CALL

const char* SystemCallName(SystemCall call);

struct CallRecord {
  SystemCall call;             // which method
  std::string path;            // its name or pattern argument; empty when it has none
  bool changes = false;        // it can change the disk: a write, a delete, a folder made or removed
  std::uint32_t injected = 0;  // the error it was failed with; 0 when passed through
};

// Called once, at the first injected fault: a place for a breakpoint.
void FaultInjected();

class FaultPlatform : public Platform {
 public:
  enum class Repeat { kOnce, kFromThenOn };

  explicit FaultPlatform(Platform& system);
  ~FaultPlatform() override;  // closes handles whose close was failed
  FaultPlatform(const FaultPlatform&) = delete;
  FaultPlatform& operator=(const FaultPlatform&) = delete;

  // Fails the nth call of this kind from now on (1 is the next one) with
  // error, once or that call and every later one. GetLastError, CharNextA
  // and FindEntryDetails have no failure and are never failed.
  void FailCall(SystemCall call, std::uint32_t nth, std::uint32_t error, Repeat repeat = Repeat::kOnce);
  // Fails calls of this kind whose path argument matches.
  void FailWhere(SystemCall call, std::function<bool(std::string_view path)> matches, std::uint32_t error,
                 Repeat repeat = Repeat::kFromThenOn);
  void ClearFaults();

  std::uint32_t CallCount(SystemCall call) const;  // every call since construction
  std::uint32_t InjectedCount() const;
  // Every call that can fail, in order.
  const std::vector<CallRecord>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

  // Every call is intercepted: one that can fail is counted, logged and
  // failed when a rule says so, one that cannot is counted.
#define KARAWAKU_INTERCEPT_CALL(Result, Name, Parameters, Arguments, Path, Refusal)                                   \
  Result Name Parameters override {                                                                                   \
    if (!Intercept(SystemCall::k##Name, Path, Changes<SystemCall::k##Name> Arguments)) return system_.Name Arguments; \
    Refused<SystemCall::k##Name> Arguments;                                                                           \
    return Refusal;                                                                                                   \
  }
#define KARAWAKU_COUNT_QUERY(Result, Name, Parameters, Arguments) \
  Result Name Parameters override {                               \
    ++counts_[static_cast<int>(SystemCall::k##Name)];             \
    return Answer##Name Arguments;                                \
  }
  KARAWAKU_PLATFORM_CALLS(KARAWAKU_INTERCEPT_CALL, KARAWAKU_COUNT_QUERY)
#undef KARAWAKU_INTERCEPT_CALL
#undef KARAWAKU_COUNT_QUERY

 private:
  struct Rule {
    SystemCall call = SystemCall::kCreateDirectoryA;
    std::uint32_t nth = 0;                          // counted form; 0 for the predicate form
    std::uint32_t seen = 0;                         // calls of this kind since armed
    std::function<bool(std::string_view)> matches;  // predicate form
    std::uint32_t error = 0;
    Repeat repeat = Repeat::kOnce;
    bool spent = false;  // a kOnce rule that has fired
  };

  // Counts and logs the call; true when it is to fail (error then set).
  bool Intercept(SystemCall call, const char* path, bool changes);
  // Whether the call, with these arguments, can change the disk.
  template <SystemCall kCall, class... Arguments>
  static bool Changes([[maybe_unused]] Arguments... arguments) {
    if constexpr (kCall == SystemCall::kCreateFileA) {
      return (std::get<1>(std::tuple(arguments...)) & kAccessWrite) != 0;
    } else {
      return kCall == SystemCall::kWriteFile || kCall == SystemCall::kSetEndOfFile ||
             kCall == SystemCall::kDeleteFileA || kCall == SystemCall::kCreateDirectoryA ||
             kCall == SystemCall::kRemoveDirectoryA;
    }
  }
  // What a failed call leaves besides its result: no bytes moved, and a
  // handle whose close failed kept for the destructor.
  template <SystemCall kCall, class... Arguments>
  void Refused([[maybe_unused]] Arguments... arguments) {
    if constexpr (kCall == SystemCall::kReadFile || kCall == SystemCall::kWriteFile) {
      if (std::uint32_t* moved = std::get<3>(std::tuple(arguments...))) *moved = 0;
    } else if constexpr (kCall == SystemCall::kCloseHandle || kCall == SystemCall::kFindClose) {
      orphans_.push_back({std::get<0>(std::tuple(arguments...)), kCall == SystemCall::kFindClose});
    }
  }
  // The calls that cannot fail, answered.
  std::uint32_t AnswerGetLastError() {
    return lastWasInjected_ ? injectedError_ : system_.GetLastError();
  }
  const char* AnswerCharNextA(const char* text) {
    return system_.CharNextA(text);
  }
  void AnswerFindEntryDetails(SystemHandle search, FindData* found) {
    system_.FindEntryDetails(search, found);
  }

  Platform& system_;
  std::vector<Rule> rules_;
  std::vector<CallRecord> log_;
  std::uint32_t counts_[kSystemCallCount] = {};
  std::uint32_t injectedCount_ = 0;
  std::uint32_t injectedError_ = 0;  // reported by GetLastError after a failed call
  bool lastWasInjected_ = false;
  struct Orphan {
    SystemHandle handle;
    bool search;
  };
  std::vector<Orphan> orphans_;  // handles a failed close left open below
};

}  // namespace karawaku
