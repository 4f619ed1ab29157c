// POSIX layer: open files, their reads, writes and positions, and delete.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "services/posix/internal.h"
#include "services/sharing_bytes.h"

namespace karawaku {

using namespace posix;

namespace {

// A new file opened for writing keeps one block of the disk from the start,
// past its end (its size stays 0): on a disk that fills up later, the first
// bytes still fit, so a count file written at the end of the run is not
// refused. Where the file system cannot, nothing is kept.
void KeepFirstBlock(int fd) {
#ifdef FALLOC_FL_KEEP_SIZE
  struct stat info;
  if (::fstat(fd, &info) == 0 && info.st_blksize > 0) ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, info.st_blksize);
#else
  static_cast<void>(fd);
#endif
}

// Win32 sharing between opens, kept with open file description locks
// (F_OFD_SETLK) on the sharing bytes (services/sharing_bytes.h): an open with
// access holds a shared lock on the byte of each access it has and of each
// access it does not share; a delete holds kDeleting while it unlinks (no
// open shares deleting). A newcomer first takes its own bytes, then looks
// for another holder (F_OFD_GETLK) of a byte it conflicts with. Taking
// before looking means that of two conflicting opens made at the same moment
// at least one sees the other (both may be refused: the safe side), with no
// gate: an exclusive gate needs write access, which a reader lacks. The
// locks belong to the open file description, so they end with its last
// descriptor, however the process ends. A write-only descriptor can hold
// only exclusive locks, so two write-only opens that both share writing
// refuse each other; no caller makes them. An open without access takes and
// checks nothing, as on Win32. Under Wine the Win32 layer takes the same
// bytes as byte-range locks, which Wine's server sets as record locks of its
// own process: they conflict with these, and F_OFD_GETLK names that process
// (an open file description lock has no process). A file system that keeps
// no such locks refuses the open: no sharing would hold there.
static_assert(kShareBytes == static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - 8);

struct flock ShareLock(std::uint64_t byte, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kShareBytes + byte);
  lock.l_len = 1;
  return lock;
}

// 0 when taken; -1 when another open holds the byte in a way that excludes
// this lock; else the errno of a file system that keeps no such locks.
int TakeByte(int fd, std::uint64_t byte, short type) {
  struct flock lock = ShareLock(byte, type);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  return errno == EAGAIN || errno == EACCES ? -1 : errno;
}

bool HeldByAnother(int fd, std::initializer_list<std::uint64_t> bytes) {
  for (const std::uint64_t byte : bytes) {
    struct flock lock = ShareLock(byte, F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return true;
  }
  return false;
}

// 0 when fd, opened with access (read: fd is readable), may share the file
// with every other open; its bytes are then held until it closes. -1 for a
// conflict, else the errno of the refused lock.
int JoinSharing(int fd, std::uint32_t access, std::uint32_t share) {
  const bool reads = (access & kAccessRead) != 0;
  const bool writes = (access & kAccessWrite) != 0;
  if (!reads && !writes) return 0;
  const short type = reads ? F_RDLCK : F_WRLCK;
  const bool sharesRead = (share & kShareRead) != 0;
  const bool sharesWrite = (share & kShareWrite) != 0;
  for (const auto& [takes, byte] : {std::pair{reads, kHasRead}, std::pair{writes, kHasWrite},
                                    std::pair{!sharesRead, kDeniesRead}, std::pair{!sharesWrite, kDeniesWrite}}) {
    if (!takes) continue;
    if (const int taken = TakeByte(fd, byte, type)) return taken;
  }
  const bool conflict = (reads && HeldByAnother(fd, {kDeniesRead})) || (writes && HeldByAnother(fd, {kDeniesWrite})) ||
                        (!sharesRead && HeldByAnother(fd, {kHasRead})) ||
                        (!sharesWrite && HeldByAnother(fd, {kHasWrite})) || HeldByAnother(fd, {kDeleting});
  return conflict ? -1 : 0;
}

}  // namespace

SystemHandle PosixPlatform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                        std::uint32_t creation) {
  auto fail = [this](std::uint32_t error, int cause = 0) {
    Fail(error, cause);
    return kInvalidHandle;
  };
  std::u16string wide;
  if (const std::uint32_t error = converters_->WideName(name, kErrorPathNotFound, &wide)) return fail(error);
  if (creation < kCreateNew || creation > kOpenAlways) return fail(kErrorInvalidParameter);
  const std::u16string full = FullPathWide(wide);
  const DiskPath disk = ToDiskPath(full);
  if (disk.error != 0) return fail(disk.error);

  struct stat info;
  const bool exists = ::stat(disk.unixPath.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return fail(creation == kCreateNew ? kErrorFileExists : kErrorAccessDenied);
  if (full.back() == u'\\') return fail(kErrorInvalidName);

  const bool reads = (access & kAccessRead) != 0;
  const bool writes = (access & kAccessWrite) != 0;
  int flags = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  // clang-format off
  switch (creation) {
    case kCreateNew:    flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT | (writes ? O_TRUNC : 0); break;
    case kOpenAlways:   flags |= O_CREAT; break;
    default:            break;
  }
  // clang-format on
  // Only a regular file, never through a link (Win32 would follow one to
  // a file; a work file must not lead elsewhere) and never waiting on a FIFO.
  // The truncation waits for the sharing check, which may refuse the open.
  const bool truncates = (flags & O_TRUNC) != 0;
  flags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  const bool rehearsed = rehearsal_ != nullptr && writes;
  const int fd = rehearsed ? rehearsal_->OpenFile(disk.unixPath, flags) : ::open(disk.unixPath.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) {
      // A link (dangling or not), a FIFO or a device holds the name: no
      // file of ours, refused as the open of one would be.
      struct stat entry;
      const bool other =
          ::lstat(disk.unixPath.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) && !S_ISDIR(entry.st_mode);
      return fail(other ? kErrorAccessDenied : kErrorFileExists);
    }
    if (error == ENOENT) return fail(MissingError(disk.unixPath), error);
    if (error == ELOOP || error == ENXIO) return fail(kErrorAccessDenied);  // a link; a FIFO nobody reads
    return fail(TranslateErrno(error), error);
  }
  auto open = std::make_unique<Open>();
  open->fd = fd;
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return fail(kErrorAccessDenied);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A rehearsed open holds a file in memory that no other open shares.
  if (const int joined = rehearsed ? 0 : JoinSharing(fd, access, share)) {
    if (joined < 0) return fail(kErrorSharingViolation);
    if (creation == kCreateNew) ::unlink(disk.unixPath.c_str());  // made by this open (O_EXCL), for nothing
    return FailErrno(joined), kInvalidHandle;
  }
  if (truncates && ::ftruncate(fd, 0) != 0) return FailErrno(errno), kInvalidHandle;
  if (creation == kCreateNew && writes) KeepFirstBlock(fd);
  // As Win32: success reports whether an existing file was opened or replaced.
  const bool replaced = exists && (creation == kCreateAlways || creation == kOpenAlways);
  lastError_ = replaced ? std::uint32_t{kErrorAlreadyExists} : 0u;
  lastErrno_ = 0;
  return Insert(std::move(open));
}

bool PosixPlatform::ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) {
  if (read != nullptr) *read = 0;
  Open* open = Lookup(file, false);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(open->fd, static_cast<char*>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno(errno);
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  if (read != nullptr) *read = done;
  return true;
}

bool PosixPlatform::WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) {
  if (written != nullptr) *written = 0;
  Open* open = Lookup(file, false);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(open->fd, static_cast<const char*>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (written != nullptr) *written = done;
    if (n < 0) return FailErrno(errno);
    done += static_cast<std::uint32_t>(n);
  }
  if (written != nullptr) *written = done;
  return true;
}

std::uint32_t PosixPlatform::SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) {
  Open* open = Lookup(file, false);
  if (open == nullptr) return Fail(kErrorInvalidHandle), kInvalidSetFilePointer;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (method > kFileEnd) return Fail(kErrorInvalidParameter), kInvalidSetFilePointer;
  const off_t position = ::lseek(open->fd, distance, kWhence[method]);
  if (position < 0) {
    const int error = errno;
    return Fail(error == EINVAL ? kErrorNegativeSeek : TranslateErrno(error), error), kInvalidSetFilePointer;
  }
  return static_cast<std::uint32_t>(position);
}

bool PosixPlatform::SetEndOfFile(SystemHandle file) {
  Open* open = Lookup(file, false);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  const off_t position = ::lseek(open->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(open->fd, position) != 0) return FailErrno(errno);
  return true;
}

bool PosixPlatform::CloseHandle(SystemHandle handle) {
  if (Lookup(handle, false) == nullptr) return Fail(kErrorInvalidHandle);
  handles_[static_cast<std::size_t>(handle / 4 - 1)].reset();
  return true;
}

bool PosixPlatform::DeleteFileA(const char* name) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Fail(disk.error);
  struct stat info;
  if (::lstat(disk.unixPath.c_str(), &info) == 0) {
    // Win32 refuses folders and read-only files (Wine: no write bit at all).
    if (S_ISDIR(info.st_mode) || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Fail(kErrorAccessDenied);
  }
  // A file another open reads or writes stays (sharing above); a link is
  // deleted itself, never its target.
  auto unlink = [this](const std::string& path) {
    return rehearsal_ != nullptr ? rehearsal_->DeleteFile(path) : ::unlink(path.c_str());
  };
  int fd = ::open(disk.unixPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat opened;
  if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
    ::close(fd);  // a FIFO or a device: no open of this layer holds it
    fd = -1;
  }
  if (fd >= 0) {
    const int taken = TakeByte(fd, kDeleting, F_RDLCK);
    const bool held = taken < 0 || (taken == 0 && HeldByAnother(fd, {kHasRead, kHasWrite}));
    int error = taken;  // the lock's errno where the file system keeps none
    if (taken == 0 && !held) error = unlink(disk.unixPath) == 0 ? 0 : errno;
    ::close(fd);
    if (held) return Fail(kErrorSharingViolation);
    if (error == 0) return true;
    errno = error;
  } else if (unlink(disk.unixPath) == 0) {
    return true;
  }
  const int error = errno;
  if (IsMissing(error, disk.unixPath)) return Fail(MissingError(disk.unixPath), ENOENT);
  return FailErrno(error);
}

PosixPlatform::Writer PosixPlatform::WriterOf(const char* name) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Writer::kNone;
  const int fd = ::open(disk.unixPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Writer::kNone;
  struct stat info;
  struct flock lock = ShareLock(kHasWrite, F_WRLCK);
  const bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 &&
                    lock.l_type != F_UNLCK;
  ::close(fd);
  if (!held) return Writer::kNone;
  if (lock.l_pid <= 0) return Writer::kThisLayer;  // an open file description lock names no process
  std::ifstream command("/proc/" + std::to_string(lock.l_pid) + "/comm");
  std::string program;
  std::getline(command, program);
  return program.rfind("wineserver", 0) == 0 ? Writer::kWine : Writer::kOther;
}

}  // namespace karawaku
