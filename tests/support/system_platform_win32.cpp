// The platform under test for the Windows build: the real Win32 layer. Also
// the few test actions the Platform has no call for, done with Win32 calls.
#include <string>

#include "services/win32/win32_platform.h"
#include "services/win32/windows_gateway.h"
#include "tests/support/test_folder.h"

namespace karawaku::test {

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

std::uint32_t ProcessId() { return ::GetCurrentProcessId(); }

bool SetCurrentFolder(const std::string& path) { return ::SetCurrentDirectoryA(path.c_str()) != FALSE; }

bool SetReadOnly(const std::string& path, bool read_only) {
  return ::SetFileAttributesA(path.c_str(), read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != FALSE;
}

namespace {

constexpr const wchar_t* kNamesOutsideCp932[] = {L"\\\uAC00", L"\\\U0001F600"};

std::wstring Wide(const std::string& text) {
  wchar_t wide[MAX_PATH];
  if (::MultiByteToWideChar(932, 0, text.c_str(), -1, wide, MAX_PATH) == 0) return std::wstring();
  return wide;
}

}  // namespace

bool MakeFilesNamedOutsideCp932(const std::string& folder) {
  bool ok = true;
  for (const wchar_t* name : kNamesOutsideCp932) {
    const HANDLE file = ::CreateFileW((Wide(folder) + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = file != INVALID_HANDLE_VALUE && ::CloseHandle(file) != FALSE && ok;
  }
  return ok;
}

bool RemoveFilesNamedOutsideCp932(const std::string& folder) {
  bool ok = true;
  for (const wchar_t* name : kNamesOutsideCp932) ok = ::DeleteFileW((Wide(folder) + name).c_str()) != FALSE && ok;
  return ok;
}

}  // namespace karawaku::test
