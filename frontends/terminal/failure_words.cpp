// The words of karawaku's failure lines on stderr.
// Terminal front end.
#include "frontends/terminal/failure_words.h"

#include <cerrno>
#include <cstring>

#include "frontends/terminal/tool/tool_text.h"
#include "services/platform.h"

namespace karawaku {

std::string SystemReason(std::uint32_t error, int cause) {
  if (cause != 0) return std::strerror(cause);
  // A table, one number a line: several numbers give the same words.
  // NOLINTBEGIN(bugprone-branch-clone)
  // clang-format off
  switch (error) {
    case 1:    return std::strerror(ENOSYS);        // ERROR_INVALID_FUNCTION
    case 2:    return std::strerror(ENOENT);        // ERROR_FILE_NOT_FOUND
    case 3:    return std::strerror(ENOENT);        // ERROR_PATH_NOT_FOUND
    case 4:    return std::strerror(EMFILE);        // ERROR_TOO_MANY_OPEN_FILES
    case 5:    return std::strerror(EACCES);        // ERROR_ACCESS_DENIED
    case 6:    return std::strerror(EBADF);         // ERROR_INVALID_HANDLE
    case 8:    return std::strerror(ENOMEM);        // ERROR_NOT_ENOUGH_MEMORY
    case 11:   return std::strerror(ENOEXEC);       // ERROR_BAD_FORMAT
    case 12:   return std::strerror(EACCES);        // ERROR_INVALID_ACCESS
    case 14:   return std::strerror(ENOMEM);        // ERROR_OUTOFMEMORY
    case 15:   return std::strerror(ENODEV);        // ERROR_INVALID_DRIVE
    case 16:   return std::strerror(EBUSY);         // ERROR_CURRENT_DIRECTORY
    case 17:   return std::strerror(EXDEV);         // ERROR_NOT_SAME_DEVICE
    case 18:   return Tr("No more files");              // ERROR_NO_MORE_FILES
    case 19:   return std::strerror(EROFS);         // ERROR_WRITE_PROTECT
    case 20:   return std::strerror(ENODEV);        // ERROR_BAD_UNIT
    case 21:   return Tr("Device not ready");           // ERROR_NOT_READY
    case 26:   return Tr("Not a disk Windows can read");  // ERROR_NOT_DOS_DISK
    case 27:   return std::strerror(EIO);           // ERROR_SECTOR_NOT_FOUND
    case 28:   return Tr("Printer out of paper");       // ERROR_OUT_OF_PAPER
    case 29:   return std::strerror(EIO);           // ERROR_WRITE_FAULT
    case 30:   return std::strerror(EIO);           // ERROR_READ_FAULT
    case 31:   return std::strerror(EIO);           // ERROR_GEN_FAILURE
    case 32:   return Tr("Used by another program");    // ERROR_SHARING_VIOLATION
    case 33:   return Tr("Locked by another program");  // ERROR_LOCK_VIOLATION
    case 34:   return Tr("Wrong disk in the drive");    // ERROR_WRONG_DISK
    case 39:   return std::strerror(ENOSPC);        // ERROR_HANDLE_DISK_FULL
    case 50:   return std::strerror(EOPNOTSUPP);    // ERROR_NOT_SUPPORTED
    case 65:   return std::strerror(EACCES);        // ERROR_NETWORK_ACCESS_DENIED
    case 80:   return std::strerror(EEXIST);        // ERROR_FILE_EXISTS
    case 87:   return std::strerror(EINVAL);        // ERROR_INVALID_PARAMETER
    case 108:  return Tr("Drive locked");               // ERROR_DRIVE_LOCKED
    case 110:  return std::strerror(ENOENT);        // ERROR_OPEN_FAILED
    case 111:  return std::strerror(ENAMETOOLONG);  // ERROR_BUFFER_OVERFLOW
    case 112:  return std::strerror(ENOSPC);        // ERROR_DISK_FULL
    case 113:  return std::strerror(EMFILE);        // ERROR_NO_MORE_SEARCH_HANDLES
    case 123:  return Tr("Invalid name");               // ERROR_INVALID_NAME
    case 131:  return std::strerror(EINVAL);        // ERROR_NEGATIVE_SEEK
    case 145:  return std::strerror(ENOTEMPTY);     // ERROR_DIR_NOT_EMPTY
    case 183:  return std::strerror(EEXIST);        // ERROR_ALREADY_EXISTS
    case 206:  return std::strerror(ENAMETOOLONG);  // ERROR_FILENAME_EXCED_RANGE
    case 267:  return std::strerror(ENOTDIR);       // ERROR_DIRECTORY
    case 1155: return Tr("No program for this kind of file");  // ERROR_NO_ASSOCIATION
    default:   return "system error " + std::to_string(error);
  }
  // clang-format on
  // NOLINTEND(bugprone-branch-clone)
}

std::string CodeReason(const FailureFacts& facts) {
  const StepNumber step = facts.step;
  // NOLINTBEGIN(bugprone-branch-clone)
  switch (facts.code) {
    case kFailBadArgument:
      if (step == 41) return Tr("the name is longer than the 64 bytes a parent folder name takes");
      if (step == 198) return Tr("holds a count below 1");
      return Tr("a path or a value beyond its limit");
    case kFailOverflow: return Tr("holds a number too large");
    case kFailOutOfMemory: return std::strerror(ENOMEM);
    case kFailIndexOutOfRange: return Tr("more folders, or deeper, than the walk can hold");
    case kFailLineTooLong: return Tr("holds a line longer than 32767 bytes");
    case kFailNoFailureToContinue: return Tr("went on after a failure that was not there (a fault of this program)");
    case kFailSystem: return Tr("a system error this program has no name for");
    case 28: return std::strerror(EOPNOTSUPP);  // 28 to 73 come from the system-error map alone
    case kFailBadFileNumber: return Tr("a file number out of its range (a fault of this program)");
    case kFailBadFileMode: return Tr("a file used against its mode (a fault of this program)");
    case kFailAlreadyOpen: return Tr("already open");
    case kFailPastEnd:
      if (step == 195) return Tr("holds no count; the replication stopped before it wrote one");
      if (step == 202) return Tr("holds fewer lines than its count");
      return Tr("ends before what it should hold");
    case kFailBadFileName:
      if (step == 64 || step == 145) return Tr("not one folder name");
      if (step == 5 || step == 19 || step == 51) {
        return Tr("a folder name in the path ends in a dot or a space, which Windows drops");
      }
      return Tr("Invalid name");
    case kFailNotOpen: return Tr("never opened: its open met a file already there");
    case kFailBadNumberField: return Tr("holds no number");
    case 59: return Tr("Drive locked");
    case 60: return std::strerror(ENODEV);
    case 61: return std::strerror(ENAMETOOLONG);
    case kFailNotFound: return std::strerror(ENOENT);
    case kFailExists: return std::strerror(EEXIST);
    case 66: return std::strerror(EMFILE);
    case 67: return std::strerror(ENOSPC);
    case 71: return std::strerror(EIO);
    case 72: return Tr("Device not ready");
    case 73: return std::strerror(EROFS);
    case kFailAccessDenied: return std::strerror(EACCES);
    case kFailNoItemMemory: return Tr("no memory for an output line");
    case kFailNoWindow: return Tr("the output was closed");
    case kFailWrongWindow: return Tr("not the window to use (a fault of this program)");
    default: return Tr("a failure this program has no words for");
  }
  // NOLINTEND(bugprone-branch-clone)
}

std::string FailureLine(const FailureFacts& facts) {
  const std::string quoted = facts.subject.empty() ? std::string() : "'" + facts.subject + "'";
  std::string line;
  if (facts.systemError != 0 && facts.verb != nullptr) {
    const std::string reason = SystemReason(facts.systemError, facts.cause);
    line = quoted.empty() ? Format(Tr("cannot %s: %s"), {Tr(facts.verb), reason})
                          : Format(Tr("cannot %s %s: %s"), {Tr(facts.verb), quoted, reason});
  } else {
    const std::string reason =
        facts.systemError != 0 ? SystemReason(facts.systemError, facts.cause) : CodeReason(facts);
    line = quoted.empty() ? reason : quoted + ": " + reason;
  }
  return line + Format(Tr(" (step %s, error %s)"), {std::to_string(facts.step), std::to_string(facts.code)});
}

std::string CountOf(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace karawaku
