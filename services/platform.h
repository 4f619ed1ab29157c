// The operating-system seam: every system call the core makes goes through
// Platform. Each call is shaped like the Win32 function it is named after and
// fails the same way: a false, invalid or zero result, with the reason left
// for GetLastError (a Win32 error number on every implementation). The calls
// are listed once, in KARAWAKU_PLATFORM_CALLS below.
#pragma once

#include <cstdint>
#include <string>

#include "services/failure.h"

namespace karawaku {

using SystemHandle = std::intptr_t;  // an open file or search; opaque
inline constexpr SystemHandle kInvalidHandle = -1;

// The Win32 error numbers the implementations produce: kError<Name> of
// KARAWAKU_SYSTEM_ERRORS (services/failure.h).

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
  // A link, junction or mount point: not a folder of the tree. The Win32
  // layer sets it only for a name-surrogate reparse point; one of another
  // kind (a cloud or deduplicated folder) is an ordinary folder.
  kAttributeReparsePoint = 0x400,
};

// Which file or folder a name reaches: the same pair means the same one,
// whatever the name (letter case, short names, links, mounts, drive letters).
struct FileIdentity {
  std::uint64_t volume = 0;  // volume serial number; natively the device
  std::uint64_t index = 0;   // file index on the volume; natively the inode
  bool operator==(const FileIdentity&) const = default;
};

struct FindData {
  std::uint32_t attributes = 0;  // FileAttribute bits
  std::string name;              // entry name, CP932, no path
  std::uint32_t unknown = 0;     // FileAttribute bits not looked up yet (FindEntryDetails), else 0
};

// Every call of the seam, written once; the interface, the forwarding base,
// the fault injector and the tracking wrapper are made from this list.
//   CALL(result, name, parameters, arguments, path, refusal): a call that can
//     fail; path is the argument naming a file, folder or pattern (nullptr:
//     none), refusal what it returns when it fails.
//   QUERY(result, name, parameters, arguments): a call that cannot fail.
// clang-format off
#define KARAWAKU_PLATFORM_CALLS(CALL, QUERY)                                                                         \
  /* Current directory into buffer (size bytes with its NUL); its length, the size needed when too small. */        \
  CALL(std::uint32_t, GetCurrentDirectoryA, (std::uint32_t size, char* buffer), (size, buffer), nullptr, 0)            \
  /* Absolute form of name into buffer; same results as above. */                                                   \
  CALL(std::uint32_t, GetFullPathNameA, (const char* name, std::uint32_t size, char* buffer), (name, size, buffer),     \
       name, 0)                                                                                                        \
  /* The path of an existing file or folder as the file system holds it: long names, stored letter case, every */   \
  /* link on the way resolved, and named from the root of its file system: natively not through a bind mount, */  \
  /* under Wine not through a drive letter mapped onto a folder. Same results as above; 2 or 3 when missing. */     \
  CALL(std::uint32_t, GetLongPathNameA, (const char* name, std::uint32_t size, char* buffer), (name, size, buffer),     \
       name, 0)                                                                                                        \
  /* The path of an existing file or folder that reaches it without a link: name as given when no component of */  \
  /* it (after the drive or the root) is a link or junction, so a mapped or substituted drive letter stays; else */  \
  /* the path the system names it by with every link resolved (Win32: GetFinalPathNameByHandleW; natively as */   \
  /* GetLongPathNameA). Same results as above; 2 or 3 when missing. */                                              \
  CALL(std::uint32_t, GetPathWithoutLinksA, (const char* name, std::uint32_t size, char* buffer),                      \
       (name, size, buffer), name, 0)                                                                                  \
  /* Opens or creates a regular file with normal attributes; 32 when another open's access or share conflicts */  \
  /* (Win32 sharing, kept by the POSIX layer with locks), 5 for a FIFO or device, and on POSIX for a link. */      \
  CALL(SystemHandle, CreateFileA,                                                                                      \
       (const char* name, std::uint32_t access, std::uint32_t share, std::uint32_t creation),                          \
       (name, access, share, creation), name, kInvalidHandle)                                                          \
  /* Reads up to size bytes at the file position; *read is 0 at the end. */                                          \
  CALL(bool, ReadFile, (SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read),                     \
       (file, buffer, size, read), nullptr, false)                                                                     \
  /* Writes size bytes at the file position, at once, unbuffered. */                                                 \
  CALL(bool, WriteFile, (SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written),             \
       (file, data, size, written), nullptr, false)                                                                    \
  /* The new position. */                                                                                            \
  CALL(std::uint32_t, SetFilePointer, (SystemHandle file, std::int32_t distance, std::uint32_t method),                \
       (file, distance, method), nullptr, kInvalidSetFilePointer)                                                      \
  /* Ends the file at its position: what lies after it is cut off. */                                                \
  CALL(bool, SetEndOfFile, (SystemHandle file), (file), nullptr, false)                                                \
  /* Closes an open file; 6 for a handle that is not one. */                                                         \
  CALL(bool, CloseHandle, (SystemHandle handle), (handle), nullptr, false)                                             \
  /* Deletes a file; 5 for a folder or a read-only file, 32 while another handle has it open with access. */       \
  CALL(bool, DeleteFileA, (const char* name), (name), name, false)                                                     \
  /* Makes a folder with default security; 183 when a folder reached without a link is there, 267 when a file */ \
  /* or a link is, 3 when a link or file stands on the way: nothing is made through a link. like: nullptr, or */    \
  /* the folder the new one copies: natively its permission bits, less the umask (as cp -r); the Win32 layer */     \
  /* makes the folder as CreateDirectory does and takes nothing from like. */                                       \
  CALL(bool, CreateDirectoryA, (const char* name, const char* like = nullptr), (name, like), name, false)              \
  /* Removes an empty folder only; 145 when not empty. Never through a link: a link or junction on the way */        \
  /* answers 3, a name that is itself a link, junction or mount point 2, as a folder that is not there. */           \
  CALL(bool, RemoveDirectoryA, (const char* name), (name), name, false)                                                \
  /* First entry matching pattern; 2 or 3 when none. */                                                              \
  CALL(SystemHandle, FindFirstFileA, (const char* pattern, FindData* found), (pattern, found), pattern, kInvalidHandle)\
  /* The next entry; 18 at the end. */                                                                               \
  CALL(bool, FindNextFileA, (SystemHandle search, FindData* found), (search, found), nullptr, false)                   \
  /* The listing by kind: the same answers, save that an entry may come with only its name and the directory and */ \
  /* reparse-point bits known, the other bits left in found->unknown for FindEntryDetails. A layer that learns */    \
  /* every bit at once answers as the two calls above. The walk's listing: never through a link, so a link or */    \
  /* junction on the way to the pattern's folder, or that folder being one, answers 3. */                           \
  CALL(SystemHandle, FindFirstKindA, (const char* pattern, FindData* found), (pattern, found), pattern, kInvalidHandle)\
  CALL(bool, FindNextKindA, (SystemHandle search, FindData* found), (search, found), nullptr, false)                   \
  /* Looks up found->unknown for the entry the search found last; a bit it cannot learn stays as listed. */          \
  QUERY(void, FindEntryDetails, (SystemHandle search, FindData* found), (search, found))                              \
  /* Which file or folder name reaches, links followed (GetFileInformationByHandle on a handle opened with */      \
  /* backup semantics); 2 or 3 when it does not exist. */                                                           \
  CALL(bool, GetFileIdentityA, (const char* name, FileIdentity* identity), (name, identity), name, false)             \
  /* Ends a search; 6 for a handle that is not one. */                                                               \
  CALL(bool, FindClose, (SystemHandle search), (search), nullptr, false)                                               \
  /* The error of the latest call that failed, as a Win32 error number. */                                           \
  QUERY(std::uint32_t, GetLastError, (), ())                                                                           \
  /* The character after the one at text in the ANSI code page (932); text itself at its terminating NUL. */         \
  QUERY(const char*, CharNextA, (const char* text), (text))
// clang-format on

// The seam's calls as pure virtual functions: a layer or wrapper that leaves
// one out cannot be made.
class Platform {
 public:
  virtual ~Platform() = default;

#define KARAWAKU_DECLARE_CALL(Result, Name, Parameters, Arguments, ...) virtual Result Name Parameters = 0;
  KARAWAKU_PLATFORM_CALLS(KARAWAKU_DECLARE_CALL, KARAWAKU_DECLARE_CALL)
#undef KARAWAKU_DECLARE_CALL
};

// One value per call of the seam, in the order of KARAWAKU_PLATFORM_CALLS.
#define KARAWAKU_CALL_KIND(Result, Name, ...) k##Name,
enum class SystemCall : std::uint8_t { KARAWAKU_PLATFORM_CALLS(KARAWAKU_CALL_KIND, KARAWAKU_CALL_KIND) };
#undef KARAWAKU_CALL_KIND

// Passes every call to another Platform: the base of a wrapper, which
// overrides only the calls it changes (as LLVM's ProxyFileSystem) and learns
// how each call that can fail went from Answered.
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& next) : next_(next) {}

 protected:
  Platform& Next() const { return next_; }
  // After each call that can fail has been passed on: its path argument
  // (nullptr: none) and whether it succeeded; the next layer's GetLastError
  // still tells why it failed.
  virtual void Answered(SystemCall /*call*/, const char* /*path*/, bool /*succeeded*/) {}

 public:
#define KARAWAKU_FORWARD_CALL(Result, Name, Parameters, Arguments, Path, Refusal) \
  Result Name Parameters override {                                               \
    const Result result = next_.Name Arguments;                                   \
    Answered(SystemCall::k##Name, Path, result != (Refusal));                     \
    return result;                                                                \
  }
#define KARAWAKU_FORWARD_QUERY(Result, Name, Parameters, Arguments) \
  Result Name Parameters override {                                 \
    return next_.Name Arguments;                                    \
  }
  KARAWAKU_PLATFORM_CALLS(KARAWAKU_FORWARD_CALL, KARAWAKU_FORWARD_QUERY)
#undef KARAWAKU_FORWARD_CALL
#undef KARAWAKU_FORWARD_QUERY

 private:
  Platform& next_;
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
