// The real system layer for Windows builds, below the seam: thin calls into
// Win32. HANDLE values travel as SystemHandle; INVALID_HANDLE_VALUE is -1.
#include "services/win32/win32_platform.h"

#include "services/transient_retry.h"
#include "services/win32/windows_gateway.h"

namespace karawaku {
namespace {

HANDLE ToHandle(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }

SystemHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<SystemHandle>(handle);
}

void CopyFound(const WIN32_FIND_DATAA& data, FindData* found) {
  found->attributes = data.dwFileAttributes;
  found->name = data.cFileName;
}

}  // namespace

std::uint32_t Win32Platform::GetCurrentDirectoryA(std::uint32_t size, char* buffer) {
  return ::GetCurrentDirectoryA(size, buffer);
}

std::uint32_t Win32Platform::GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) {
  return ::GetFullPathNameA(name, size, buffer, nullptr);
}

SystemHandle Win32Platform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                        std::uint32_t creation) {
  return FromHandle(::CreateFileA(name, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Win32Platform::ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) {
  DWORD done = 0;
  const BOOL ok = ::ReadFile(ToHandle(file), buffer, size, &done, nullptr);
  if (read != nullptr) *read = done;
  return ok != FALSE;
}

bool Win32Platform::WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) {
  DWORD done = 0;
  const BOOL ok = ::WriteFile(ToHandle(file), data, size, &done, nullptr);
  if (written != nullptr) *written = done;
  return ok != FALSE;
}

std::uint32_t Win32Platform::SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) {
  return ::SetFilePointer(ToHandle(file), distance, nullptr, method);
}

bool Win32Platform::CloseHandle(SystemHandle handle) { return ::CloseHandle(ToHandle(handle)) != FALSE; }

bool Win32Platform::DeleteFileA(const char* name) { return ::DeleteFileA(name) != FALSE; }

bool Win32Platform::CreateDirectoryA(const char* name) { return ::CreateDirectoryA(name, nullptr) != FALSE; }

bool Win32Platform::RemoveDirectoryA(const char* name) {
  // Another program holding the folder refuses it for a moment (5, 32, 145).
  return RetryTransient(
      kRemoveFolderRetry, [name] { return ::RemoveDirectoryA(name) != FALSE; }, [] { return ::GetLastError(); },
      [](int ms) { ::Sleep(static_cast<DWORD>(ms)); });
}

SystemHandle Win32Platform::FindFirstFileA(const char* pattern, FindData* found) {
  WIN32_FIND_DATAA data;
  const HANDLE search = ::FindFirstFileA(pattern, &data);
  if (search != INVALID_HANDLE_VALUE) CopyFound(data, found);
  return FromHandle(search);
}

bool Win32Platform::FindNextFileA(SystemHandle search, FindData* found) {
  WIN32_FIND_DATAA data;
  if (::FindNextFileA(ToHandle(search), &data) == FALSE) return false;
  CopyFound(data, found);
  return true;
}

bool Win32Platform::FindClose(SystemHandle search) { return ::FindClose(ToHandle(search)) != FALSE; }

std::uint32_t Win32Platform::GetLastError() { return ::GetLastError(); }

const char* Win32Platform::CharNextA(const char* text) { return ::CharNextA(text); }

}  // namespace karawaku
