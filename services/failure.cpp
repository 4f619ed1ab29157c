// Failure codes and the system-error table.
#include "services/failure.h"

namespace karawaku {

void RaiseFailure(FailureCode code) {
  throw Failure{code, 0};
}

void RaiseSystemFailure(std::uint32_t systemError) {
  throw Failure{SystemErrorMap(systemError), systemError};
}

FailureCode SystemErrorMap(std::uint32_t systemError) {
  // A table, one code a line: several codes give the same answer.
  // NOLINTBEGIN(bugprone-branch-clone)
  // clang-format off
  switch (systemError) {
    case 1:    return 5;   // ERROR_INVALID_FUNCTION
    case 2:    return 63;  // ERROR_FILE_NOT_FOUND
    case 3:    return 63;  // ERROR_PATH_NOT_FOUND
    case 4:    return 66;  // ERROR_TOO_MANY_OPEN_FILES
    case 5:    return 75;  // ERROR_ACCESS_DENIED
    case 8:    return 7;   // ERROR_NOT_ENOUGH_MEMORY
    case 11:   return 71;  // ERROR_BAD_FORMAT
    case 12:   return 75;  // ERROR_INVALID_ACCESS
    case 14:   return 7;   // ERROR_OUTOFMEMORY
    case 15:   return 72;  // ERROR_INVALID_DRIVE
    case 16:   return 72;  // ERROR_CURRENT_DIRECTORY
    case 17:   return 72;  // ERROR_NOT_SAME_DEVICE
    case 18:   return 67;  // ERROR_NO_MORE_FILES
    case 19:   return 73;  // ERROR_WRITE_PROTECT
    case 20:   return 60;  // ERROR_BAD_UNIT
    case 21:   return 72;  // ERROR_NOT_READY
    case 26:   return 71;  // ERROR_NOT_DOS_DISK
    case 27:   return 71;  // ERROR_SECTOR_NOT_FOUND
    case 28:   return 60;  // ERROR_OUT_OF_PAPER
    case 29:   return 67;  // ERROR_WRITE_FAULT
    case 30:   return 54;  // ERROR_READ_FAULT
    case 32:   return 75;  // ERROR_SHARING_VIOLATION
    case 33:   return 75;  // ERROR_LOCK_VIOLATION
    case 34:   return 60;  // ERROR_WRONG_DISK
    case 39:   return 67;  // ERROR_HANDLE_DISK_FULL
    case 50:   return 28;  // ERROR_NOT_SUPPORTED
    case 65:   return 55;  // ERROR_NETWORK_ACCESS_DENIED
    case 80:   return 64;  // ERROR_FILE_EXISTS
    case 87:   return 5;   // ERROR_INVALID_PARAMETER
    case 108:  return 59;  // ERROR_DRIVE_LOCKED
    case 110:  return 63;  // ERROR_OPEN_FAILED
    case 111:  return 61;  // ERROR_BUFFER_OVERFLOW
    case 112:  return 67;  // ERROR_DISK_FULL
    case 113:  return 66;  // ERROR_NO_MORE_SEARCH_HANDLES
    case 123:  return 55;  // ERROR_INVALID_NAME
    case 183:  return 64;  // ERROR_ALREADY_EXISTS
    case 267:  return 55;  // ERROR_DIRECTORY
    case 1155: return 55;  // ERROR_NO_ASSOCIATION
    default:   return 27;
  }
  // clang-format on
  // NOLINTEND(bugprone-branch-clone)
}

}  // namespace karawaku
