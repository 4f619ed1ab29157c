// The operating-system seam: every system call the core makes goes through
// Platform. Each call is shaped like the Win32 function it is named after and
// fails the same way: a false, invalid or zero result, with the reason left
// for GetLastError (a Win32 error number on every implementation).
#pragma once

#include <cstdint>
#include <string>

namespace karawaku {

using SystemHandle = std::intptr_t;  // an open file or search; opaque
inline constexpr SystemHandle kInvalidHandle = -1;

// Win32 error numbers the implementations produce.
enum SystemErrorNumber : std::uint32_t {
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorNoMoreFiles = 18,
  kErrorWriteProtect = 19,
  kErrorGenFailure = 31,
  kErrorSharingViolation = 32,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorNegativeSeek = 131,
  kErrorDirNotEmpty = 145,
  kErrorAlreadyExists = 183,
  kErrorFilenameExcedRange = 206,
  kErrorDirectory = 267,
};

// Access, sharing and creation values, as GENERIC_*, FILE_SHARE_* and the
// creation dispositions of CreateFileA.
enum FileAccess : std::uint32_t { kAccessNone = 0, kAccessRead = 0x80000000u, kAccessWrite = 0x40000000u };
enum FileShare : std::uint32_t { kShareRead = 1, kShareWrite = 2 };
enum FileCreation : std::uint32_t { kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4 };
enum FileMoveMethod : std::uint32_t { kFileBegin = 0, kFileCurrent = 1, kFileEnd = 2 };
inline constexpr std::uint32_t kInvalidSetFilePointer = 0xFFFFFFFFu;

// File attribute bits of a found entry, as FILE_ATTRIBUTE_*.
enum FileAttribute : std::uint32_t {
  kAttributeReadOnly = 0x01,
  kAttributeHidden = 0x02,
  kAttributeDirectory = 0x10,
  kAttributeArchive = 0x20,
  kAttributeReparsePoint = 0x400,  // a link, junction or mount point: not a folder of the tree
};

struct FindData {
  std::uint32_t attributes = 0;  // FileAttribute bits
  std::string name;              // entry name, CP932, no path
  std::uint32_t unknown = 0;     // FileAttribute bits not looked up yet (FindEntryDetails), else 0
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Current directory into buffer (size bytes with its NUL); length, the
  // size needed when too small, 0 on failure.
  virtual std::uint32_t GetCurrentDirectoryA(std::uint32_t size, char* buffer) = 0;
  // Absolute form of name into buffer; same results as above.
  virtual std::uint32_t GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) = 0;
  // The path of an existing file or folder as the file system holds it:
  // long names, stored letter case, every link on the way resolved. Same
  // results as above; 0 with 2 or 3 when it does not exist.
  virtual std::uint32_t GetLongPathNameA(const char* name, std::uint32_t size, char* buffer) = 0;
  // Opens or creates a file with normal attributes; kInvalidHandle on failure.
  // share is the FileShare the Win32 layer passes on; POSIX has no sharing
  // modes and the POSIX layer ignores it (no other program opens the files).
  virtual SystemHandle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                   std::uint32_t creation) = 0;
  // Reads up to size bytes at the file position; *read is 0 at the end.
  virtual bool ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) = 0;
  // Writes size bytes at the file position, at once, unbuffered.
  virtual bool WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) = 0;
  // New position, or kInvalidSetFilePointer on failure.
  virtual std::uint32_t SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) = 0;
  // Closes an open file; false (error 6) for a handle that is not one.
  virtual bool CloseHandle(SystemHandle handle) = 0;
  // Deletes a file; error 5 for a folder or a read-only file.
  virtual bool DeleteFileA(const char* name) = 0;
  virtual bool CreateDirectoryA(const char* name) = 0;  // default security; 183 when it exists
  virtual bool RemoveDirectoryA(const char* name) = 0;  // an empty folder only; 145 when not empty
  // First entry matching pattern; kInvalidHandle when none (error 2 or 3).
  virtual SystemHandle FindFirstFileA(const char* pattern, FindData* found) = 0;
  virtual bool FindNextFileA(SystemHandle search, FindData* found) = 0;  // false: 18 at the end
  // The same answers, save that an entry may come with only its name and
  // the directory and reparse-point bits known, the other bits left in
  // found->unknown for FindEntryDetails. A layer that learns every bit at
  // once answers as the calls above.
  virtual SystemHandle FindFirstKindA(const char* pattern, FindData* found) { return FindFirstFileA(pattern, found); }
  virtual bool FindNextKindA(SystemHandle search, FindData* found) { return FindNextFileA(search, found); }
  // Looks up found->unknown for the entry the search found last.
  virtual void FindEntryDetails(SystemHandle, FindData* found) { found->unknown = 0; }
  // Ends a search; false (error 6) for a handle that is not one.
  virtual bool FindClose(SystemHandle search) = 0;
  // The error of the latest call that failed, as a Win32 error number.
  virtual std::uint32_t GetLastError() = 0;
  // The character after the one at text in the ANSI code page (932); text
  // itself at its terminating NUL.
  virtual const char* CharNextA(const char* text) = 0;
};

// Owns an open file (FileHandle) or search (SearchHandle) and closes it once:
// when it goes, is given another, or on Reset.
template <bool (Platform::*Close)(SystemHandle)>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  UniqueHandle(Platform& os, SystemHandle handle) : os_(&os), handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : os_(other.os_), handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      os_ = other.os_;
      handle_ = other.Release();
    }
    return *this;
  }
  ~UniqueHandle() { Reset(); }

  SystemHandle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != kInvalidHandle; }
  void Reset() {
    if (handle_ != kInvalidHandle) (os_->*Close)(Release());
  }

 private:
  SystemHandle Release() {
    SystemHandle handle = handle_;
    handle_ = kInvalidHandle;
    return handle;
  }

  Platform* os_ = nullptr;
  SystemHandle handle_ = kInvalidHandle;
};

using FileHandle = UniqueHandle<&Platform::CloseHandle>;
using SearchHandle = UniqueHandle<&Platform::FindClose>;

}  // namespace karawaku
