// The system layer for POSIX builds, below the seam: the object, its handle
// table, the current directory and full paths, and the folder calls. The
// other calls are in files.cpp and search.cpp; what they share in internal.h.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "base/cp932.h"
#include "services/posix/internal.h"

namespace karawaku {

static_assert(std::endian::native == std::endian::little, "UTF-16LE is taken as char16_t");

using namespace posix;

PosixPlatform::PosixPlatform(std::size_t longestName) : converters_(std::make_unique<Converters>()) {
  converters_->longest_name = longestName;
}
PosixPlatform::~PosixPlatform() = default;

bool PosixPlatform::Fail(std::uint32_t error, int cause) {
  last_error_ = error;
  last_errno_ = cause;
  return false;
}

bool PosixPlatform::FailErrno(int cause) {
  return Fail(TranslateErrno(cause), cause);
}

PosixPlatform::Open* PosixPlatform::Lookup(SystemHandle handle, bool search) {
  if (handle <= 0 || handle % 4 != 0) return nullptr;
  const auto slot = static_cast<std::size_t>(handle / 4 - 1);
  if (slot >= handles_.size() || handles_[slot] == nullptr) return nullptr;
  Open* open = handles_[slot].get();
  return (open->fd < 0) == search ? open : nullptr;
}

SystemHandle PosixPlatform::Insert(std::unique_ptr<Open> open) {
  auto free_slot = std::find(handles_.begin(), handles_.end(), nullptr);
  if (free_slot == handles_.end()) free_slot = handles_.insert(handles_.end(), nullptr);
  *free_slot = std::move(open);
  return static_cast<SystemHandle>((free_slot - handles_.begin() + 1) * 4);
}

std::uint32_t PosixPlatform::GetCurrentDirectoryA(std::uint32_t size, char* buffer) {
  std::uint32_t error = 0;
  const std::u16string wide = CurrentDirectoryWide(&error);
  if (wide.empty()) return Fail(error), 0;
  return Answer(wide, size, buffer);
}

std::uint32_t PosixPlatform::GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) {
  std::u16string wide;
  if (const std::uint32_t error = converters_->WideName(name, 0, &wide)) return Fail(error), 0;
  if (wide.empty()) return 0;  // Wine leaves the last error as it was
  const std::u16string full = FullPathWide(wide);
  if (full.empty()) return Fail(kErrorFileNotFound), 0;
  if (full.size() + 1 > converters_->longest_name) return Fail(kErrorFilenameExcedRange), 0;
  return Answer(full, size, buffer);
}

// The wide path in CP932 into buffer, the A calls' way; 123 when it has no
// exact CP932 form.
std::uint32_t PosixPlatform::Answer(const std::u16string& wide, std::uint32_t size, char* buffer) {
  std::string ansi;
  if (!converters_->ToAnsiExact(wide, &ansi)) return Fail(kErrorInvalidName), 0;
  if (size < ansi.size() + 1) return static_cast<std::uint32_t>(ansi.size() + 1);
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  return static_cast<std::uint32_t>(ansi.size());
}

// realpath(3) of the folder on disk, shown on drive Z:.
std::uint32_t PosixPlatform::GetLongPathNameA(const char* name, std::uint32_t size, char* buffer) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Fail(disk.error), 0;
  std::vector<char> real(PATH_MAX + 1);
  if (::realpath(disk.unix_path.c_str(), real.data()) == nullptr) {
    const int error = errno;
    if (error == ENOENT) return Fail(MissingError(disk.unix_path), error), 0;
    return Fail(error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error), error), 0;
  }
  std::u16string wide = u"Z:" + Utf8ToUtf16(real.data());
  std::replace(wide.begin(), wide.end(), u'/', u'\\');
  if (wide.back() != u'\\' && disk.unix_path.back() == '/') wide += u'\\';  // kept, as Win32 keeps it
  return Answer(wide, size, buffer);
}

bool PosixPlatform::CreateDirectoryA(const char* name) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Fail(disk.error);
  if (::mkdir(disk.unix_path.c_str(), 0777) == 0) return true;
  const int error = errno;
  return Fail(error == ENOENT ? kErrorPathNotFound : TranslateErrno(error), error);
}

namespace {

// An open folder of the walk, closed once.
class FolderFd {
 public:
  explicit FolderFd(int fd) : fd_(fd) {}
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The components of an absolute unix path, without empty ones.
std::vector<std::string> Components(const std::string& unix_path) {
  std::vector<std::string> parts;
  for (std::size_t begin = 0; begin < unix_path.size();) {
    std::size_t end = unix_path.find('/', begin);
    if (end == std::string::npos) end = unix_path.size();
    if (end > begin) parts.push_back(unix_path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// The folder parts[0..count) below "/", opened without following a link on
// the way: in one call where the kernel has openat2, else one component at a
// time. -1 with errno set when it fails.
int OpenWithoutLinks(const std::vector<std::string>& parts, std::size_t count) {
  static bool one_call = true;  // cleared when openat2 is missing or filtered
  if (one_call) {
    std::string path = "/";
    for (std::size_t i = 0; i < count; ++i) path += parts[i] + "/";
    open_how how = {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == ENOSYS || errno == EPERM) one_call = false;
    if (errno != ENOSYS && errno != EPERM && errno != EAGAIN && errno != ENAMETOOLONG) return -1;
  }
  FolderFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; i < count && folder.Get() >= 0; ++i) {
    const int next = ::openat(folder.Get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    folder.Reset(next);
    errno = error;
  }
  return folder.Release();
}

}  // namespace

// The folder is reached from "/" without following a link on the way, and
// removed relative to the folder that holds it: a component swapped for a
// link while the removal runs is not followed. A file system mounted on the
// way is passed (only root mounts one, and /tmp or /home often are one); one
// mounted on the folder itself is not the folder that was made.
bool PosixPlatform::RemoveDirectoryA(const char* name) {
  const DiskPath disk = converters_->Resolve(name, kErrorInvalidName);
  if (disk.error != 0) return Fail(disk.error);
  const std::vector<std::string> parts = Components(disk.unix_path);
  if (parts.empty()) return Fail(kErrorAccessDenied);  // the root is never removed
  const FolderFd parent(OpenWithoutLinks(parts, parts.size() - 1));
  if (parent.Get() < 0) {
    const int error = errno;  // ENOTDIR: a file or a link; ELOOP: a link, not followed by rule
    if (error == ELOOP) return Fail(kErrorPathNotFound);
    return Fail(error == ENOENT || error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error), error);
  }
  const char* const last = parts.back().c_str();
  struct stat held, folder;
  if (::fstat(parent.Get(), &held) != 0) return FailErrno(errno);
  if (::fstatat(parent.Get(), last, &folder, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    return Fail(error == ENOENT ? kErrorFileNotFound : TranslateErrno(error), error);
  }
  // A link, or a file system mounted on the name, is not the folder made.
  if (S_ISLNK(folder.st_mode) || (S_ISDIR(folder.st_mode) && folder.st_dev != held.st_dev)) {
    return Fail(kErrorFileNotFound);
  }
  if (!S_ISDIR(folder.st_mode)) return Fail(kErrorDirectory);
  if (::unlinkat(parent.Get(), last, AT_REMOVEDIR) == 0) return true;
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR) return Fail(kErrorFileNotFound, ENOENT);  // gone or swapped since
  if (error == EEXIST) return Fail(kErrorDirNotEmpty, ENOTEMPTY);  // the same case on some file systems
  return FailErrno(error);
}

std::uint32_t PosixPlatform::GetLastError() {
  return last_error_;
}

const char* PosixPlatform::CharNextA(const char* text) {
  if (*text == '\0') return text;
  if (IsCp932LeadByte(static_cast<unsigned char>(*text)) && text[1] != '\0') return text + 2;
  return text + 1;
}

}  // namespace karawaku
