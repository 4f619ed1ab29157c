// Fault-injecting Platform for tests, above the seam's real layers: passes
// every call through to another Platform except the ones it is told to fail,
// and records which calls were made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform.h"

namespace karawaku {

// One value per Platform method.
enum class SystemCall : std::uint8_t {
  kGetCurrentDirectoryA,
  kGetFullPathNameA,
  kCreateFileA,
  kReadFile,
  kWriteFile,
  kSetFilePointer,
  kCloseHandle,
  kDeleteFileA,
  kCreateDirectoryA,
  kRemoveDirectoryA,
  kFindFirstFileA,
  kFindNextFileA,
  kFindClose,
  kGetLongPathNameA,
  kGetLastError,
  kCharNextA,
};
inline constexpr int kSystemCallCount = 16;

const char* SystemCallName(SystemCall call);

struct CallRecord {
  SystemCall call;             // which method
  std::string path;            // its name or pattern argument; empty when it has none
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
  // error, once or that call and every later one. GetLastError and CharNextA
  // have no failure and are never failed.
  void FailCall(SystemCall call, std::uint32_t nth, std::uint32_t error, Repeat repeat = Repeat::kOnce);
  // Fails calls of this kind whose path argument matches.
  void FailWhere(SystemCall call, std::function<bool(std::string_view path)> matches, std::uint32_t error,
                 Repeat repeat = Repeat::kFromThenOn);
  void ClearFaults();

  std::uint32_t CallCount(SystemCall call) const;  // every call since construction
  std::uint32_t InjectedCount() const;
  // Every call except GetLastError and CharNextA, in order.
  const std::vector<CallRecord>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

  std::uint32_t GetCurrentDirectoryA(std::uint32_t size, char* buffer) override;
  std::uint32_t GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) override;
  std::uint32_t GetLongPathNameA(const char* name, std::uint32_t size, char* buffer) override;
  SystemHandle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                           std::uint32_t creation) override;
  bool ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) override;
  bool WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) override;
  std::uint32_t SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) override;
  bool CloseHandle(SystemHandle handle) override;
  bool DeleteFileA(const char* name) override;
  bool CreateDirectoryA(const char* name) override;
  bool RemoveDirectoryA(const char* name) override;
  SystemHandle FindFirstFileA(const char* pattern, FindData* found) override;
  bool FindNextFileA(SystemHandle search, FindData* found) override;
  bool FindClose(SystemHandle search) override;
  std::uint32_t GetLastError() override;
  const char* CharNextA(const char* text) override;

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
  bool Intercept(SystemCall call, const char* path);

  Platform& system_;
  std::vector<Rule> rules_;
  std::vector<CallRecord> log_;
  std::uint32_t counts_[kSystemCallCount] = {};
  std::uint32_t injected_count_ = 0;
  std::uint32_t injected_error_ = 0;  // reported by GetLastError after a failed call
  bool last_was_injected_ = false;
  struct Orphan {
    SystemHandle handle;
    bool search;
  };
  std::vector<Orphan> orphans_;  // handles a failed close left open below
};

}  // namespace karawaku
