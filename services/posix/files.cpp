// POSIX layer: open files, their reads, writes and positions, and delete.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "services/posix/internal.h"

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

}  // namespace

SystemHandle PosixPlatform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t /*share*/,
                                        std::uint32_t creation) {
  auto fail = [this](std::uint32_t error) {
    last_error_ = error;
    return kInvalidHandle;
  };
  std::u16string wide;
  if (const std::uint32_t error = converters_->WideName(name, kErrorPathNotFound, &wide)) return fail(error);
  if (creation < kCreateNew || creation > kOpenAlways) return fail(kErrorInvalidParameter);
  const std::u16string full = FullPathWide(wide);
  const DiskPath disk = ToDiskPath(full);
  if (disk.error != 0) return fail(disk.error);

  struct stat info;
  const bool exists = ::stat(disk.unix_path.c_str(), &info) == 0;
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
  const int fd = ::open(disk.unix_path.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return fail(kErrorFileExists);
    if (error == ENOENT) return fail(MissingError(disk.unix_path));
    return fail(TranslateErrno(error));
  }
  if (creation == kCreateNew && writes) KeepFirstBlock(fd);
  auto open = std::make_unique<Open>();
  open->fd = fd;
  // As Win32: success reports whether an existing file was opened or replaced.
  const bool replaced = exists && (creation == kCreateAlways || creation == kOpenAlways);
  last_error_ = replaced ? std::uint32_t{kErrorAlreadyExists} : 0u;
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
    if (n < 0) return Fail(TranslateErrno(errno));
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
    if (n < 0) return Fail(TranslateErrno(errno));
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
  if (position < 0) return Fail(errno == EINVAL ? kErrorNegativeSeek : TranslateErrno(errno)), kInvalidSetFilePointer;
  return static_cast<std::uint32_t>(position);
}

bool PosixPlatform::SetEndOfFile(SystemHandle file) {
  Open* open = Lookup(file, false);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  const off_t position = ::lseek(open->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(open->fd, position) != 0) return Fail(TranslateErrno(errno));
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
  if (::lstat(disk.unix_path.c_str(), &info) == 0) {
    // Win32 refuses folders and read-only files (Wine: no write bit at all).
    if (S_ISDIR(info.st_mode) || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Fail(kErrorAccessDenied);
  }
  if (::unlink(disk.unix_path.c_str()) == 0) return true;
  return Fail(IsMissing(errno, disk.unix_path) ? MissingError(disk.unix_path) : TranslateErrno(errno));
}

}  // namespace karawaku
