// The real system layer for Windows builds, below the seam: thin calls into
// Win32. HANDLE values travel as SystemHandle; INVALID_HANDLE_VALUE is -1.
// Names the system hands out (listings, the current directory, long paths)
// are read with the wide calls and converted without best fit, so a name
// with no exact CP932 form is never given out as another name.
#include "services/win32/win32_platform.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "services/sharing_bytes.h"
#include "services/transient_retry.h"
#include "services/win32/win32_calls.h"
#include "services/win32/windows_gateway.h"

namespace karawaku {

Win32Calls& SystemCalls() {
  // GetFinalPathNameByHandleW where the system has it (Vista and later).
  const auto find = [](const char* module, const char* name) {
    return reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA(module), name));
  };
  static Win32Calls calls{
      ::FindFirstFileW,
      ::FindNextFileW,
      ::GetFileAttributesW,
      ::CreateFileW,
      reinterpret_cast<Win32Calls::FinalPathName>(find("kernel32.dll", "GetFinalPathNameByHandleW")),
      reinterpret_cast<Win32Calls::ListFolder>(find("ntdll.dll", "NtQueryDirectoryFile"))};
  return calls;
}

const NtCalls& Ntdll() {
  static const NtCalls calls = [] {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    const auto find = [ntdll](const char* name) { return reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, name)); };
    return NtCalls{reinterpret_cast<NtCalls::Create>(find("NtCreateFile")),
                   reinterpret_cast<NtCalls::Information>(find("NtQueryInformationFile")),
                   reinterpret_cast<NtCalls::Information>(find("NtSetInformationFile")),
                   reinterpret_cast<NtCalls::ToError>(find("RtlNtStatusToDosError"))};
  }();
  return calls;
}

void HeldWay::Push(std::wstring path, SystemHandle handle, std::wstring final) {
  paths_.push_back(std::move(path));
  handles_.push_back(handle);
  finals_.push_back(std::move(final));
  made_.emplace_back();
}

void HeldWay::KeepMade(const std::wstring& name, SystemHandle made) {
  if (made_.empty() || made_.back().size() >= kMadeKept) {
    ::CloseHandle(reinterpret_cast<HANDLE>(made));
    return;
  }
  made_.back().emplace_back(name, made);
}

SystemHandle HeldWay::TakeMade(std::size_t i, const std::wstring& name) {
  if (i >= made_.size()) return kInvalidHandle;
  std::vector<std::pair<std::wstring, SystemHandle>>& kept = made_[i];
  for (auto at = kept.begin(); at != kept.end(); ++at) {
    if (at->first != name) continue;
    const SystemHandle made = at->second;
    kept.erase(at);
    return made;
  }
  return kInvalidHandle;
}

void HeldWay::Release(std::size_t from) {
  while (paths_.size() > from) {
    for (const auto& kept : made_.back()) ::CloseHandle(reinterpret_cast<HANDLE>(kept.second));
    ::CloseHandle(reinterpret_cast<HANDLE>(handles_.back()));
    paths_.pop_back();
    handles_.pop_back();
    finals_.pop_back();
    made_.pop_back();
  }
}

void HeldWay::ReleaseFrom(const std::wstring& folder) {
  const std::size_t separator = folder.rfind(L'\\');
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    const std::wstring& path = paths_[i];
    if (path.size() >= folder.size() && ::_wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
        (path.size() == folder.size() || path[folder.size()] == L'\\')) {
      Release(i);
      return;
    }
    // A folder kept from its making, in the i-th folder held.
    if (separator == std::wstring::npos || path.size() != separator ||
        ::_wcsnicmp(path.c_str(), folder.c_str(), separator) != 0) {
      continue;
    }
    std::vector<std::pair<std::wstring, SystemHandle>>& kept = made_[i];
    for (auto at = kept.begin(); at != kept.end(); ++at) {
      if (::_wcsicmp(at->first.c_str(), folder.c_str() + separator + 1) != 0) continue;
      ::CloseHandle(reinterpret_cast<HANDLE>(at->second));
      kept.erase(at);
      break;
    }
  }
}

namespace {

constexpr int kMaxNameChars = 260;  // the A calls' limit: 261 characters give 206

// CP932 of wide; false when a character has no exact form. In name, those
// characters are the default "?", a name no call takes.
bool ToAnsi(const wchar_t* wide, int length, std::string* name) {
  BOOL usedDefault = FALSE;
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, "?", &usedDefault);
  name->assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, name->data(), size, "?", &usedDefault);
  }
  return size > 0 && usedDefault == FALSE;
}

// UTF-16 of a CP932 name; false (error 123) for bytes with no character.
bool ToWide(const char* ansi, std::wstring* wide) {
  const int size = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, nullptr, 0);
  if (size <= 0) return false;
  wide->assign(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, wide->data(), size);
  wide->pop_back();  // the NUL
  return true;
}

// A path into buffer as the A calls give it: its length, or the size needed.
std::uint32_t Answer(const std::wstring& wide, std::uint32_t size, char* buffer) {
  std::string ansi;
  if (!ToAnsi(wide.data(), static_cast<int>(wide.size()), &ansi) && !wide.empty()) {
    ::SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  if (size < ansi.size() + 1) return static_cast<std::uint32_t>(ansi.size() + 1);
  ansi.copy(buffer, ansi.size());
  buffer[ansi.size()] = '\0';
  return static_cast<std::uint32_t>(ansi.size());
}

HANDLE ToHandle(SystemHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

SystemHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<SystemHandle>(handle);
}

// Whether a reparse point with this tag may stand for another folder: a
// name surrogate (a link, a junction, a mount point), or one without a tag,
// as Wine gives its links and mount points. Any other tag (cloud files,
// deduplication) is the folder itself, its reparse point the filter's.
bool MayBeLink(DWORD tag) {
  return tag == 0 || (tag & kReparseTagNameSurrogate) != 0;
}

// The attributes of a found entry, the reparse-point bit only for one that
// may be a link (tag: its reparse tag).
DWORD LinkAttributes(DWORD attributes, DWORD tag) {
  const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return reparse && !MayBeLink(tag) ? attributes & ~DWORD{FILE_ATTRIBUTE_REPARSE_POINT} : attributes;
}

void CopyFound(const WIN32_FIND_DATAW& data, FindData* found) {
  found->attributes = LinkAttributes(data.dwFileAttributes, data.dwReserved0);
  ToAnsi(data.cFileName, -1, &found->name);
  if (!found->name.empty()) found->name.pop_back();  // the NUL
}

// The path of an open file with links resolved, without the "\\?\" prefix;
// empty when the system cannot tell, *missing set when the path is not there.
std::wstring FinalPath(const std::wstring& path, bool* missing) {
  const Win32Calls::FinalPathName call = SystemCalls().finalPathNameByHandle;
  if (call == nullptr) return std::wstring();
  const HANDLE file = SystemCalls().createFile(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return std::wstring();
  }
  wchar_t final[1024];
  const DWORD length = call(file, final, 1024, 0);  // FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
  ::CloseHandle(file);
  if (length == 0 || length >= 1024) return std::wstring();
  std::wstring result(final, length);
  if (result.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + result.substr(8);
  if (result.rfind(L"\\\\?\\", 0) == 0) return result.substr(4);
  return result;
}

// The full path of name as the A calls resolve it (the ANSI code page, the
// current directory); empty when it has none.
std::wstring FullPathOf(const char* name) {
  wchar_t wide[kMaxNameChars + 1];
  if (::MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kMaxNameChars + 1) == 0) return std::wstring();
  wchar_t full[1024];
  const DWORD length = ::GetFullPathNameW(wide, 1024, full, nullptr);
  if (length == 0 || length >= 1024) return std::wstring();
  std::wstring path(full, length);
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// Where the components of a full path begin: after "X:\", "\\server\share\"
// or the same behind "\\?\".
std::size_t RootLength(const std::wstring& full) {
  std::size_t start = 0;
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    start = 8;
  } else if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
    start = 4;
  } else if (full.rfind(L"\\\\", 0) == 0) {
    start = 2;
  }
  if (start != 2 && start != 8) return full.size() > start + 2 && full[start + 1] == L':' ? start + 3 : full.size();
  const std::size_t server = full.find(L'\\', start);
  const std::size_t share = server == std::wstring::npos ? server : full.find(L'\\', server + 1);
  return share == std::wstring::npos ? full.size() : share + 1;
}

// The volume and file index of what path reaches, links followed.
bool IdentityOf(const std::wstring& path, FileIdentity* identity) {
  const HANDLE file = SystemCalls().createFile(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL ok = ::GetFileInformationByHandle(file, &info);
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (ok == FALSE) return ::SetLastError(error), false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

// Under Wine, the folder that a drive's link in the prefix's dosdevices
// leads to, as its mount manager reads the link (a Unix path, or one from
// dosdevices); empty when it cannot tell.
std::string DriveTarget(wchar_t letter) {
  struct UnixDrive {  // Wine's mountmgr_unix_drive
    ULONG size, type, fs_type;
    DWORD serial;
    ULONGLONG unix_dev;
    WCHAR letter;
    USHORT mount_point, device, label;
  };
  constexpr DWORD kQueryUnixDrive = 0x6D4084;  // Wine's IOCTL_MOUNTMGR_QUERY_UNIX_DRIVE
  const HANDLE manager = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return std::string();
  UnixDrive query{};
  query.size = sizeof query;
  query.letter = letter;
  union {
    UnixDrive drive;
    char bytes[4096];
  } answer{};
  DWORD got = 0;
  const BOOL ok =
      ::DeviceIoControl(manager, kQueryUnixDrive, &query, sizeof query, &answer, sizeof answer - 1, &got, nullptr);
  ::CloseHandle(manager);
  const USHORT at = answer.drive.mount_point;
  if (ok == FALSE || at < sizeof(UnixDrive) || at >= got) return std::string();
  return std::string(answer.bytes + at);
}

// A Unix name that Wine gives through a drive's link in dosdevices
// (".../dosdevices/v:/x"), named through the folder the link leads to.
std::string PastDriveLink(const std::string& unix) {
  const std::string folder = "/dosdevices/";
  const std::size_t at = unix.rfind(folder);
  if (at == std::string::npos) return unix;
  const std::size_t letter = at + folder.size();
  const std::size_t rest = letter + 2;
  const char drive = unix.size() >= rest ? static_cast<char>(unix[letter] | 0x20) : '\0';
  if (drive < 'a' || drive > 'z' || unix[letter + 1] != ':' || (unix.size() > rest && unix[rest] != '/')) return unix;
  std::string target = DriveTarget(static_cast<wchar_t>(drive));
  if (target.empty()) return unix;
  if (target[0] != '/') target = unix.substr(0, letter) + target;
  return target + unix.substr(rest);
}

// Under Wine, a path on a drive letter mapped onto a folder, named on the
// drive of the Unix root instead, where the folders above it are seen; as
// given elsewhere, or when Z: is no such drive. Wine names a drive's folders
// through its link in dosdevices: named past it.
std::wstring OnRootDrive(const std::wstring& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  static const auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr || path.size() < 3 || path[1] != L':' || path[2] != L'\\') return path;
  char* const named = unix_name(path.c_str());
  if (named == nullptr) return path;
  const std::string unix = PastDriveLink(named);
  ::HeapFree(::GetProcessHeap(), 0, named);
  std::wstring on_root = L"Z:";
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, unix.c_str(), -1, nullptr, 0);
  if (size > 1) {
    std::wstring rest(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, unix.c_str(), -1, rest.data(), size);
    rest.pop_back();
    for (wchar_t& c : rest) c = c == L'/' ? L'\\' : c;
    on_root += rest;
  }
  wchar_t full[1024];  // "..\drive_c" from dosdevices collapsed
  const DWORD length = ::GetFullPathNameW(on_root.c_str(), 1024, full, nullptr);
  if (length > 0 && length < 1024) on_root.assign(full, length);
  if (on_root.size() < 3 || ::_wcsicmp(on_root.c_str(), path.c_str()) == 0) return path;
  FileIdentity given, found;
  return IdentityOf(path, &given) && IdentityOf(on_root, &found) && given == found ? on_root : path;
}

// Whether the reparse point at path leads to itself: a volume mounted there
// (Wine marks every Unix mount point so), not a link or a junction.
bool LeadsToItself(const std::wstring& path) {
  bool missing = false;
  const std::wstring final = FinalPath(path, &missing);
  return !final.empty() && ::_wcsicmp(final.c_str(), path.c_str()) == 0;
}

// The attributes of path, the reparse-point bit only for one that may be
// a link (MayBeLink), *tag its tag (0 for none).
DWORD AttributesOf(const std::wstring& path, DWORD* tag) {
  *tag = 0;
  DWORD attributes = SystemCalls().getFileAttributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
  WIN32_FIND_DATAW data;
  const HANDLE search = SystemCalls().findFirstFile(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return attributes;
  ::FindClose(search);
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) *tag = data.dwReserved0;
  if (!MayBeLink(*tag)) attributes &= ~DWORD{FILE_ATTRIBUTE_REPARSE_POINT};
  return attributes;
}

// Whether the component at path leads elsewhere: a reparse point that may be
// a link, save a mount point or an untagged one that leads to itself (a
// volume mounted there; Wine marks every Unix mount point so).
bool IsLinkAt(const std::wstring& path, DWORD attributes, DWORD tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return (tag != 0 && tag != kReparseTagMountPoint) || !LeadsToItself(path);
}

// 0 when the components of full after its root lead to the folder without a
// link or junction and the folder is no link itself; else the error of a
// path that is not there: 3 for one on the way, 2 for the last. A volume
// mounted on the way is passed (under Wine a /tmp or /home of its own is
// one). A component that is not there ends the check: the removal reports it.
DWORD LinkOnTheWay(const std::wstring& full) {
  for (std::size_t end = full.find(L'\\', RootLength(full));; end = full.find(L'\\', end + 1)) {
    const bool last = end == std::wstring::npos;
    const std::wstring prefix = full.substr(0, end);
    DWORD tag = 0;
    const DWORD attributes = AttributesOf(prefix, &tag);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      if (last) return ERROR_FILE_NOT_FOUND;
      if (IsLinkAt(prefix, attributes, tag)) return ERROR_PATH_NOT_FOUND;
    }
    if (last) return 0;
  }
}

// Whether the folder lists an entry other than "." and "..": such a folder
// stays refused however long one waits. The last error is kept.
bool HoldsEntries(const std::wstring& folder) {
  const DWORD error = ::GetLastError();
  WIN32_FIND_DATAW data;
  const HANDLE search = SystemCalls().findFirstFile((folder + L"\\*").c_str(), &data);
  bool found = false;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring entry = data.cFileName;
      found = entry != L"." && entry != L"..";
    } while (!found && SystemCalls().findNextFile(search, &data));
    ::FindClose(search);
  }
  ::SetLastError(error);
  return found;
}

}  // namespace

Win32Platform::Win32Platform() : Win32Platform([](int ms) { ::Sleep(static_cast<DWORD>(ms)); }) {}

// Only a folder that is still there, named exactly: a deleted one (Wine
// keeps its path) answers 2, a name without CP932 form 123.
std::uint32_t Win32Platform::GetCurrentDirectoryA(std::uint32_t size, char* buffer) {
  wchar_t wide[MAX_PATH + 1];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, wide);
  if (length == 0) return 0;
  if (length > MAX_PATH) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (::GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES) return 0;
  return Answer(std::wstring(wide, length), size, buffer);
}

std::uint32_t Win32Platform::GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) {
  return ::GetFullPathNameA(name, size, buffer, nullptr);
}

std::uint32_t Win32Platform::GetLongPathNameA(const char* name, std::uint32_t size, char* buffer) {
  std::wstring wide;
  if (!ToWide(name, &wide)) return ::SetLastError(ERROR_INVALID_NAME), 0;
  bool missing = false;
  std::wstring final = FinalPath(wide, &missing);
  if (missing) return 0;  // 2, or 3 for a missing folder on the way
  if (final.empty()) {
    wchar_t longer[1024];
    const DWORD length = ::GetLongPathNameW(wide.c_str(), longer, 1024);
    if (length == 0 || length >= 1024) return 0;
    final.assign(longer, length);
  }
  final = OnRootDrive(final);
  if (!wide.empty() && wide.back() == L'\\' && final.back() != L'\\') final += L'\\';
  return Answer(final, size, buffer);
}

// name itself unless a component of it, after its root, is a link or a
// junction (IsLinkAt): then the final path of what it reaches.
std::uint32_t Win32Platform::GetPathWithoutLinksA(const char* name, std::uint32_t size, char* buffer) {
  std::wstring wide;
  if (!ToWide(name, &wide)) return ::SetLastError(ERROR_INVALID_NAME), 0;
  const std::wstring full = FullPathOf(name);
  if (full.empty()) return ::SetLastError(ERROR_PATH_NOT_FOUND), 0;
  bool link = false;
  for (std::size_t end = full.find(L'\\', RootLength(full)); !link; end = full.find(L'\\', end + 1)) {
    const std::wstring prefix = full.substr(0, end);
    DWORD tag = 0;
    const DWORD attributes = prefix.size() <= RootLength(full) ? FILE_ATTRIBUTE_DIRECTORY : AttributesOf(prefix, &tag);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;  // 2, or 3 for a missing folder on the way
    link = IsLinkAt(prefix, attributes, tag);
    if (end == std::wstring::npos) break;
  }
  if (!link) {
    const std::size_t length = std::strlen(name);
    if (size < length + 1) return static_cast<std::uint32_t>(length + 1);
    std::memcpy(buffer, name, length + 1);
    return static_cast<std::uint32_t>(length);
  }
  bool missing = false;
  std::wstring final = FinalPath(wide, &missing);
  if (final.empty()) return missing ? 0 : (::SetLastError(ERROR_PATH_NOT_FOUND), 0);
  if (wide.back() == L'\\' && final.back() != L'\\') final += L'\\';
  return Answer(final, size, buffer);
}

namespace {

std::uint64_t Bit(std::uint64_t byte) {
  return std::uint64_t{1} << byte;
}

// One of the sharing bytes as a byte-range lock: 0 when taken, else the
// lock's error (33 when another open holds it so that this lock cannot be).
DWORD LockByte(HANDLE file, std::uint64_t byte, bool exclusive) {
  const std::uint64_t offset = kShareBytes + byte;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return ::LockFileEx(file, flags, 0, 1, 0, &at) != FALSE ? 0 : ::GetLastError();
}

void ReleaseSharing(HANDLE file, unsigned held) {
  for (std::uint64_t byte = 0; byte < kShareByteCount; ++byte) {
    if ((held & Bit(byte)) == 0) continue;
    const std::uint64_t offset = kShareBytes + byte;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    ::UnlockFileEx(file, 0, 1, 0, &at);
  }
}

// Whether another open holds the byte at all: an exclusive lock taken and
// given back at once (an open that looks at the byte in that moment takes it
// for held: the safe side). From a handle without write access Wine sets it
// on the Unix file as a read lock, which meets only the write locks of the
// POSIX layer (its write-only opens hold every byte so).
bool HeldByAnother(HANDLE file, std::uint64_t byte) {
  const DWORD error = LockByte(file, byte, true);
  if (error == 0) ReleaseSharing(file, static_cast<unsigned>(Bit(byte)));
  return error == ERROR_LOCK_VIOLATION;
}

// The Win32 sharing rules in the POSIX layer's bytes, beside the share mode
// that the system keeps: on Windows they refuse nothing the share mode
// allows; under Wine they are what an open of karawaku sees, and they meet
// karawaku's opens. A byte the open also checks is locked exclusively, the
// lock itself being the check; the others are shared where the handle
// reads. True when the open may share the file with every other; *held:
// the bytes taken. A file system without byte-range locks keeps the share
// mode alone (Wine, too, answers success there).
bool JoinSharing(HANDLE file, std::uint32_t access, std::uint32_t share, unsigned* held) {
  *held = 0;
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  if (!reads && !writes) return true;
  std::uint64_t takes = 0;
  std::uint64_t checks = Bit(kDeleting);
  if (reads) takes |= Bit(kHasRead), checks |= Bit(kDeniesRead);
  if (writes) takes |= Bit(kHasWrite), checks |= Bit(kDeniesWrite);
  if ((share & FILE_SHARE_READ) == 0) takes |= Bit(kDeniesRead), checks |= Bit(kHasRead);
  if ((share & FILE_SHARE_WRITE) == 0) takes |= Bit(kDeniesWrite), checks |= Bit(kHasWrite);
  for (std::uint64_t byte = 0; byte < kShareByteCount; ++byte) {
    if ((takes & Bit(byte)) == 0) continue;
    const DWORD error = LockByte(file, byte, !reads || (checks & Bit(byte)) != 0);
    if (error == ERROR_LOCK_VIOLATION) return false;
    if (error == 0) *held |= static_cast<unsigned>(Bit(byte));
  }
  for (std::uint64_t byte = 0; byte < kShareByteCount; ++byte) {
    if ((checks & ~takes & Bit(byte)) != 0 && HeldByAnother(file, byte)) return false;
  }
  return true;
}

// Whether name opens as a disk file or folder. Wine opens a Unix FIFO as a
// pipe and a device as a character device, without waiting; a link to
// nothing does not open.
bool OpensOnDisk(const char* name) {
  const HANDLE file = ::CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
  ::CloseHandle(file);
  return disk;
}

}  // namespace

// Only files on disk: what opens as a pipe or a device, or a name that a new
// file may not take though nothing on disk opens under it (Wine: a FIFO, a
// link to nothing), is refused as access denied, as on the POSIX layer.
SystemHandle Win32Platform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                        std::uint32_t creation) {
  const HANDLE file = ::CreateFileA(name, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ::SetLastError(error == ERROR_FILE_EXISTS && !OpensOnDisk(name) ? ERROR_ACCESS_DENIED : error);
    return kInvalidHandle;
  }
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    ::SetLastError(ERROR_ACCESS_DENIED);
    return kInvalidHandle;
  }
  const DWORD opened = ::GetLastError();  // 183 for an existing file opened or replaced
  unsigned held = 0;
  if (!JoinSharing(file, access, share, &held)) {
    ReleaseSharing(file, held);
    ::CloseHandle(file);
    ::SetLastError(ERROR_SHARING_VIOLATION);
    return kInvalidHandle;
  }
  if (held != 0) sharing_bytes_[FromHandle(file)] = held;
  if (creation == CREATE_NEW && (access & GENERIC_WRITE) != 0) {
    // A new file opened for writing keeps its first block from the start,
    // its size still 0: on a disk that fills up later its first bytes still
    // fit. Where the file system cannot, nothing is kept.
    FILE_ALLOCATION_INFO keep{};
    keep.AllocationSize.QuadPart = 4096;
    ::SetFileInformationByHandle(file, FileAllocationInfo, &keep, sizeof keep);
  }
  ::SetLastError(opened);
  return FromHandle(file);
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

bool Win32Platform::SetEndOfFile(SystemHandle file) {
  return ::SetEndOfFile(ToHandle(file)) != FALSE;
}

bool Win32Platform::CloseHandle(SystemHandle handle) {
  // Its sharing bytes go first: Windows frees the locks of a closed handle
  // only in its own time.
  if (const auto held = sharing_bytes_.find(handle); held != sharing_bytes_.end()) {
    ReleaseSharing(ToHandle(handle), held->second);
    sharing_bytes_.erase(held);
  }
  return ::CloseHandle(ToHandle(handle)) != FALSE;
}

// A file that an open of the POSIX layer reads or writes stays, as one that
// a Win32 open holds without sharing deletion: seen through a handle that
// shares everything and holds kDeleting while the system deletes. Where no
// such handle opens (a file another open does not share writing with, a
// read-only file, a folder), the system answers alone.
bool Win32Platform::DeleteFileA(const char* name) {
  const HANDLE file =
      ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ::DeleteFileA(name) != FALSE;
  bool held = false;
  unsigned deleting = 0;
  if (::GetFileType(file) == FILE_TYPE_DISK) {
    const DWORD error = LockByte(file, kDeleting, false);
    deleting = error == 0 ? 1u << kDeleting : 0;
    held = error == ERROR_LOCK_VIOLATION || HeldByAnother(file, kHasRead) || HeldByAnother(file, kHasWrite);
  }
  const bool deleted = !held && ::DeleteFileA(name) != FALSE;
  const DWORD error = held ? DWORD{ERROR_SHARING_VIOLATION} : ::GetLastError();
  ReleaseSharing(file, deleting);
  ::CloseHandle(file);
  ::SetLastError(error);
  return deleted;
}

namespace {

// What stands on the way to full, checked component by component: a volume
// mounted on the way is passed (Wine marks every Unix mount point so).
enum class Way { kFolders, kNotAFolderOnTheWay, kLink, kFile };
Way WayTo(const std::wstring& full) {
  for (std::size_t end = full.find(L'\\', RootLength(full));; end = full.find(L'\\', end + 1)) {
    const bool last = end == std::wstring::npos;
    const std::wstring prefix = full.substr(0, end);
    DWORD tag = 0;
    const DWORD attributes = AttributesOf(prefix, &tag);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Way::kFolders;  // the call itself answers for what is missing
    const bool link = IsLinkAt(prefix, attributes, tag);
    const bool file = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (link || file) {
      if (!last) return Way::kNotAFolderOnTheWay;
      return link ? Way::kLink : Way::kFile;
    }
    if (last) return Way::kFolders;
  }
}

// Whether full is a link to nothing: Windows lists it as the link it is;
// Wine lists it not at all and answers its name with 18, a missing one 2.
bool IsLinkToNothing(const std::wstring& full) {
  WIN32_FIND_DATAW data;
  const HANDLE search = SystemCalls().findFirstFile(full.c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    ::FindClose(search);
    return false;
  }
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

// The folder that holds full.
std::wstring HolderOf(const std::wstring& full) {
  const std::size_t separator = full.rfind(L'\\');
  if (separator == std::wstring::npos || separator < RootLength(full)) return std::wstring();
  return full.substr(0, separator);
}

// NtCreateFile's dispositions and options, and the information classes used.
constexpr ULONG kOpen = 1;                       // FILE_OPEN
constexpr ULONG kCreate = 2;                     // FILE_CREATE
constexpr ULONG kFolderOptions = 0x1 | 0x20;     // FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kNoReparse = 0x200000 | 0x4000;  // FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG kCaseInsensitive = 0x40;         // OBJ_CASE_INSENSITIVE
constexpr ULONG kDispositionInformation = 13;    // FileDispositionInformation
constexpr ULONG kAttributeTagInformation = 35;   // FileAttributeTagInformation

struct AttributeTag {
  ULONG attributes;
  ULONG tag;
};

bool HasNtCalls() {
  const NtCalls& nt = Ntdll();
  return nt.createFile != nullptr && nt.queryInformation != nullptr && nt.setInformation != nullptr &&
         nt.statusToError != nullptr;
}

// The entry name in folder opened as NtCreateFile opens it (a name relative
// to the folder's handle); the status, *opened set on success.
NTSTATUS OpenIn(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                ULONG options, HANDLE* opened) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = folder;
  attributes.ObjectName = &text;
  attributes.Attributes = kCaseInsensitive;
  IO_STATUS_BLOCK io{};
  return Ntdll().createFile(opened, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                            options, nullptr, 0);
}

// The attributes and reparse tag of an open entry, by its handle.
bool AttributeTagOf(HANDLE file, AttributeTag* info) {
  IO_STATUS_BLOCK io{};
  return Ntdll().queryInformation(file, &io, info, sizeof *info, kAttributeTagInformation) >= 0;
}

DWORD ErrorOf(NTSTATUS status) {
  return Ntdll().statusToError(status);
}

// The path of an open folder as the system names it, links resolved; empty
// when it cannot tell.
std::wstring FinalPathOf(HANDLE file) {
  const Win32Calls::FinalPathName call = SystemCalls().finalPathNameByHandle;
  if (call == nullptr) return std::wstring();
  wchar_t final[1024];
  const DWORD length = call(file, final, 1024, 0);
  return length == 0 || length >= 1024 ? std::wstring() : std::wstring(final, length);
}

// Whether the entry whose final path is final lies elsewhere than directly
// in the folder whose final path is holder: Wine 8 opens the target of a
// link whatever the flags, so a link put in place between a component's
// check and its opening shows only here. Where either is unknown, no.
bool Elsewhere(const std::wstring& holder, const std::wstring& final) {
  if (holder.empty() || final.empty()) return false;
  const std::size_t separator = final.rfind(L'\\');
  if (separator == std::wstring::npos) return true;
  const std::size_t above = holder.back() == L'\\' ? separator + 1 : separator;
  return above != holder.size() || ::_wcsnicmp(final.c_str(), holder.c_str(), above) != 0;
}

// Whether the entry at path, opened in the folder whose final path is
// holder, lies elsewhere. Under Wine a folder that a drive letter is mapped
// onto is named from that drive ("K:\"), not from its holder's: where the
// two finals begin at different roots they cannot tell, and a second look
// by name does (a link put there since shows as one).
bool LeadsElsewhere(const std::wstring& holder, const std::wstring& final, const std::wstring& path) {
  const std::size_t root = RootLength(final);
  const bool sameRoot = root == RootLength(holder) && ::_wcsnicmp(final.c_str(), holder.c_str(), root) == 0;
  if (holder.empty() || final.empty() || sameRoot) return Elsewhere(holder, final);
  DWORD tag = 0;
  const DWORD attributes = AttributesOf(path, &tag);
  return attributes == INVALID_FILE_ATTRIBUTES || IsLinkAt(path, attributes, tag);
}

// The way to a folder as HoldWay found it: the folder's handle when every
// component was checked and held; else what stopped the checks (way, link),
// or nothing (kFolders): a component missing or not to be opened, and the
// call then goes by path and answers for it.
struct HeldFolder {
  HANDLE folder = nullptr;
  Way way = Way::kFolders;
  bool link = false;    // the component that stopped the checks is a link, not a file
  bool reused = false;  // folders held from an earlier call were taken, so a failure may be theirs
  std::wstring final;   // the folder's path as the system names it, or empty
};

// Holds the way to full in held, from what it holds already: each component
// not held yet is checked as WayTo checks it, then opened relative to its
// holder without following a reparse point; its handle's attributes must
// still say a folder and no link, and its final path one in its holder: one
// swapped since the check is not entered.
HeldFolder HoldWay(HeldWay& held, const std::wstring& full) {
  HeldFolder result;
  const std::size_t root = RootLength(full);
  if (!HasNtCalls() || root >= full.size()) return result;
  std::vector<std::size_t> ends{root};  // ends[i]: the length of the i-th folder's path, the root first
  for (std::size_t end = full.find(L'\\', root); end != std::wstring::npos; end = full.find(L'\\', end + 1)) {
    ends.push_back(end);
  }
  ends.push_back(full.size());
  std::size_t kept = 0;
  while (kept < held.Size() && kept < ends.size() && held.Path(kept).size() == ends[kept] &&
         full.compare(0, ends[kept], held.Path(kept)) == 0) {
    ++kept;
  }
  held.Release(kept);
  result.reused = kept > 1;
  if (kept == 0) {
    const HANDLE drive = SystemCalls().createFile(full.substr(0, root).c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (drive == INVALID_HANDLE_VALUE) return result;
    held.Push(full.substr(0, root), FromHandle(drive), FinalPathOf(drive));
    kept = 1;
  }
  for (std::size_t i = kept; i < ends.size(); ++i) {
    const bool last = i + 1 == ends.size();
    const std::wstring prefix = full.substr(0, ends[i]);
    const std::size_t start = ends[i - 1] == root ? root : ends[i - 1] + 1;
    if (const SystemHandle made = held.TakeMade(i - 1, prefix.substr(start)); made != kInvalidHandle) {
      const std::wstring& above = held.Final(i - 1);
      std::wstring final = above.empty() ? above : above + (above.back() == L'\\' ? L"" : L"\\") + prefix.substr(start);
      held.Push(prefix, made, std::move(final));
      result.reused = true;  // made earlier: another program may have removed it since
      continue;
    }
    DWORD tag = 0;
    const DWORD attributes = AttributesOf(prefix, &tag);
    if (attributes == INVALID_FILE_ATTRIBUTES) return result;  // the call itself answers for what is missing
    result.link = IsLinkAt(prefix, attributes, tag);
    if (result.link || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      result.way = !last ? Way::kNotAFolderOnTheWay : result.link ? Way::kLink : Way::kFile;
      return result;
    }
    HANDLE folder = nullptr;
    AttributeTag info{};
    if (OpenIn(ToHandle(held.Handle(i - 1)), prefix.substr(start),
               held.Access() | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
               kOpen, kFolderOptions | kNoReparse, &folder) < 0) {
      return result;
    }
    if (!AttributeTagOf(folder, &info)) {
      ::CloseHandle(folder);
      return result;
    }
    std::wstring final = FinalPathOf(folder);
    const bool swapped = ((info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && MayBeLink(info.tag) &&
                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) ||
                         LeadsElsewhere(held.Final(i - 1), final, prefix);
    if (swapped || (info.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::CloseHandle(folder);
      result.link = swapped;
      result.way = !last ? Way::kNotAFolderOnTheWay : swapped ? Way::kLink : Way::kFile;
      return result;
    }
    held.Push(prefix, FromHandle(folder), std::move(final));
  }
  result.folder = ToHandle(held.Handle(held.Size() - 1));
  result.final = held.Final(held.Size() - 1);
  return result;
}

// The last component of full, as the calls by path would name it.
std::wstring LastOf(const std::wstring& full) {
  return full.substr(full.rfind(L'\\') + 1);
}

// Whether a failure of a call relative to folders held may be theirs: one
// removed since it was held.
bool MayBeStale(const HeldFolder& way, DWORD error) {
  return way.reused && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
}

constexpr ULONG kFullDirectoryInformation = 2;          // FileFullDirectoryInformation
constexpr NTSTATUS kNoMoreFiles = 0x80000006L;          // STATUS_NO_MORE_FILES
constexpr ULONG kListingChunk = 64 * 1024;              // bytes asked for at a time
constexpr std::size_t kHeldListingBytes = 1024 * 1024;  // a folder listing more is listed by name

// FILE_FULL_DIR_INFORMATION up to its name.
struct FullDirEntry {
  ULONG next;
  ULONG index;
  LARGE_INTEGER times[4];
  LARGE_INTEGER size;
  LARGE_INTEGER allocated;
  ULONG attributes;
  ULONG nameBytes;
  ULONG tag;  // EaSize: a reparse point's tag
};
constexpr std::size_t kEntryNameAt = offsetof(FullDirEntry, tag) + sizeof(ULONG);  // the name follows, unaligned

// Every entry of the folder held open, read by its handle, as FindFirstFileW
// and FindNextFileW give them; false where they cannot be (no listing right,
// a listing broken off, more than kHeldListingBytes), and the caller lists by
// name instead.
bool ReadHeld(HANDLE folder, std::vector<FindData>* entries) {
  const Win32Calls::ListFolder list = SystemCalls().listFolder;
  if (list == nullptr) return false;
  std::vector<unsigned char> chunk(kListingChunk);
  std::size_t read = 0;
  for (BOOLEAN restart = TRUE;; restart = FALSE) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = list(folder, nullptr, nullptr, nullptr, &io, chunk.data(), kListingChunk,
                                 kFullDirectoryInformation, FALSE, nullptr, restart);
    if (status == kNoMoreFiles) return !entries->empty();
    if (status < 0 || io.Information == 0) return false;
    read += io.Information;
    if (read > kHeldListingBytes) return false;
    for (std::size_t at = 0;;) {
      FullDirEntry entry;
      std::memcpy(&entry, chunk.data() + at, kEntryNameAt);
      const auto* name = reinterpret_cast<const wchar_t*>(chunk.data() + at + kEntryNameAt);
      FindData& found = entries->emplace_back();
      const DWORD tag = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? entry.tag : 0;
      found.attributes = LinkAttributes(entry.attributes, tag);
      ToAnsi(name, static_cast<int>(entry.nameBytes / sizeof(wchar_t)), &found.name);
      if (entry.next == 0) break;
      at += entry.next;
    }
  }
}

}  // namespace

// Made relative to the folder that holds it, held open from the drive's root
// with each component checked for a link once (HoldWay); an entry already
// there is looked at after. Under Wine a Unix process is not bound by the
// share modes (docs/reliability.md). like is not read: the folder is made
// with default security and attributes, as CreateDirectoryA makes it.
bool Win32Platform::CreateDirectoryA(const char* name, const char*) {
  std::wstring wide;
  if (!ToWide(name, &wide)) return ::SetLastError(ERROR_INVALID_NAME), false;
  const std::wstring full = FullPathOf(name);
  const std::wstring holder = HolderOf(full);
  DWORD error = 0;
  HeldFolder way;
  if (!holder.empty() && wide.size() < MAX_PATH) {
    for (bool again = true; again;) {
      way = HoldWay(made_, holder);
      if (way.way != Way::kFolders) return ::SetLastError(ERROR_PATH_NOT_FOUND), false;
      if (way.folder == nullptr) break;
      HANDLE made = nullptr;
      const NTSTATUS status = OpenIn(way.folder, LastOf(full), GENERIC_READ | FILE_TRAVERSE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, kCreate, kFolderOptions, &made);
      if (status >= 0) return made_.KeepMade(LastOf(full), FromHandle(made)), true;
      error = ErrorOf(status);
      again = MayBeStale(way, error);
      if (again) made_.Release(0);
    }
  }
  if (way.folder == nullptr) {
    if (!holder.empty() && WayTo(holder) != Way::kFolders) return ::SetLastError(ERROR_PATH_NOT_FOUND), false;
    if (::CreateDirectoryA(name, nullptr) != FALSE) return true;
    error = ::GetLastError();
  }
  const bool not_a_folder = (error == ERROR_ALREADY_EXISTS && WayTo(full) != Way::kFolders) || IsLinkToNothing(full);
  if (!full.empty() && not_a_folder) return ::SetLastError(ERROR_DIRECTORY), false;
  return ::SetLastError(error), false;
}

bool Win32Platform::GetFileIdentityA(const char* name, FileIdentity* identity) {
  std::wstring wide;
  if (!ToWide(name, &wide)) return ::SetLastError(ERROR_INVALID_NAME), false;
  return IdentityOf(wide, identity);
}

namespace {

// Removes the folder name in the folder held open: opened without following
// a reparse point, removed by its handle only while its attributes say a
// folder and no link and it lies in that folder (2 otherwise, as for a link
// seen before). The errors are those of RemoveDirectoryA.
bool RemoveIn(const HeldFolder& way, const std::wstring& full) {
  const std::wstring name = LastOf(full);
  HANDLE entry = nullptr;
  NTSTATUS status =
      OpenIn(way.folder, name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kOpen, kFolderOptions | kNoReparse, &entry);
  if (status < 0) return ::SetLastError(ErrorOf(status)), false;
  AttributeTag info{};
  if (!AttributeTagOf(entry, &info) || ((info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && MayBeLink(info.tag)) ||
      LeadsElsewhere(way.final, FinalPathOf(entry), full)) {
    ::CloseHandle(entry);
    return ::SetLastError(ERROR_FILE_NOT_FOUND), false;
  }
  BOOLEAN remove = TRUE;  // FILE_DISPOSITION_INFORMATION
  IO_STATUS_BLOCK io{};
  status = Ntdll().setInformation(entry, &io, &remove, sizeof remove, kDispositionInformation);
  ::CloseHandle(entry);
  if (status < 0) return ::SetLastError(ErrorOf(status)), false;
  return true;
}

}  // namespace

// Removed relative to the folder that holds it, the way held open from the
// drive's root with each component checked for a link once (HoldWay), the
// folder itself by its handle (RemoveIn). Where the way cannot be held, each
// component is checked first and the folder removed by name.
bool Win32Platform::RemoveDirectoryA(const char* name) {
  // A name that is not whole characters (a lead byte at its end) names no
  // folder; Windows would take it for another.
  std::wstring wide;
  if (!ToWide(name, &wide)) return ::SetLastError(ERROR_INVALID_NAME), false;
  const std::wstring full = FullPathOf(name);
  // A drive's root is never removed: access denied, as Windows answers (Wine
  // takes "/" for a mount point and would answer it as not there).
  if (!full.empty() && RootLength(full) >= full.size()) return ::SetLastError(ERROR_ACCESS_DENIED), false;
  made_.ReleaseFrom(full);  // this process holds no folder it removes
  listed_.ReleaseFrom(full);
  const std::wstring holder = HolderOf(full);
  HeldFolder way;
  if (!holder.empty() && wide.size() < MAX_PATH) way = HoldWay(made_, holder);
  if (way.folder == nullptr && way.link) return ::SetLastError(ERROR_PATH_NOT_FOUND), false;
  std::function<bool()> remove = [name] { return ::RemoveDirectoryA(name) != FALSE; };
  if (way.folder != nullptr) {
    DWORD tag = 0;
    const DWORD attributes = AttributesOf(full, &tag);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return ::SetLastError(ERROR_FILE_NOT_FOUND), false;
    }
    remove = [this, &way, &holder, &full] {
      if (RemoveIn(way, full)) return true;
      if (!MayBeStale(way, ::GetLastError())) return false;
      made_.Release(0);  // a folder held was removed since: the way again
      way = HoldWay(made_, holder);
      if (way.folder == nullptr) return ::SetLastError(way.link ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND), false;
      return RemoveIn(way, full);
    };
  } else if (const DWORD error = full.empty() ? 0 : LinkOnTheWay(full)) {
    ::SetLastError(error);
    return false;
  }
  // Another program holding an empty folder refuses it for a moment (5, 32).
  if (!RetryTransient(
          kRemoveFolderRetry, remove_pause_budget_ms_, remove, [] { return ::GetLastError(); },
          [&full] { return !full.empty() && HoldsEntries(full); }, pause_)) {
    return false;
  }
  // Wine answers success on a read-only mount and in a parent without write
  // permission, and the folder stays: one look tells. Access denied, as
  // Windows and the POSIX layer answer those cases (EROFS, EACCES). A folder
  // Windows keeps pending deletion while another handle is open fails the
  // look (access denied) and counts as removed.
  const DWORD left = full.empty() ? ::GetFileAttributesA(name) : ::GetFileAttributesW(full.c_str());
  if (left != INVALID_FILE_ATTRIBUTES) return ::SetLastError(ERROR_ACCESS_DENIED), false;
  return true;
}

SystemHandle Win32Platform::FindFirstFileA(const char* pattern, FindData* found) {
  std::wstring wide;
  if (!ToWide(pattern, &wide)) return ::SetLastError(ERROR_INVALID_NAME), kInvalidHandle;
  if (wide.size() > kMaxNameChars) return ::SetLastError(ERROR_FILENAME_EXCED_RANGE), kInvalidHandle;
  WIN32_FIND_DATAW data;
  const HANDLE search = SystemCalls().findFirstFile(wide.c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    CopyFound(data, found);
  } else if (::GetLastError() == ERROR_NO_MORE_FILES && wide.find_first_of(L"*?") == std::wstring::npos) {
    // A link to nothing, named: found as Windows finds it, a link.
    const std::size_t separator = wide.find_last_of(L"\\/:");
    found->attributes = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
    ToAnsi(wide.c_str() + (separator == std::wstring::npos ? 0 : separator + 1), -1, &found->name);
    if (!found->name.empty()) found->name.pop_back();  // the NUL
    const SystemHandle lone = NewSearch();
    lone_links_.insert(lone);
    return lone;
  }
  return FromHandle(search);
}

bool Win32Platform::FindNextFileA(SystemHandle search, FindData* found) {
  if (lone_links_.contains(search)) return ::SetLastError(ERROR_NO_MORE_FILES), false;
  if (const auto listing = listings_.find(search); listing != listings_.end()) {
    HeldListing& read = listing->second;
    if (read.at >= read.entries.size()) return ::SetLastError(ERROR_NO_MORE_FILES), false;
    *found = read.entries[read.at++];
    return true;
  }
  WIN32_FIND_DATAW data;
  if (SystemCalls().findNextFile(ToHandle(search), &data) == FALSE) return false;
  CopyFound(data, found);
  return true;
}

// A Win32 search delivers every attribute with the entry: the listing by
// kind is the listing itself, with nothing left for FindEntryDetails.
// The walk's listing holds the folder and every folder on the way open, each
// checked for a link once (HoldWay), and reads the folder by its handle; a
// pattern other than every entry, or a folder the handle cannot list, goes
// by name.
SystemHandle Win32Platform::FindFirstKindA(const char* pattern, FindData* found) {
  const std::wstring full = FullPathOf(pattern);
  const std::wstring folder = HolderOf(full);
  HeldFolder held;
  if (!folder.empty() && std::strlen(pattern) < MAX_PATH) held = HoldWay(listed_, folder);
  const Way way = folder.empty() || held.folder != nullptr || held.way != Way::kFolders ? held.way : WayTo(folder);
  if (way == Way::kNotAFolderOnTheWay || way == Way::kLink) return ::SetLastError(ERROR_PATH_NOT_FOUND), kInvalidHandle;
  // Every entry, the walk's pattern, read by the held folder's handle.
  const std::wstring last = LastOf(full);
  std::wstring wide;
  HeldListing listing;
  if (held.folder != nullptr && (last == L"*" || last == L"*.*") && ToWide(pattern, &wide) &&
      ReadHeld(held.folder, &listing.entries)) {
    *found = listing.entries[0];
    listing.at = 1;
    const SystemHandle search = NewSearch();
    listings_.emplace(search, std::move(listing));
    return search;
  }
  return FindFirstFileA(pattern, found);
}

bool Win32Platform::FindNextKindA(SystemHandle search, FindData* found) {
  return FindNextFileA(search, found);
}

void Win32Platform::FindEntryDetails(SystemHandle, FindData* found) {
  found->unknown = 0;
}

bool Win32Platform::FindClose(SystemHandle search) {
  if (lone_links_.erase(search) != 0 || listings_.erase(search) != 0) return true;
  return ::FindClose(ToHandle(search)) != FALSE;
}

std::uint32_t Win32Platform::GetLastError() {
  return ::GetLastError();
}

const char* Win32Platform::CharNextA(const char* text) {
  return ::CharNextA(text);
}

}  // namespace karawaku
