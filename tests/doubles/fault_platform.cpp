// Fault-injecting Platform for tests, above the seam's real layers. State is
// per object; a failed call does not reach the layer below.
#include "tests/doubles/fault_platform.h"

#include <utility>

namespace karawaku {

const char* SystemCallName(SystemCall call) {
  // clang-format off
  switch (call) {
    case SystemCall::kGetCurrentDirectoryA: return "GetCurrentDirectoryA";
    case SystemCall::kGetFullPathNameA:     return "GetFullPathNameA";
    case SystemCall::kCreateFileA:          return "CreateFileA";
    case SystemCall::kReadFile:             return "ReadFile";
    case SystemCall::kWriteFile:            return "WriteFile";
    case SystemCall::kSetFilePointer:       return "SetFilePointer";
    case SystemCall::kCloseHandle:          return "CloseHandle";
    case SystemCall::kDeleteFileA:          return "DeleteFileA";
    case SystemCall::kCreateDirectoryA:     return "CreateDirectoryA";
    case SystemCall::kRemoveDirectoryA:     return "RemoveDirectoryA";
    case SystemCall::kFindFirstFileA:       return "FindFirstFileA";
    case SystemCall::kFindNextFileA:        return "FindNextFileA";
    case SystemCall::kFindClose:            return "FindClose";
    case SystemCall::kGetLongPathNameA:     return "GetLongPathNameA";
    case SystemCall::kGetLastError:         return "GetLastError";
    case SystemCall::kCharNextA:            return "CharNextA";
  }
  // clang-format on
  return "?";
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
  return injected_count_;
}

bool FaultPlatform::Intercept(SystemCall call, const char* path) {
  ++counts_[static_cast<int>(call)];
  const std::string_view argument = path != nullptr ? std::string_view(path) : std::string_view();
  std::uint32_t error = 0;
  for (Rule& rule : rules_) {
    if (rule.call != call || rule.spent) continue;
    bool fire = false;
    if (rule.matches) {
      fire = rule.matches(argument);
    } else {
      ++rule.seen;
      fire = rule.repeat == Repeat::kOnce ? rule.seen == rule.nth : rule.seen >= rule.nth;
    }
    if (fire && error == 0) {
      error = rule.error;
      if (rule.repeat == Repeat::kOnce) rule.spent = true;
    }
  }
  log_.push_back({call, std::string(argument), error});
  last_was_injected_ = error != 0;
  if (error == 0) return false;
  injected_error_ = error;
  if (injected_count_++ == 0) FaultInjected();
  return true;
}

std::uint32_t FaultPlatform::GetCurrentDirectoryA(std::uint32_t size, char* buffer) {
  if (Intercept(SystemCall::kGetCurrentDirectoryA, nullptr)) return 0;
  return system_.GetCurrentDirectoryA(size, buffer);
}

std::uint32_t FaultPlatform::GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) {
  if (Intercept(SystemCall::kGetFullPathNameA, name)) return 0;
  return system_.GetFullPathNameA(name, size, buffer);
}

std::uint32_t FaultPlatform::GetLongPathNameA(const char* name, std::uint32_t size, char* buffer) {
  if (Intercept(SystemCall::kGetLongPathNameA, name)) return 0;
  return system_.GetLongPathNameA(name, size, buffer);
}

SystemHandle FaultPlatform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                        std::uint32_t creation) {
  if (Intercept(SystemCall::kCreateFileA, name)) return kInvalidHandle;
  return system_.CreateFileA(name, access, share, creation);
}

bool FaultPlatform::ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) {
  if (Intercept(SystemCall::kReadFile, nullptr)) {
    if (read != nullptr) *read = 0;
    return false;
  }
  return system_.ReadFile(file, buffer, size, read);
}

bool FaultPlatform::WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) {
  if (Intercept(SystemCall::kWriteFile, nullptr)) {
    if (written != nullptr) *written = 0;
    return false;
  }
  return system_.WriteFile(file, data, size, written);
}

std::uint32_t FaultPlatform::SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) {
  if (Intercept(SystemCall::kSetFilePointer, nullptr)) return kInvalidSetFilePointer;
  return system_.SetFilePointer(file, distance, method);
}

bool FaultPlatform::CloseHandle(SystemHandle handle) {
  if (Intercept(SystemCall::kCloseHandle, nullptr)) {
    orphans_.push_back({handle, false});
    return false;
  }
  return system_.CloseHandle(handle);
}

bool FaultPlatform::DeleteFileA(const char* name) {
  if (Intercept(SystemCall::kDeleteFileA, name)) return false;
  return system_.DeleteFileA(name);
}

bool FaultPlatform::CreateDirectoryA(const char* name) {
  if (Intercept(SystemCall::kCreateDirectoryA, name)) return false;
  return system_.CreateDirectoryA(name);
}

bool FaultPlatform::RemoveDirectoryA(const char* name) {
  if (Intercept(SystemCall::kRemoveDirectoryA, name)) return false;
  return system_.RemoveDirectoryA(name);
}

SystemHandle FaultPlatform::FindFirstFileA(const char* pattern, FindData* found) {
  if (Intercept(SystemCall::kFindFirstFileA, pattern)) return kInvalidHandle;
  return system_.FindFirstFileA(pattern, found);
}

bool FaultPlatform::FindNextFileA(SystemHandle search, FindData* found) {
  if (Intercept(SystemCall::kFindNextFileA, nullptr)) return false;
  return system_.FindNextFileA(search, found);
}

bool FaultPlatform::FindClose(SystemHandle search) {
  if (Intercept(SystemCall::kFindClose, nullptr)) {
    orphans_.push_back({search, true});
    return false;
  }
  return system_.FindClose(search);
}

std::uint32_t FaultPlatform::GetLastError() {
  ++counts_[static_cast<int>(SystemCall::kGetLastError)];
  return last_was_injected_ ? injected_error_ : system_.GetLastError();
}

const char* FaultPlatform::CharNextA(const char* text) {
  ++counts_[static_cast<int>(SystemCall::kCharNextA)];
  return system_.CharNextA(text);
}

}  // namespace karawaku
