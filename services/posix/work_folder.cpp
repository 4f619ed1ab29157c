// Before a run of karawaku: the working folder in use, or without locks.
#include "services/posix/work_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/texts.h"
#include "services/posix/posix_platform.h"
#include "services/sharing_bytes.h"

namespace karawaku {
namespace {

// The errno of an open file description lock that fd's file system refuses
// for want of locks, 0 when it takes one. The byte is beyond the sharing
// bytes, so the lock meets no other.
int LockRefusal(int fd) {
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kShareBytes + kShareByteCount);
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 || errno == EAGAIN || errno == EACCES ? 0 : errno;
}

// Whether the current directory's file system keeps open file description
// locks: tried on a file without a name, which no one sees and which goes
// with its descriptor; where the file system makes none, on the history list
// file, or on a file made for it and deleted at once. 0 also where no file
// can be tried (a folder that takes no file: the run then says so itself).
int LocksRefused() {
  int fd = ::open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const int refused = LockRefusal(fd);
    ::close(fd);
    return refused;
  }
  const char* const list =
      "\xE4\xBD\x9C\xE6\x88\x90\xE6\xAD\xB4"
      "1.TXT";  // UTF-8 of 作成歴1.TXT
  fd = ::open(list, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::string made;
  if (fd < 0) {
    char name[] = ".karawaku-locks-XXXXXX";
    fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0) return 0;
    made = name;
  }
  const int refused = LockRefusal(fd);
  ::close(fd);
  if (!made.empty()) ::unlink(made.c_str());
  return refused;
}

// The type of the file system that holds the current directory, as the
// mount table names it ("nfs4", "fuse.sshfs"); empty when not found.
std::string FileSystemType() {
  struct stat here;
  if (::stat(".", &here) != 0) return {};
  const std::string device = std::to_string(major(here.st_dev)) + ":" + std::to_string(minor(here.st_dev));
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    const std::size_t dash = line.find(" - ");
    if (numbers != device || dash == std::string::npos) continue;
    std::istringstream rest(line.substr(dash + 3));
    std::string type;
    rest >> type;
    return type;
  }
  return {};
}

}  // namespace

std::string WorkFolderRefusal() {
  std::string here = "the working folder";
  if (char* const path = ::getcwd(nullptr, 0)) {
    here = "'" + std::string(path) + "'";
    std::free(path);
  }
  PosixPlatform system;
  switch (system.WriterOf(kHistoryListName + 1)) {
    case PosixPlatform::Writer::kThisLayer: return here + " is in use by another karawaku run";
    case PosixPlatform::Writer::kWine: return here + " is in use by a run of KARAWAKU.EXE under Wine";
    case PosixPlatform::Writer::kOther: return here + " is in use by another program, which holds its history open";
    default: break;
  }
  if (const int refused = LocksRefused()) {
    const std::string type = FileSystemType();
    return here + " is on a file system" + (type.empty() ? "" : " (" + type + ")") + " that keeps no file locks (" +
           std::strerror(refused) +
           "): runs there could not see each other; use a working folder on a local disk (-C DIR)";
  }
  return {};
}

}  // namespace karawaku
