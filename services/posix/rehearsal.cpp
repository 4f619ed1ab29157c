// The system layer for POSIX builds, below the seam: a rehearsal's answers
// in place of the system calls that change the disk (internal.h). Each asks
// the disk what the kernel would check, in the kernel's order, and changes
// nothing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "services/posix/internal.h"

namespace karawaku {

void PosixPlatform::Rehearse() {
  if (rehearsal_ == nullptr) rehearsal_ = std::make_unique<Rehearsal>();
}

namespace {

int Refused(int error) {
  errno = error;
  return -1;
}

// The folder that holds unixPath (an absolute path, not "/").
std::string ParentOf(const std::string& unixPath) {
  const std::size_t slash = unixPath.rfind('/');
  return slash == 0 ? std::string("/") : unixPath.substr(0, slash);
}

// statx of name in folder, a link not followed ("" for folder itself).
bool Look(int folder, const char* name, struct statx* found) {
  const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
  return ::statx(folder, name, flags, STATX_TYPE | STATX_MODE | STATX_UID, found) == 0;
}

// An attribute the file system keeps and found has.
bool Has(const struct statx& found, std::uint64_t attribute) {
  return (found.stx_attributes_mask & found.stx_attributes & attribute) != 0;
}

// Why the kernel would refuse to add an entry to folder or take one from
// it, 0 for none: a read-only mount, then write and search permission
// (EPERM for an immutable folder, EACCES).
int ChangeRefused(int folder) {
  struct statvfs disk;
  if (::fstatvfs(folder, &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0) return EROFS;
  return ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// A regular file that is no file on disk, to stand for one opened.
int InMemory() {
  return ::memfd_create("karawaku-rehearsal", MFD_CLOEXEC);
}

// An open O_PATH descriptor, closed once.
class PathFd {
 public:
  explicit PathFd(const std::string& path) : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  PathFd(const PathFd&) = delete;
  PathFd& operator=(const PathFd&) = delete;
  ~PathFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

PosixPlatform::Rehearsal::Known PosixPlatform::Rehearsal::Of(std::string_view unixPath) const {
  if (made_.empty() && removed_.empty()) return Known::kDisk;
  if (made_.contains(unixPath)) return Known::kMade;
  if (removed_.contains(unixPath)) return Known::kRemoved;
  bool parent = true;
  for (std::size_t slash = unixPath.rfind('/'); slash != std::string_view::npos && slash > 0;
       slash = unixPath.rfind('/', slash - 1)) {
    const std::string_view way = unixPath.substr(0, slash);
    if (made_.contains(way)) return parent ? Known::kInMade : Known::kWayGone;
    if (removed_.contains(way)) return Known::kWayGone;
    parent = false;
  }
  return Known::kDisk;
}

bool PosixPlatform::Rehearsal::HoldsMade(const std::string& unixPath) const {
  const std::string below = unixPath + "/";
  auto holds = [&below](const std::set<std::string, std::less<>>& made) {
    const auto next = made.lower_bound(below);
    return next != made.end() && next->starts_with(below);
  };
  return holds(made_) || holds(files_);
}

// Why the kernel would refuse to take an entry it made from the folder that
// holds unixPath, 0 for none: as RemovalRefused, less what concerns an
// entry of another (the sticky rule, its flags).
int PosixPlatform::Rehearsal::TakingRefused(const std::string& unixPath) const {
  const std::string parent = ParentOf(unixPath);
  if (Of(parent) == Known::kMade) return 0;
  const PathFd folder(parent);
  if (folder.Get() < 0) return errno;
  if (const int refused = ChangeRefused(folder.Get())) return refused;
  struct statx found = {};
  return Look(folder.Get(), "", &found) && Has(found, STATX_ATTR_APPEND) ? EPERM : 0;
}

PosixPlatform::Rehearsal::Answer PosixPlatform::Rehearsal::Decided(const std::string& unixPath, bool making) {
  switch (Of(unixPath)) {
    case Known::kDisk: return {};
    case Known::kWayGone: return {true, kErrorPathNotFound, ENOENT};
    case Known::kMade:
      if (making) return {true, kErrorAlreadyExists, EEXIST};
      if (const int refused = TakingRefused(unixPath)) return {true, posix::TranslateErrno(refused), refused};
      if (HoldsMade(unixPath)) return {true, kErrorDirNotEmpty, ENOTEMPTY};
      made_.erase(unixPath);
      return {true, 0, 0};
    case Known::kInMade:
      if (!making) return {true, kErrorFileNotFound, ENOENT};
      made_.insert(unixPath);
      return {true, 0, 0};
    case Known::kRemoved:
      if (making) return {};  // its folder is on disk: asked there
      return {true, kErrorFileNotFound, ENOENT};
  }
  return {};
}

int PosixPlatform::Rehearsal::MakeFolder(int parent, const char* last, const std::string& unixPath) {
  struct stat there;
  if (::fstatat(parent, last, &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!removed_.contains(unixPath)) return Refused(EEXIST);
  } else if (errno != ENOENT) {
    return -1;
  }
  if (const int refused = ChangeRefused(parent)) return Refused(refused);
  removed_.erase(unixPath);
  made_.insert(unixPath);
  return 0;
}

// As the kernel's may_delete: the folder's permission, an append-only
// folder, the sticky rule (the owner of the entry or of the folder, or
// root), an immutable or append-only entry.
int PosixPlatform::Rehearsal::RemovalRefused(int parent, const char* last, struct statx* found) {
  if (const int refused = ChangeRefused(parent)) return refused;
  struct statx folder = {};
  struct statx& entry = *found;
  if (!Look(parent, "", &folder) || !Look(parent, last, &entry)) return errno;
  if (Has(folder, STATX_ATTR_APPEND)) return EPERM;
  const uid_t user = ::geteuid();
  if ((folder.stx_mode & S_ISVTX) != 0 && user != 0 && entry.stx_uid != user && folder.stx_uid != user) return EPERM;
  if (Has(entry, STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) return EPERM;
  return 0;
}

bool PosixPlatform::Rehearsal::HoldsEntriesLeft(int parent, const char* last, const std::string& unixPath) const {
  const int fd = ::openat(parent, last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;  // not to be read: the removal would tell
  DIR* const listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  std::string entry = unixPath + "/";
  const std::size_t base = entry.size();
  bool holds = false;
  for (const dirent* found = ::readdir(listing); found != nullptr && !holds; found = ::readdir(listing)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    entry.replace(base, std::string::npos, name);
    holds = !removed_.contains(entry);
  }
  ::closedir(listing);
  return holds;
}

int PosixPlatform::Rehearsal::RemoveFolder(int parent, const char* last, const std::string& unixPath) {
  struct statx folder = {};
  if (const int refused = RemovalRefused(parent, last, &folder)) return Refused(refused);
  if (Has(folder, STATX_ATTR_MOUNT_ROOT)) return Refused(EBUSY);
  if (HoldsMade(unixPath) || HoldsEntriesLeft(parent, last, unixPath)) return Refused(ENOTEMPTY);
  removed_.insert(unixPath);
  return 0;
}

int PosixPlatform::Rehearsal::DeleteFile(const std::string& unixPath) {
  if (files_.contains(unixPath)) {
    if (const int refused = TakingRefused(unixPath)) return Refused(refused);
    files_.erase(unixPath);
    return 0;
  }
  if (Of(unixPath) != Known::kDisk) return Refused(ENOENT);
  const PathFd parent(ParentOf(unixPath));
  if (parent.Get() < 0) return -1;
  const std::string name = unixPath.substr(unixPath.rfind('/') + 1);
  struct statx file = {};
  if (const int refused = RemovalRefused(parent.Get(), name.c_str(), &file)) return Refused(refused);
  removed_.insert(unixPath);
  return 0;
}

int PosixPlatform::Rehearsal::OpenFile(const std::string& unixPath, int flags) {
  if (files_.contains(unixPath)) return (flags & O_EXCL) != 0 ? Refused(EEXIST) : InMemory();
  const Known known = Of(unixPath);
  if (known == Known::kWayGone) return Refused(ENOENT);
  if (known == Known::kDisk) {
    // An existing file, opened as the real open would open it, less
    // making it: an open changes nothing on disk.
    const int probe = ::open(unixPath.c_str(), flags & ~(O_CREAT | O_EXCL), 0666);
    if (probe >= 0) {
      struct stat info;
      if (::fstat(probe, &info) != 0 || !S_ISREG(info.st_mode)) return probe;  // refused as the real one
      ::close(probe);
      return (flags & O_EXCL) != 0 ? Refused(EEXIST) : InMemory();
    }
    if (errno != ENOENT) return -1;
  }
  if ((flags & O_CREAT) == 0) return Refused(ENOENT);
  // A new file in its folder.
  if (known != Known::kInMade) {
    const PathFd parent(ParentOf(unixPath));
    if (parent.Get() < 0) return -1;
    if (const int refused = ChangeRefused(parent.Get())) return Refused(refused);
  }
  removed_.erase(unixPath);
  files_.insert(unixPath);
  return InMemory();
}

}  // namespace karawaku
