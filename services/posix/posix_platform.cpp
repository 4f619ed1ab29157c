// The system layer for POSIX builds, below the seam: the object, its handle
// table, the current directory and full paths, and the folder calls. The
// other calls are in files.cpp and search.cpp; what they share in internal.h.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "base/cp932.h"
#include "services/posix/internal.h"

namespace karawaku {

static_assert(std::endian::native == std::endian::little, "UTF-16LE is taken as char16_t");

using namespace posix;

PosixPlatform::PosixPlatform(std::size_t longestName)
    : converters_(std::make_unique<Converters>()),
      made_(std::make_unique<FolderChain>()),
      listed_(std::make_unique<FolderChain>()),
      removed_(std::make_unique<FolderChain>()) {
  converters_->longestName = longestName;
}
PosixPlatform::~PosixPlatform() = default;

bool PosixPlatform::Fail(std::uint32_t error, int cause) {
  lastError_ = error;
  lastErrno_ = cause;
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
  auto freeSlot = std::find(handles_.begin(), handles_.end(), nullptr);
  if (freeSlot == handles_.end()) freeSlot = handles_.insert(handles_.end(), nullptr);
  *freeSlot = std::move(open);
  return static_cast<SystemHandle>((freeSlot - handles_.begin() + 1) * 4);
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
  if (full.size() + 1 > converters_->longestName) return Fail(kErrorFilenameExcedRange), 0;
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

namespace {

// A mount as /proc/self/mountinfo gives it.
struct Mount {
  std::string device;  // major:minor of its file system
  std::string root;    // the folder of that file system mounted
  std::string point;   // where it is mounted
};

// mountinfo's octal escapes (\040 for a space) undone.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Whether path is folder or lies below it.
bool IsWithin(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The rest of path below folder ("" for folder itself, else from its "/").
std::string Below(const std::string& path, const std::string& folder) {
  return folder == "/" ? path : path.substr(folder.size());
}

std::vector<Mount> Mounts() {
  std::vector<Mount> mounts;
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (fields >> id >> parent >> device >> root >> point)
      mounts.push_back({device, Unescaped(root), Unescaped(point)});
  }
  return mounts;
}

bool SameEntry(const std::string& one, const std::string& other) {
  struct stat a, b;
  return ::stat(one.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A path inside a bind mount, named through a mount of the same file system
// that shows more of it (its root, where one is mounted): the folders above
// it there are the folders that hold it. As given when there is none.
std::string FromOwnRoot(const std::string& real) {
  const std::vector<Mount> mounts = Mounts();
  const Mount* holder = nullptr;  // the mount real lies in: the last of the deepest
  for (const Mount& mount : mounts) {
    if (IsWithin(real, mount.point) && (holder == nullptr || mount.point.size() >= holder->point.size())) {
      holder = &mount;
    }
  }
  if (holder == nullptr || holder->root == "/") return real;
  const std::string inside = holder->root + Below(real, holder->point);  // real's place in its file system
  const Mount* wider = nullptr;
  for (const Mount& mount : mounts) {
    if (mount.device != holder->device || mount.root.size() >= holder->root.size()) continue;
    if (!IsWithin(holder->root, mount.root)) continue;
    if (wider == nullptr || mount.root.size() < wider->root.size()) wider = &mount;
  }
  if (wider == nullptr) return real;
  std::string named = wider->point == "/" ? std::string() : wider->point;
  named += wider->root == "/" ? inside : inside.substr(wider->root.size());
  if (named.empty()) named = "/";
  return SameEntry(named, real) ? named : real;  // a mount covering the way hides it
}

}  // namespace

// realpath(3) of the folder on disk, named from its file system's own root,
// shown on drive Z:.
std::uint32_t PosixPlatform::GetLongPathNameA(const char* name, std::uint32_t size, char* buffer) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Fail(disk.error), 0;
  std::vector<char> real(PATH_MAX + 1);
  if (::realpath(disk.unixPath.c_str(), real.data()) == nullptr) {
    const int error = errno;
    if (error == ENOENT) return Fail(MissingError(disk.unixPath), error), 0;
    return Fail(error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error), error), 0;
  }
  std::u16string wide = u"Z:" + Utf8ToUtf16(FromOwnRoot(real.data()));
  std::replace(wide.begin(), wide.end(), u'/', u'\\');
  if (wide.back() != u'\\' && disk.unixPath.back() == '/') wide += u'\\';  // kept, as Win32 keeps it
  return Answer(wide, size, buffer);
}

// name itself unless lstat finds a symbolic link among its components.
std::uint32_t PosixPlatform::GetPathWithoutLinksA(const char* name, std::uint32_t size, char* buffer) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Fail(disk.error), 0;
  std::string prefix;
  for (const std::string& part : Components(disk.unixPath)) {
    prefix += "/" + part;
    struct stat entry;
    if (::lstat(prefix.c_str(), &entry) != 0) {
      const int error = errno;
      if (error == ENOENT) return Fail(MissingError(disk.unixPath), error), 0;
      return Fail(error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error), error), 0;
    }
    if (S_ISLNK(entry.st_mode)) return GetLongPathNameA(name, size, buffer);
  }
  const std::size_t length = std::strlen(name);
  if (size < length + 1) return static_cast<std::uint32_t>(length + 1);
  std::memcpy(buffer, name, length + 1);
  return static_cast<std::uint32_t>(length);
}

bool PosixPlatform::GetFileIdentityA(const char* name, FileIdentity* identity) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Fail(disk.error);
  struct stat info;
  if (::stat(disk.unixPath.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) return Fail(MissingError(disk.unixPath), error);
    return Fail(error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error), error);
  }
  identity->volume = info.st_dev;
  identity->index = info.st_ino;
  return true;
}

// The folder is made relative to the folder that holds it, which is reached
// from "/" without following a link: a component swapped for a link while
// the run goes is not followed, and an entry already there counts as the
// folder only when it is one (a link to a folder is not).
bool PosixPlatform::CreateDirectoryA(const char* name, const char* like) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Fail(disk.error);
  const std::vector<std::string> parts = Components(disk.unixPath);
  if (parts.empty()) return Fail(kErrorAlreadyExists);  // "/"
  if (rehearsal_ != nullptr) {
    const Rehearsal::Answer known = rehearsal_->Decided(disk.unixPath, true);
    if (known.decided) return known.error == 0 || Fail(known.error, known.cause);
  }
  const mode_t mode = like == nullptr ? 0777 : ModeOf(like);
  const char* const last = parts.back().c_str();
  for (bool first = true;; first = false) {
    bool reused = false;
    const int parent = made_->Open(parts, parts.size() - 1, &reused);
    int error = errno;
    if (parent >= 0) {
      const int made =
          rehearsal_ != nullptr ? rehearsal_->MakeFolder(parent, last, disk.unixPath) : ::mkdirat(parent, last, mode);
      if (made == 0) return true;
      error = errno;
      if (error == EEXIST) {
        struct stat there;
        const bool folder = ::fstatat(parent, last, &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(there.st_mode);
        return folder ? Fail(kErrorAlreadyExists, error) : Fail(kErrorDirectory);
      }
    }
    if (error == ENOENT && reused && first) {  // a folder held was removed since: the way again
      made_->Clear();
      continue;
    }
    // ENOTDIR: a file on the way; ELOOP: a link, not followed by the layer's own rule.
    if (error == ENOENT || error == ENOTDIR) return Fail(kErrorPathNotFound, error);
    if (error == ELOOP) return Fail(kErrorPathNotFound);
    return FailErrno(error);
  }
}

// The owner keeps read, write and search, as the run must make the folders
// below and the removal remove them.
unsigned PosixPlatform::ModeOf(const char* like) {
  const std::size_t prefix = listedPrefix_.size();
  if (prefix > 0 && std::strncmp(like, listedPrefix_.c_str(), prefix) == 0) {
    const auto listed = listedModes_.find(like + prefix);
    if (listed != listedModes_.end()) return listed->second | S_IRWXU;
  }
  const DiskPath disk = converters_->Resolve(like, kErrorPathNotFound);
  if (disk.error != 0) return 0777;
  const std::vector<std::string> parts = Components(disk.unixPath);
  const std::size_t above = parts.empty() ? 0 : parts.size() - 1;
  for (bool first = true;; first = false) {
    bool reused = false;
    const int parent = listed_->Open(parts, above, &reused);
    struct stat info;
    int got = -1;
    if (parent >= 0) {
      got =
          parts.empty() ? ::fstat(parent, &info) : ::fstatat(parent, parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW);
    }
    if (got == 0) return S_ISDIR(info.st_mode) ? (info.st_mode & 07777) | S_IRWXU : 0777;
    if (errno != ENOENT || !reused || !first) return 0777;
    listed_->Clear();
  }
}

namespace posix {

std::vector<std::string> Components(const std::string& unixPath) {
  std::vector<std::string> parts;
  parts.reserve(static_cast<std::size_t>(std::count(unixPath.begin(), unixPath.end(), '/')));
  for (std::size_t begin = 0; begin < unixPath.size();) {
    std::size_t end = unixPath.find('/', begin);
    if (end == std::string::npos) end = unixPath.size();
    if (end > begin) parts.emplace_back(unixPath, begin, end - begin);
    begin = end + 1;
  }
  return parts;
}

int FolderChain::Open(const std::vector<std::string>& parts, std::size_t count, bool* reused, std::size_t* failed) {
  *reused = false;
  if (failed != nullptr) *failed = 0;
  if (root_ < 0) root_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root_ < 0) return -1;
  std::size_t same = 0;
  while (same < names_.size() && same < count && names_[same] == parts[same]) ++same;
  while (fds_.size() > same) {
    std::erase_if(devices_, [this](const auto& known) { return known.first == fds_.back(); });
    ::close(fds_.back());
    fds_.pop_back();
    names_.pop_back();
  }
  *reused = same > 0;
  int folder = same == 0 ? root_ : fds_[same - 1];
  for (std::size_t i = same; i < count; ++i) {
    const int next = ::openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      int error = errno;
      // O_NOFOLLOW with O_DIRECTORY answers a link with ENOTDIR: ELOOP says link.
      struct stat entry;
      if (error == ENOTDIR && ::fstatat(folder, parts[i].c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(entry.st_mode)) {
        error = ELOOP;
      }
      if (failed != nullptr) *failed = i;
      errno = error;
      return -1;
    }
    if (i < kHeld) {
      names_.push_back(parts[i]);
      fds_.push_back(next);
    } else {
      if (deep_ >= 0) ::close(deep_);  // folder, opened from already
      deep_ = next;
    }
    folder = next;
  }
  answered_ = folder;
  return folder;
}

bool FolderChain::Device(dev_t* device) {
  for (const auto& [fd, known] : devices_) {
    if (fd == answered_) return *device = known, true;
  }
  struct stat info;
  if (::fstat(answered_, &info) != 0) return false;
  *device = info.st_dev;
  if (answered_ != deep_) devices_.emplace_back(answered_, info.st_dev);
  return true;
}

void FolderChain::Keep(const std::vector<std::string>& parts, std::size_t count, int parent, int fd) {
  const bool held = count >= 1 && count <= kHeld && count <= parts.size() && names_.size() == count - 1 &&
                    parent >= 0 && parent == (count == 1 ? root_ : fds_.back()) &&
                    std::equal(names_.begin(), names_.end(), parts.begin());
  if (!held) {
    if (fd >= 0) ::close(fd);
    return;
  }
  names_.push_back(parts[count - 1]);
  fds_.push_back(fd);
}

void FolderChain::Clear() {
  for (const int fd : fds_) ::close(fd);
  fds_.clear();
  names_.clear();
  devices_.clear();
  if (deep_ >= 0) ::close(deep_);
  deep_ = -1;
  if (root_ >= 0) ::close(root_);
  root_ = -1;
  answered_ = -1;
}

bool StatEntry(int folder, const char* name, int flags, EntryStat* info) {
  struct statx found;
  if (::statx(folder, name, flags, STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_MNT_ID, &found) != 0) return false;
  info->mode = found.stx_mode;
  info->links = found.stx_nlink;
  info->device = makedev(found.stx_dev_major, found.stx_dev_minor);
  info->mount = (found.stx_mask & STATX_MNT_ID) != 0 ? found.stx_mnt_id : 0;
  return true;
}

}  // namespace posix

// The folder is reached from "/" without following a link on the way, and
// removed relative to the folder that holds it: a component swapped for a
// link while the removal runs is not followed. The folders on the way are
// held from one removal to the next (the list runs deepest first, so
// neighbours share them); one removed since is noticed and the way opened
// again. A file system mounted on the way is passed (only root mounts one,
// and /tmp or /home often are one); one mounted on the folder itself is not
// the folder that was made.
bool PosixPlatform::RemoveDirectoryA(const char* name) {
  const DiskPath disk = converters_->Resolve(name, kErrorInvalidName);
  if (disk.error != 0) return Fail(disk.error);
  const std::vector<std::string> parts = Components(disk.unixPath);
  if (parts.empty()) return Fail(kErrorAccessDenied);  // the root is never removed
  if (rehearsal_ != nullptr) {
    const Rehearsal::Answer known = rehearsal_->Decided(disk.unixPath, false);
    if (known.decided) return known.error == 0 || Fail(known.error, known.cause);
  }
  const char* const last = parts.back().c_str();
  for (bool first = true;; first = false) {
    bool reused = false;
    const int parent = removed_->Open(parts, parts.size() - 1, &reused);
    auto again = [&] {
      if (!reused || !first) return false;
      removed_->Clear();  // a folder held was removed since: the way again
      return true;
    };
    if (parent < 0) {
      const int error = errno;  // ENOTDIR: a file or a link; ELOOP: a link, not followed by rule
      if (error == ENOENT && again()) continue;
      if (error == ELOOP) return Fail(kErrorPathNotFound);
      return Fail(error == ENOENT || error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error), error);
    }
    struct stat folder;
    if (::fstatat(parent, last, &folder, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error == ENOENT && again()) continue;
      return Fail(error == ENOENT ? kErrorFileNotFound : TranslateErrno(error), error);
    }
    dev_t held = 0;
    if (!removed_->Device(&held)) return FailErrno(errno);
    // A link, or a file system mounted on the name, is not the folder made.
    if (S_ISLNK(folder.st_mode) || (S_ISDIR(folder.st_mode) && folder.st_dev != held)) {
      return Fail(kErrorFileNotFound);
    }
    if (!S_ISDIR(folder.st_mode)) return Fail(kErrorDirectory);
    // A folder in use as the current directory is refused, as Windows refuses it.
    struct stat current;
    if (::stat(".", &current) == 0 && current.st_dev == folder.st_dev && current.st_ino == folder.st_ino) {
      return Fail(kErrorSharingViolation);
    }
    const int removed = rehearsal_ != nullptr ? rehearsal_->RemoveFolder(parent, last, disk.unixPath)
                                              : ::unlinkat(parent, last, AT_REMOVEDIR);
    if (removed == 0) return true;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Fail(kErrorFileNotFound, ENOENT);  // gone or swapped since
    if (error == EEXIST) return Fail(kErrorDirNotEmpty, ENOTEMPTY);  // the same case on some file systems
    return FailErrno(error);
  }
}

std::uint32_t PosixPlatform::GetLastError() {
  return lastError_;
}

const char* PosixPlatform::CharNextA(const char* text) {
  return Cp932CharNext(text);
}

}  // namespace karawaku
