// POSIX layer: the directory search, with Wine's masks and attributes.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "services/posix/internal.h"

namespace karawaku {

namespace posix {

bool MatchMask(const std::u16string& nameText, const std::u16string& maskText) {
  const char16_t* name = nameText.data();
  const char16_t* const nameEnd = name + nameText.size();
  const char16_t* mask = maskText.data();
  const char16_t* const maskEnd = mask + maskText.size();
  const char16_t* lastJoker = nullptr;
  const char16_t* nextToRetry = nullptr;
  while (name < nameEnd && mask < maskEnd) {
    if (*mask == u'*') {
      ++mask;
      while (mask < maskEnd && *mask == u'*') ++mask;
      if (mask == maskEnd) return true;
      lastJoker = mask;
      while (name < nameEnd && AsciiUpper(*name) != AsciiUpper(*mask)) ++name;
      nextToRetry = name;
    } else if (*mask == u'?') {
      ++mask;
      ++name;
    } else if (AsciiUpper(*mask) == AsciiUpper(*name)) {
      ++mask;
      ++name;
      if (mask == maskEnd) {
        if (name == nameEnd) return true;
        if (lastJoker != nullptr) mask = lastJoker;
      }
    } else if (lastJoker != nullptr) {
      mask = lastJoker;
      name = ++nextToRetry;
    } else {
      return false;
    }
  }
  while (mask < maskEnd && (*mask == u'.' || *mask == u'*')) ++mask;
  return name == nameEnd && mask == maskEnd;
}

namespace {

// Wine leaves these out of a listing of Z:\ (measured with Wine 8).
bool IsHiddenAtRoot(const char* name) {
  return std::strcmp(name, "dev") == 0 || std::strcmp(name, "proc") == 0 || std::strcmp(name, "sys") == 0;
}

}  // namespace

}  // namespace posix

using namespace posix;

SystemHandle PosixPlatform::FindFirstFileA(const char* pattern, FindData* found) {
  return FindFirst(pattern, found, false);
}

SystemHandle PosixPlatform::FindFirstKindA(const char* pattern, FindData* found) {
  return FindFirst(pattern, found, true);
}

SystemHandle PosixPlatform::FindFirst(const char* pattern, FindData* found, bool kindOnly) {
  auto fail = [this](std::uint32_t error, int cause = 0) {
    Fail(error, cause);
    return kInvalidHandle;
  };
  std::u16string wide;
  if (const std::uint32_t error = converters_->WideName(pattern, kErrorFileNotFound, &wide)) return fail(error);
  const std::u16string full = FullPathWide(wide);
  const std::size_t separator = full.rfind(u'\\');
  if (separator == std::u16string::npos) return fail(kErrorPathNotFound);
  std::u16string mask = full.substr(separator + 1);
  if (mask.empty()) return fail(kErrorFileNotFound);  // "folder\" and "Z:\" find nothing
  const std::u16string folder = full.substr(0, std::max<std::size_t>(separator, 3));
  if (folder.size() >= 3 && AsciiUpper(folder[0]) != u'Z' && folder[1] == u':') return fail(kErrorPathNotFound);
  DiskPath disk = ToDiskPath(folder.size() == 2 ? folder + u'\\' : folder);
  if (disk.error == kErrorFileNotFound) disk.error = kErrorPathNotFound;  // the folder is the one missing
  if (disk.error != 0) return fail(disk.error);

  auto open = std::make_unique<Open>();
  if (kindOnly) {
    open->dir = OpenListedFolder(disk.unixPath, *open);
    if (open->dir < 0) return kInvalidHandle;
  } else {
    open->dir = ::open(disk.unixPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (open->dir < 0) {
      const int error = errno;
      struct stat info;
      if (error == ENOENT) return fail(kErrorPathNotFound, error);
      if (error == ENOTDIR) {  // Wine: 123 when the folder named is a file, 3 further up
        return fail(::stat(disk.unixPath.c_str(), &info) == 0 ? kErrorInvalidName : kErrorPathNotFound, error);
      }
      return fail(TranslateErrno(error), error);
    }
    StatEntry(open->dir, "", AT_EMPTY_PATH, &open->folder);
  }
  open->exact = !HasWildcard(mask);
  open->mask = std::move(mask);
  open->atRoot = disk.unixPath == "/";
  if (kindOnly) {
    recording_ = open.get();
    listedModes_.clear();
    const char* end = pattern;
    for (const char* p = pattern; *p != '\0'; p = CharNextA(p)) {
      if (*p == '\\') end = p + 1;
    }
    listedPrefix_.assign(pattern, end);
  }
  if (!NextMatch(*open, found, kindOnly)) {
    if (open->readError != 0) return FailErrno(open->readError), kInvalidHandle;
    return fail(kErrorFileNotFound);
  }
  return Insert(std::move(open));
}

// The folder of the walk's listing, reached from "/" without following a
// link, through the folders held from the listing before: a folder swapped
// for a link while the run goes is not entered. A link on the way, or as the
// folder, answers 3, a file as the folder 123 (as a listing of a file).
int PosixPlatform::OpenListedFolder(const std::string& unixPath, Open& search) {
  std::vector<std::string>& parts = search.parts;
  parts = Components(unixPath);
  EntryStat* const info = &search.folder;
  for (bool first = true;; first = false) {
    bool reused = false;
    std::size_t failed = 0;
    const std::size_t above = parts.empty() ? 0 : parts.size() - 1;
    const int parent = listed_->Open(parts, above, &reused, &failed);
    int error = errno;
    if (parent >= 0) {
      const char* const last = parts.empty() ? "." : parts.back().c_str();
      const int fd = ::openat(parent, last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      error = errno;
      failed = above;
      // "." needs search permission, as every entry's look does: where it
      // is granted, the listing's "." and ".." need no look of their own.
      search.searchable = fd >= 0 && StatEntry(fd, ".", AT_SYMLINK_NOFOLLOW, info);
      const bool stated = search.searchable || (fd >= 0 && StatEntry(fd, "", AT_EMPTY_PATH, info));
      if (stated && info->links > 0) {
        search.parent = parts.empty() ? -1 : parent;
        return fd;
      }
      if (fd >= 0) {
        ::close(fd);
        error = ENOENT;  // removed since it was held
      }
    }
    if (error == ENOENT && reused && first) {
      listed_->Clear();
      continue;
    }
    struct stat named;
    const bool fileNamed = error == ENOTDIR && failed + 1 == parts.size() && ::lstat(unixPath.c_str(), &named) == 0 &&
                           !S_ISLNK(named.st_mode);
    if (fileNamed) return Fail(kErrorInvalidName), -1;
    if (error == ENOENT || error == ENOTDIR) return Fail(kErrorPathNotFound, error), -1;  // gone, a file on the way
    if (error == ELOOP) return Fail(kErrorPathNotFound), -1;                              // a link on the way
    return FailErrno(error), -1;
  }
}

namespace posix {

const dirent64* ReadEntry(PosixPlatform::Open& search) {
  constexpr long kBlock = 32768;
  if (search.next >= search.used) {
    if (!search.entries) search.entries = std::make_unique_for_overwrite<char[]>(kBlock);
    const long got = ::getdents64(search.dir, search.entries.get(), kBlock);
    if (got < 0) search.readError = errno;
    if (got <= 0) return nullptr;
    search.used = got;
    search.next = 0;
  }
  const auto* entry = reinterpret_cast<const dirent64*>(search.entries.get() + search.next);
  search.next += entry->d_reclen;
  return entry;
}

}  // namespace posix

namespace {

// What Wine answers from the entry's lstat (and, for a link, its target's).
// A folder on another mount than the one listed is a mount point: another
// device, or the same file system mounted again.
std::uint32_t AttributesOf(int folder, const char* name, bool dotOrDotDot, const EntryStat& listed, EntryStat& info) {
  std::uint32_t attributes = 0;
  if (S_ISLNK(info.mode)) {
    attributes |= kAttributeReparsePoint;  // FILE_ATTRIBUTE_REPARSE_POINT, as Wine marks symbolic links
    if (!StatEntry(folder, name, 0, &info)) info.mode = S_IFREG | 0666;
  } else if (S_ISDIR(info.mode) && !dotOrDotDot && OnAnotherMount(info, listed)) {
    attributes |= kAttributeReparsePoint;  // a mount point, as Wine reports it
  }
  attributes |= S_ISDIR(info.mode) ? kAttributeDirectory : kAttributeArchive;
  if ((info.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttributeReadOnly;
  return attributes;
}

// Types whose entry alone says: not a folder, not a link, not a mount point.
bool TypeTellsFile(unsigned char type) {
  return type == DT_REG || type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
}

bool IsDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

// Reads on to the next entry matching the mask. Every entry is answered;
// a name with characters CP932 lacks comes back with "?" for them, as Wine
// gives it, and then names nothing a later call can open (123). A folder
// always needs its lstat (the mount point is in st_dev); a file, when only
// the kind is asked, does not, nor "." and ".." of a folder that may be
// searched.
bool PosixPlatform::NextMatch(Open& search, FindData* found, bool kindOnly) {
  if (search.exact && search.mask.empty()) return false;
  while (const dirent64* entry = ReadEntry(search)) {
    const bool dotOrDotDot = IsDotOrDotDot(entry->d_name);
    if (search.atRoot && (dotOrDotDot || IsHiddenAtRoot(entry->d_name))) continue;
    const std::u16string name = Utf8ToUtf16(entry->d_name);
    if (!MatchMask(name, search.mask)) continue;
    std::uint32_t attributes = 0;
    mode_t mode = 0;
    found->unknown = 0;
    if (kindOnly && (TypeTellsFile(entry->d_type) || (dotOrDotDot && search.searchable))) {
      // "." and ".." are folders, never links or mount points as listed.
      attributes = dotOrDotDot ? kAttributeDirectory : kAttributeArchive;
      found->unknown = kAttributeReadOnly;
    } else {
      EntryStat info;
      const int folder = search.dir;
      if (!StatEntry(folder, entry->d_name, AT_SYMLINK_NOFOLLOW, &info)) continue;  // gone meanwhile
      attributes = AttributesOf(folder, entry->d_name, dotOrDotDot, search.folder, info);
      mode = info.mode;
    }
    if (entry->d_name[0] == '.' && !dotOrDotDot) attributes |= kAttributeHidden;
    found->attributes = attributes;
    found->name = converters_->ToAnsi(name);
    if (&search == recording_ && found->unknown == 0 &&
        (attributes & (kAttributeDirectory | kAttributeReparsePoint)) == kAttributeDirectory) {
      listedModes_[found->name] = mode & 07777;
    }
    if (found->unknown != 0) search.entry = entry->d_name;
    if (search.exact) search.mask.clear();
    return true;
  }
  return false;
}

// The end of a listing, or the error that broke it off (EIO: 31).
bool PosixPlatform::EndOfListing(const Open& search) {
  return search.readError != 0 ? FailErrno(search.readError) : Fail(kErrorNoMoreFiles);
}

bool PosixPlatform::FindNextFileA(SystemHandle search, FindData* found) {
  Open* open = Lookup(search, true);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  if (!NextMatch(*open, found, false)) return EndOfListing(*open);
  return true;
}

bool PosixPlatform::FindNextKindA(SystemHandle search, FindData* found) {
  Open* open = Lookup(search, true);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  if (!NextMatch(*open, found, true)) return EndOfListing(*open);
  return true;
}

void PosixPlatform::FindEntryDetails(SystemHandle search, FindData* found) {
  Open* open = Lookup(search, true);
  if (open == nullptr || found->unknown == 0) return;
  EntryStat info;
  const int folder = open->dir;
  // Gone since it was listed: the bits the listing gave stay.
  if (StatEntry(folder, open->entry.c_str(), AT_SYMLINK_NOFOLLOW, &info)) {
    const std::uint32_t lookedUp = AttributesOf(folder, open->entry.c_str(), false, open->folder, info);
    found->attributes = (found->attributes & ~found->unknown) | (lookedUp & found->unknown);
  }
  found->unknown = 0;
}

bool PosixPlatform::FindClose(SystemHandle search) {
  const Open* open = Lookup(search, true);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  if (open == recording_) recording_ = nullptr;
  auto& slot = handles_[static_cast<std::size_t>(search / 4 - 1)];
  if (slot->parent >= 0) {  // the walk lists this folder's subfolders next, or a neighbour
    listed_->Keep(slot->parts, slot->parts.size(), slot->parent, std::exchange(slot->dir, -1));
  }
  slot.reset();
  return true;
}

}  // namespace karawaku
