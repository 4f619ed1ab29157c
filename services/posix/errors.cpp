// POSIX layer: errno and missing names as the Win32 error of the same case,
// named by the error list (services/failure.h).
#include <errno.h>
#include <sys/stat.h>

#include "services/posix/internal.h"

namespace karawaku {
namespace posix {

// EPERM and EBUSY keep errors of their own, not 5 or 32: the removal logs
// 75 as "files or folders present", which neither case is; both give 27.
std::uint32_t TranslateErrno(int error) {
  // A table, one code a line: several codes give the same answer.
  // NOLINTBEGIN(bugprone-branch-clone)
  // clang-format off
  switch (error) {
    case ENOENT:       return kErrorFileNotFound;
    case ENOTDIR:      return kErrorPathNotFound;
    case EMFILE:       return kErrorTooManyOpenFiles;
    case ENFILE:       return kErrorTooManyOpenFiles;
    case EACCES:       return kErrorAccessDenied;
    case EPERM:        return kErrorPrivilegeNotHeld;  // immutable, or another's in a sticky folder: holds no file
    case EISDIR:       return kErrorAccessDenied;
    case EROFS:        return kErrorAccessDenied;      // Wine gives 5 here, not 19; the errno says more
    case EBADF:        return kErrorAccessDenied;      // read on a write-only handle, as Wine
    case ENOMEM:       return kErrorNotEnoughMemory;
    case EBUSY:        return kErrorBusy;              // a mount point in the way (Wine: STATUS_DEVICE_BUSY)
    case ETXTBSY:      return kErrorSharingViolation;
    case EEXIST:       return kErrorAlreadyExists;
    case EINVAL:       return kErrorInvalidParameter;
    case ENOSPC:       return kErrorDiskFull;
    case EDQUOT:       return kErrorDiskFull;
    case EILSEQ:       return kErrorInvalidName;
    case ENOTEMPTY:    return kErrorDirNotEmpty;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    default:           return kErrorGenFailure;
  }
  // clang-format on
  // NOLINTEND(bugprone-branch-clone)
}

namespace {

bool IsDirectory(const std::string& unixPath) {
  struct stat info;
  return ::stat(unixPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(std::string unixPath) {
  while (unixPath.size() > 1 && unixPath.back() == '/') unixPath.pop_back();
  const std::size_t slash = unixPath.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : unixPath.substr(0, slash);
}

}  // namespace

std::uint32_t MissingError(const std::string& unixPath) {
  return IsDirectory(ParentOf(unixPath)) ? kErrorFileNotFound : kErrorPathNotFound;
}

bool IsMissing(int error, const std::string& unixPath) {
  struct stat info;
  return error == ENOENT || (error == EROFS && ::lstat(unixPath.c_str(), &info) != 0);
}

}  // namespace posix
}  // namespace karawaku
