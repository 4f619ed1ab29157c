// The platform karawaku runs the job on.
// Between the terminal front end and the system layer.
#include "frontends/terminal/tracking_platform.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "frontends/terminal/tool/tool_text.h"
#include "services/path_text.h"
#include "services/posix/internal.h"

namespace karawaku {
namespace {

// Every call of the seam, decided here: the ones a dry run must answer
// itself or that tell more than their failure are overridden, the rest pass
// through (and their failures are kept by Answered). A call
// added to the seam fails to build until it is placed in one of the lists,
// so a new call that changes the disk cannot reach it in a dry run unseen.
constexpr std::string_view kOverridden[] = {"CreateFileA",      "ReadFile",       "WriteFile",     "SetFilePointer",
                                            "SetEndOfFile",     "CloseHandle",    "DeleteFileA",   "CreateDirectoryA",
                                            "RemoveDirectoryA", "FindFirstKindA", "FindNextKindA", "GetLastError"};
constexpr std::string_view kPassedThrough[] = {"GetCurrentDirectoryA",
                                               "GetFullPathNameA",
                                               "GetLongPathNameA",
                                               "GetPathWithoutLinksA",
                                               "FindFirstFileA",
                                               "FindNextFileA",
                                               "FindEntryDetails",
                                               "GetFileIdentityA",
                                               "FindClose",
                                               "CharNextA"};

constexpr bool Decided(std::string_view name) {
  return std::ranges::count(kOverridden, name) + std::ranges::count(kPassedThrough, name) == 1;
}

#define KARAWAKU_CHECK_DECIDED(Result, Name, ...) \
  static_assert(Decided(#Name), "TrackingPlatform: decide whether " #Name " is overridden or passed through");
KARAWAKU_PLATFORM_CALLS(KARAWAKU_CHECK_DECIDED, KARAWAKU_CHECK_DECIDED)
#undef KARAWAKU_CHECK_DECIDED

// What a failed call was doing, in the error line's words; nullptr for a
// call whose failure is not said (the end of a listing, a close).
constexpr const char* Verb(SystemCall call) {
  switch (call) {
    case SystemCall::kGetCurrentDirectoryA: return Marked("read the current folder");
    case SystemCall::kGetFullPathNameA: return Marked("resolve");
    case SystemCall::kCreateFileA: return Marked("open");
    case SystemCall::kReadFile: return Marked("read");
    case SystemCall::kWriteFile:
    case SystemCall::kSetEndOfFile: return Marked("write");
    case SystemCall::kDeleteFileA: return Marked("delete");
    case SystemCall::kCreateDirectoryA: return Marked("create");
    case SystemCall::kRemoveDirectoryA: return Marked("remove");
    case SystemCall::kFindFirstFileA:
    case SystemCall::kFindFirstKindA: return Marked("list");
    default: return nullptr;
  }
}

}  // namespace

void TrackingPlatform::Answered(SystemCall call, const char* path, bool succeeded) {
  answered_ = false;
  const char* const verb = Verb(call);
  if (!succeeded && verb != nullptr) {
    lastFailure_ = {verb, path != nullptr ? path : "", Next().GetLastError(), system_.LastErrno()};
  }
}

bool TrackingPlatform::Answer(std::uint32_t error, int cause) {
  answered_ = true;
  pretendError_ = error;
  pretendCause_ = cause;
  if (error != 0) {
    lastFailure_.error = error;
    lastFailure_.cause = cause;
  }
  return error == 0;
}

int TrackingPlatform::Refusal(const std::string& name, bool removing) {
  if (!diskPath_) return 0;
  const std::string path = diskPath_(name);
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return 0;
  const std::string holder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat held;
  if (::stat(holder.c_str(), &held) != 0) return 0;  // made by this dry run
  // Write and search in the folder that holds it: EACCES, or EROFS on a
  // file system mounted read-only.
  if (::faccessat(AT_FDCWD, holder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  // An immutable or append-only holder, an immutable folder: EPERM, for
  // root too.
  auto flags = [](const std::string& folder) {
    unsigned int bits = 0;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0u;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &bits) != 0) bits = 0;
    ::close(fd);
    return bits;
  };
  if ((flags(holder) & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) return EPERM;
  if (!removing) return 0;
  if ((flags(path) & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) return EPERM;
  // A sticky holder: only the owner of the folder or of the holder, or root.
  struct stat info;
  const uid_t user = ::geteuid();
  if ((held.st_mode & S_ISVTX) != 0 && user != 0 && ::lstat(path.c_str(), &info) == 0 && info.st_uid != user &&
      held.st_uid != user) {
    return EPERM;
  }
  return 0;
}

bool TrackingPlatform::Found(const std::string& path, FindData& found) {
  const SystemHandle search = Next().FindFirstFileA(path.c_str(), &found);
  if (search == kInvalidHandle) return false;
  Next().FindClose(search);
  return true;
}

bool TrackingPlatform::Exists(const char* path) {
  FindData found;
  return Found(path, found);
}

SystemHandle TrackingPlatform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                                           std::uint32_t creation) {
  if (dryRun_ && (access & kAccessWrite) != 0) {
    // A history file the real run could not write in its folder.
    if (const int cause = Refusal(name, false); cause != 0 && creation != kOpenExisting) {
      Answer(posix::TranslateErrno(cause), cause);
      lastFailure_ = {"write", name, pretendError_, cause};
      return kInvalidHandle;
    }
    Answer(0);
    pretendFiles_[nextPretend_] = {name, {}, 0, false};
    return nextPretend_++;
  }
  // A small file this dry run wrote reads back as written (the count it
  // wrote before a removal).
  if (const auto written = pretendWritten_.find(name); dryRun_ && written != pretendWritten_.end()) {
    Answer(0);
    pretendFiles_[nextPretend_] = {name, written->second, 0, false};
    return nextPretend_++;
  }
  const SystemHandle file = ForwardingPlatform::CreateFileA(name, access, share, creation);
  if (file == kInvalidHandle && (access & kAccessWrite) != 0) lastFailure_.verb = Marked("write");
  return file;
}

bool TrackingPlatform::ReadFile(SystemHandle file, void* buffer, std::uint32_t size, std::uint32_t* read) {
  if (IsPretend(file)) {
    PretendFile& pretend = pretendFiles_[file];
    const std::size_t left = pretend.at < pretend.bytes.size() ? pretend.bytes.size() - pretend.at : 0;
    *read = static_cast<std::uint32_t>(std::min<std::size_t>(left, size));
    std::copy_n(pretend.bytes.data() + pretend.at, *read, static_cast<char*>(buffer));
    pretend.at += *read;
    return Answer(0);
  }
  return ForwardingPlatform::ReadFile(file, buffer, size, read);
}

bool TrackingPlatform::WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) {
  if (IsPretend(file)) {
    PretendFile& pretend = pretendFiles_[file];
    if (!pretend.dropped && pretend.at + size <= kKeptPretendBytes) {
      if (pretend.bytes.size() < pretend.at + size) pretend.bytes.resize(pretend.at + size);
      std::copy_n(static_cast<const char*>(data), size, pretend.bytes.data() + pretend.at);
    } else {
      pretend.dropped = true;  // memory stays flat: a long list is not kept
      pretend.bytes.clear();
    }
    pretend.at += size;
    *written = size;
    return Answer(0);
  }
  return ForwardingPlatform::WriteFile(file, data, size, written);
}

std::uint32_t TrackingPlatform::SetFilePointer(SystemHandle file, std::int32_t distance, std::uint32_t method) {
  if (IsPretend(file)) {
    Answer(0);
    PretendFile& pretend = pretendFiles_[file];
    const std::int64_t from = method == kFileBegin     ? 0
                              : method == kFileCurrent ? pretend.at
                                                       : static_cast<std::int64_t>(pretend.bytes.size());
    pretend.at = static_cast<std::size_t>(std::max<std::int64_t>(0, from + distance));
    return static_cast<std::uint32_t>(pretend.at);
  }
  return ForwardingPlatform::SetFilePointer(file, distance, method);
}

bool TrackingPlatform::SetEndOfFile(SystemHandle file) {
  if (IsPretend(file)) {
    PretendFile& pretend = pretendFiles_[file];
    if (pretend.at < pretend.bytes.size()) pretend.bytes.resize(pretend.at);
    return Answer(0);
  }
  return ForwardingPlatform::SetEndOfFile(file);
}

bool TrackingPlatform::CloseHandle(SystemHandle handle) {
  if (IsPretend(handle)) {
    const auto pretend = pretendFiles_.find(handle);
    if (pretend != pretendFiles_.end()) {
      if (pretend->second.dropped) {
        pretendWritten_.erase(pretend->second.path);
      } else {
        pretendWritten_[pretend->second.path] = std::move(pretend->second.bytes);
      }
      pretendFiles_.erase(pretend);
    }
    return Answer(0);
  }
  return ForwardingPlatform::CloseHandle(handle);
}

bool TrackingPlatform::DeleteFileA(const char* name) {
  if (dryRun_) return Answer(Exists(name) ? 0u : std::uint32_t{kErrorFileNotFound});
  return ForwardingPlatform::DeleteFileA(name);
}

bool TrackingPlatform::CreateDirectoryA(const char* name, const char* like) {
  bool made = false;
  if (dryRun_) {
    FindData found;
    std::uint32_t error = 0;
    int cause = 0;
    if (Found(name, found)) {
      error = IsPlainFolder(found) ? kErrorAlreadyExists : kErrorDirectory;
    } else if ((cause = Refusal(name, false)) != 0) {
      error = posix::TranslateErrno(cause);
    }
    made = Answer(error, cause);
  } else {
    made = ForwardingPlatform::CreateDirectoryA(name, like);
  }
  if (made) {
    ++made_;
    if (changed_) changed_(name, true);
  }
  if (!made && answered_) lastFailure_ = {"create", name, pretendError_, pretendCause_};
  return made;
}

// As the removal answers: 2 where nothing is, 3 where the way passes a link
// (not followed; a mount point is passed), 32 for a mount point, 267 for a
// file, 5 where the
// system would refuse (the folder that holds it not writable, immutable or
// sticky, a read-only file system), 145 for a folder that still holds what
// this dry run has not removed before it.
std::uint32_t TrackingPlatform::PredictRemoval(const std::string& name) {
  Platform& os = Next();
  if (FindFirstChar(os, name, "*?") != kNotFound) return kErrorInvalidName;
  if (pretendRemoved_.contains(name)) return kErrorFileNotFound;
  FindData found;
  // The folders on the way, from the one after the drive's separator.
  for (std::size_t previous = FindFirstChar(os, name, "\\"); previous != kNotFound;) {
    const std::size_t at = FindFirstChar(os, name, "\\", previous + 1);
    if (at == kNotFound) break;
    if (at > previous + 1) {
      const std::string way = name.substr(0, at);
      if (!Found(way, found) || !(IsPlainFolder(found) || MountPoint(way, found))) return kErrorPathNotFound;
    }
    previous = at;
  }
  if (!Found(name, found)) return kErrorFileNotFound;
  if (MountPoint(name, found)) {  // rmdir says EBUSY
    pretendCause_ = EBUSY;
    return posix::TranslateErrno(EBUSY);
  }
  if ((found.attributes & kAttributeReparsePoint) != 0) return kErrorPathNotFound;
  if (!IsPlainFolder(found)) return kErrorDirectory;
  // The system asks leave to remove before it looks inside.
  if (const int cause = Refusal(name, true); cause != 0) {
    pretendCause_ = cause;
    return posix::TranslateErrno(cause);
  }
  return HoldsEntriesLeft(name) ? std::uint32_t{kErrorDirNotEmpty} : 0u;
}

bool TrackingPlatform::MountPoint(const std::string& name, const FindData& found) {
  constexpr std::uint32_t kLinked = kAttributeDirectory | kAttributeReparsePoint;
  if ((found.attributes & kLinked) != kLinked || !diskPath_) return false;
  struct stat info;
  return ::lstat(diskPath_(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool TrackingPlatform::HoldsEntriesLeft(const std::string& folder) {
  FindData found;
  const SystemHandle search = Next().FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == kInvalidHandle) return false;
  bool holds = false;
  do {
    holds = found.name != "." && found.name != ".." && !pretendRemoved_.contains(folder + "\\" + found.name);
  } while (!holds && Next().FindNextFileA(search, &found));
  Next().FindClose(search);
  return holds;
}

bool TrackingPlatform::RemoveDirectoryA(const char* name) {
  bool removed = false;
  if (dryRun_) {
    pretendCause_ = 0;
    const std::uint32_t error = PredictRemoval(name);
    removed = Answer(error, pretendCause_);
    if (removed) pretendRemoved_.insert(name);
  } else {
    removed = ForwardingPlatform::RemoveDirectoryA(name);
  }
  if (removed) {
    ++removed_;
    if (changed_) changed_(name, false);
    return true;
  }
  if (answered_) lastFailure_ = {"remove", name, pretendError_, pretendCause_};
  failedRemovals_.push_back(lastFailure_);
  return false;
}

SystemHandle TrackingPlatform::FindFirstKindA(const char* pattern, FindData* found) {
  const SystemHandle search = ForwardingPlatform::FindFirstKindA(pattern, found);
  if (!walk_.nothingListed && !walk_.linkedFolder) return search;
  const std::string listed = pattern;
  const std::size_t separator = FindLastChar(Next(), listed, "\\");
  listedFolder_ = separator == kNotFound ? std::string() : listed.substr(0, separator + 1);
  if (search != kInvalidHandle) {
    Entry(*found);
  } else if (walk_.nothingListed &&
             (lastFailure_.error == kErrorFileNotFound || lastFailure_.error == kErrorNoMoreFiles)) {
    walk_.nothingListed(listed);
  }
  return search;
}

void TrackingPlatform::Entry(const FindData& found) {
  constexpr std::uint32_t kLinked = kAttributeDirectory | kAttributeReparsePoint;
  if ((found.attributes & kLinked) == kLinked && walk_.linkedFolder) walk_.linkedFolder(listedFolder_ + found.name);
}

bool TrackingPlatform::FindNextKindA(SystemHandle search, FindData* found) {
  if (!ForwardingPlatform::FindNextKindA(search, found)) return false;
  Entry(*found);
  return true;
}

std::uint32_t TrackingPlatform::GetLastError() {
  return answered_ ? pretendError_ : Next().GetLastError();
}

}  // namespace karawaku
