// The Win32 calls through which the Win32 layer looks at entries on disk:
// each a pointer, the real call by default. A test puts a double in their
// place to show what the layer does with entries the test's system cannot
// make (a reparse point with a cloud or deduplication tag).
#pragma once

#include "services/win32/windows_gateway.h"
// After <windows.h>: the native types of the calls below.
#include <winternl.h>

namespace karawaku {

struct Win32Calls {
  using FindFirst = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);
  using FindNext = BOOL(WINAPI*)(HANDLE, LPWIN32_FIND_DATAW);
  using Attributes = DWORD(WINAPI*)(LPCWSTR);
  using Open = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  using FinalPathName = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  using ListFolder = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG, BOOLEAN,
                                      PUNICODE_STRING, BOOLEAN);

  FindFirst findFirstFile;              // FindFirstFileW: listings, and an entry's reparse tag
  FindNext findNextFile;                // FindNextFileW
  Attributes getFileAttributes;         // GetFileAttributesW: each component on a way
  Open createFile;                      // CreateFileW: a handle for the final path and the identity
  FinalPathName finalPathNameByHandle;  // GetFinalPathNameByHandleW, nullptr where the system has none
  ListFolder listFolder;  // NtQueryDirectoryFile: the walk's listings, by a held folder's handle; or nullptr
};

// The calls the layer makes now; a test may change them and must put back
// what it found.
Win32Calls& SystemCalls();

// The native calls that open, make and remove relative to a folder held
// open (OBJECT_ATTRIBUTES.RootDirectory), from ntdll; nullptr where it lacks
// one, and the layer then goes by path.
struct NtCalls {
  using Create = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                  ULONG, ULONG, ULONG, PVOID, ULONG);
  using Information = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
  using ToError = ULONG(NTAPI*)(NTSTATUS);

  Create createFile;             // NtCreateFile
  Information queryInformation;  // NtQueryInformationFile
  Information setInformation;    // NtSetInformationFile
  ToError statusToError;         // RtlNtStatusToDosError
};
const NtCalls& Ntdll();

// Reparse tags (IO_REPARSE_TAG_*): a tag with the name-surrogate bit names
// another file or folder (a link); one without it (cloud files,
// deduplication, other file-system filters) is the folder itself.
inline constexpr DWORD kReparseTagNameSurrogate = 0x20000000;
inline constexpr DWORD kReparseTagSymlink = 0xA000000C;
inline constexpr DWORD kReparseTagMountPoint = 0xA0000003;  // a junction, or a volume mounted there
inline constexpr DWORD kReparseTagCloud = 0x9000701A;
inline constexpr DWORD kReparseTagDedup = 0x80000013;

}  // namespace karawaku
