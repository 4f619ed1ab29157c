// Fault-injecting Platform for tests, above the seam's real layers. State is
// per object; a failed call does not reach the layer below.
#include "tests/doubles/fault_platform.h"

#include <iterator>
#include <utility>

namespace karawaku {

// Makes chosen platform calls fail on cue. FailCall and FailWhere arm rules, and the forwarding
// methods generated in the class ask Intercept before they touch the wrapped platform. Intercept
// counts and logs the call, then lets the armed rules decide its error. The destructor closes
// through the wrapped platform, which must therefore outlive this object.
const char* SystemCallName(SystemCall call) {
#define KARAWAKU_CALL_NAME(Result, Name, ...) #Name,
  static constexpr const char* kNames[] = {KARAWAKU_PLATFORM_CALLS(KARAWAKU_CALL_NAME, KARAWAKU_CALL_NAME)};
#undef KARAWAKU_CALL_NAME
  const auto index = static_cast<std::size_t>(call);
  return index < std::size(kNames) ? kNames[index] : "?";
}

void FaultInjected() {
  // Intentionally empty: break here to stop at the first injected fault.
}

FaultPlatform::FaultPlatform(Platform& system) : system_(system) {}

FaultPlatform::~FaultPlatform() {
  for (const Orphan& orphan : orphans_) {
    if (orphan.search)
      system_.FindClose(orphan.handle);
    else
      system_.CloseHandle(orphan.handle);
  }
}

void FaultPlatform::FailCall(SystemCall call, std::uint32_t nth, std::uint32_t error, Repeat repeat) {
  Rule rule;
  rule.call = call;
  // An nth of 0 counts as 1, since seen is already 1 at its first comparison.
  rule.nth = nth == 0 ? 1 : nth;
  rule.error = error;
  rule.repeat = repeat;
  rules_.push_back(std::move(rule));
}

void FaultPlatform::FailWhere(SystemCall call, std::function<bool(std::string_view)> matches, std::uint32_t error,
                              Repeat repeat) {
  Rule rule;
  rule.call = call;
  rule.matches = std::move(matches);
  rule.error = error;
  rule.repeat = repeat;
  rules_.push_back(std::move(rule));
}

void FaultPlatform::ClearFaults() {
  rules_.clear();
}

std::uint32_t FaultPlatform::CallCount(SystemCall call) const {
  return counts_[static_cast<int>(call)];
}

std::uint32_t FaultPlatform::InjectedCount() const {
  return injectedCount_;
}

bool FaultPlatform::Intercept(SystemCall call, const char* path, bool changes) {
  ++counts_[static_cast<int>(call)];
  // A string_view must not be built from a null pointer, so predicates see an empty path instead.
  const std::string_view argument = path != nullptr ? std::string_view(path) : std::string_view();
  std::uint32_t error = 0;
  // Rules are tried in the order armed and the first to fire sets the error. The loop does not
  // stop there, so later counted rules still count this call.
  for (Rule& rule : rules_) {
    if (rule.call != call || rule.spent) continue;
    bool fire = false;
    if (rule.matches) {
      fire = rule.matches(argument);
    } else {
      ++rule.seen;
      // With nth 2, kOnce fires on the second call only, kFromThenOn on the second, third and so
      // on.
      fire = rule.repeat == Repeat::kOnce ? rule.seen == rule.nth : rule.seen >= rule.nth;
    }
    if (fire && error == 0) {
      error = rule.error;
      if (rule.repeat == Repeat::kOnce) rule.spent = true;
    }
  }
  log_.push_back({call, std::string(argument), changes, error});
  // Reset on calls that pass, so GetLastError goes back to the layer below.
  lastWasInjected_ = error != 0;
  if (error == 0) return false;
  injectedError_ = error;
  if (injectedCount_++ == 0) FaultInjected();
  return true;
}

}  // namespace karawaku
