// Failure codes and the system-error table. Services raise a FailureCode and
// never return an error value; the job's failure trap catches what they raise.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>

namespace karawaku {

using FailureCode = std::int16_t;
using StepNumber = std::uint16_t;

// The error vocabulary, written once (each list makes its enum, the map and
// the words; a row's words are plain English for a front end to show).
//
// KARAWAKU_FAILURE_CODES(CODE): CODE(number, Name, words) makes kFail<Name>.
// The codes the services raise, and those only the system-error map gives.
// clang-format off
#define KARAWAKU_FAILURE_CODES(CODE)                                                                   \
  CODE(5,    BadArgument,         "a path or a value beyond its limit")                                \
  CODE(6,    Overflow,            "holds a number too large")                                          \
  CODE(7,    OutOfMemory,         "Cannot allocate memory")                                            \
  CODE(9,    IndexOutOfRange,     "more folders, or deeper, than the walk can hold")                   \
  CODE(15,   LineTooLong,         "holds a line longer than 32767 bytes")                              \
  CODE(20,   NoFailureToContinue, "went on after a failure that was not there (a fault of this program)") \
  CODE(27,   System,              "a system error this program has no name for")                       \
  CODE(28,   NotSupported,        "Operation not supported")                                           \
  CODE(50,   BadFileNumber,       "a file number out of its range (a fault of this program)")          \
  CODE(51,   BadFileMode,         "a file used against its mode (a fault of this program)")            \
  CODE(52,   AlreadyOpen,         "already open")                                                      \
  CODE(54,   PastEnd,             "ends before what it should hold")                                   \
  CODE(55,   BadFileName,         "Invalid name")                                                      \
  CODE(57,   NotOpen,             "never opened: its open met a file already there")                   \
  CODE(58,   BadNumberField,      "holds no number")                                                   \
  CODE(59,   DriveLocked,         "Drive locked")                                                      \
  CODE(60,   DeviceUnavailable,   "No such device")                                                    \
  CODE(61,   NameTooLong,         "File name too long")                                                \
  CODE(63,   NotFound,            "No such file or directory")                                         \
  CODE(64,   Exists,              "File exists")                                                       \
  CODE(66,   TooManyOpen,         "Too many open files")                                               \
  CODE(67,   DiskFull,            "No space left on device")                                           \
  CODE(71,   BadDisk,             "Input/output error")                                                \
  CODE(72,   DriveNotReady,       "Device not ready")                                                  \
  CODE(73,   WriteProtected,      "Read-only file system")                                             \
  CODE(75,   AccessDenied,        "Permission denied")                                                 \
  CODE(89,   NoItemMemory,        "no memory for an output line")                                      \
  CODE(1000, NoWindow,            "the output was closed")                                             \
  CODE(1002, WrongWindow,         "not the window to use (a fault of this program)")

// KARAWAKU_SYSTEM_ERRORS(ERROR): ERROR(number, NAME, Name, code, words), one
// row for each Win32 error the layers produce or the map gives a code of its
// own: ERROR_<NAME>, kError<Name>, its FailureCode, its words. An error no
// row names gives kFailSystem and the words "system error <number>".
#define KARAWAKU_SYSTEM_ERRORS(ERROR)                                                                  \
  ERROR(1,    INVALID_FUNCTION,        InvalidFunction,       kFailBadArgument,       "Function not implemented")     \
  ERROR(2,    FILE_NOT_FOUND,          FileNotFound,          kFailNotFound,          "No such file or directory")    \
  ERROR(3,    PATH_NOT_FOUND,          PathNotFound,          kFailNotFound,          "No such file or directory")    \
  ERROR(4,    TOO_MANY_OPEN_FILES,     TooManyOpenFiles,      kFailTooManyOpen,       "Too many open files")          \
  ERROR(5,    ACCESS_DENIED,           AccessDenied,          kFailAccessDenied,      "Permission denied")            \
  ERROR(6,    INVALID_HANDLE,          InvalidHandle,         kFailSystem,            "Bad file descriptor")          \
  ERROR(8,    NOT_ENOUGH_MEMORY,       NotEnoughMemory,       kFailOutOfMemory,       "Cannot allocate memory")       \
  ERROR(11,   BAD_FORMAT,              BadFormat,             kFailBadDisk,           "Exec format error")            \
  ERROR(12,   INVALID_ACCESS,          InvalidAccess,         kFailAccessDenied,      "Permission denied")            \
  ERROR(14,   OUTOFMEMORY,             OutOfMemory,           kFailOutOfMemory,       "Cannot allocate memory")       \
  ERROR(15,   INVALID_DRIVE,           InvalidDrive,          kFailDriveNotReady,     "No such device")               \
  ERROR(16,   CURRENT_DIRECTORY,       CurrentDirectory,      kFailDriveNotReady,     "Device or resource busy")      \
  ERROR(17,   NOT_SAME_DEVICE,         NotSameDevice,         kFailDriveNotReady,     "Invalid cross-device link")    \
  ERROR(18,   NO_MORE_FILES,           NoMoreFiles,           kFailDiskFull,          "No more files")                \
  ERROR(19,   WRITE_PROTECT,           WriteProtect,          kFailWriteProtected,    "Read-only file system")        \
  ERROR(20,   BAD_UNIT,                BadUnit,               kFailDeviceUnavailable, "No such device")               \
  ERROR(21,   NOT_READY,               NotReady,              kFailDriveNotReady,     "Device not ready")             \
  ERROR(26,   NOT_DOS_DISK,            NotDosDisk,            kFailBadDisk,           "Not a disk Windows can read")  \
  ERROR(27,   SECTOR_NOT_FOUND,        SectorNotFound,        kFailBadDisk,           "Input/output error")           \
  ERROR(28,   OUT_OF_PAPER,            OutOfPaper,            kFailDeviceUnavailable, "Printer out of paper")         \
  ERROR(29,   WRITE_FAULT,             WriteFault,            kFailDiskFull,          "Input/output error")           \
  ERROR(30,   READ_FAULT,              ReadFault,             kFailPastEnd,           "Input/output error")           \
  ERROR(31,   GEN_FAILURE,             GenFailure,            kFailSystem,            "Input/output error")           \
  ERROR(32,   SHARING_VIOLATION,       SharingViolation,      kFailAccessDenied,      "Used by another program")      \
  ERROR(33,   LOCK_VIOLATION,          LockViolation,         kFailAccessDenied,      "Locked by another program")    \
  ERROR(34,   WRONG_DISK,              WrongDisk,             kFailDeviceUnavailable, "Wrong disk in the drive")      \
  ERROR(39,   HANDLE_DISK_FULL,        HandleDiskFull,        kFailDiskFull,          "No space left on device")      \
  ERROR(50,   NOT_SUPPORTED,           NotSupported,          kFailNotSupported,      "Operation not supported")      \
  ERROR(65,   NETWORK_ACCESS_DENIED,   NetworkAccessDenied,   kFailBadFileName,       "Permission denied")            \
  ERROR(80,   FILE_EXISTS,             FileExists,            kFailExists,            "File exists")                  \
  ERROR(87,   INVALID_PARAMETER,       InvalidParameter,      kFailBadArgument,       "Invalid argument")             \
  ERROR(108,  DRIVE_LOCKED,            DriveLocked,           kFailDriveLocked,       "Drive locked")                 \
  ERROR(110,  OPEN_FAILED,             OpenFailed,            kFailNotFound,          "No such file or directory")    \
  ERROR(111,  BUFFER_OVERFLOW,         BufferOverflow,        kFailNameTooLong,       "File name too long")           \
  ERROR(112,  DISK_FULL,               DiskFull,              kFailDiskFull,          "No space left on device")      \
  ERROR(113,  NO_MORE_SEARCH_HANDLES,  NoMoreSearchHandles,   kFailTooManyOpen,       "Too many open files")          \
  ERROR(123,  INVALID_NAME,            InvalidName,           kFailBadFileName,       "Invalid name")                 \
  ERROR(131,  NEGATIVE_SEEK,           NegativeSeek,          kFailSystem,            "Invalid argument")             \
  ERROR(145,  DIR_NOT_EMPTY,           DirNotEmpty,           kFailSystem,            "Directory not empty")          \
  ERROR(170,  BUSY,                    Busy,                  kFailSystem,            "Device or resource busy")      \
  ERROR(183,  ALREADY_EXISTS,          AlreadyExists,         kFailExists,            "File exists")                  \
  ERROR(206,  FILENAME_EXCED_RANGE,    FilenameExcedRange,    kFailSystem,            "File name too long")           \
  ERROR(267,  DIRECTORY,               Directory,             kFailBadFileName,       "Not a directory")              \
  ERROR(1155, NO_ASSOCIATION,          NoAssociation,         kFailBadFileName,       "No program for this kind of file") \
  ERROR(1314, PRIVILEGE_NOT_HELD,      PrivilegeNotHeld,      kFailSystem,            "Operation not permitted")
// clang-format on

#define KARAWAKU_FAILURE_CODE_ENUM(number, Name, words) kFail##Name = (number),
enum : FailureCode { KARAWAKU_FAILURE_CODES(KARAWAKU_FAILURE_CODE_ENUM) };
#undef KARAWAKU_FAILURE_CODE_ENUM

// Win32 error numbers, as the layers give them.
#define KARAWAKU_SYSTEM_ERROR_ENUM(number, NAME, Name, code, words) kError##Name = (number),
enum SystemErrorNumber : std::uint32_t { KARAWAKU_SYSTEM_ERRORS(KARAWAKU_SYSTEM_ERROR_ENUM) };
#undef KARAWAKU_SYSTEM_ERROR_ENUM

// What RaiseFailure throws; the job's FailureTrap catches it (and a front end
// that reads the work files ahead of the job, to say what the job will do).
struct Failure {
  FailureCode code;
  std::uint32_t systemError;  // the Win32 error behind a mapped code, else 0
};

[[noreturn]] void RaiseFailure(FailureCode code);
// Raises the code that the system error maps to.
[[noreturn]] void RaiseSystemFailure(std::uint32_t systemError);
// The system-error table; 27 for an error it does not list.
FailureCode SystemErrorMap(std::uint32_t systemError);
// The list's name of a Win32 error ("ERROR_ACCESS_DENIED"); nullptr when no row names it.
const char* SystemErrorName(std::uint32_t systemError);
// The list's words for a Win32 error, and for a failure code; nullptr when no row names it.
const char* SystemErrorWords(std::uint32_t systemError);
const char* FailureCodeWords(FailureCode code);

}  // namespace karawaku
