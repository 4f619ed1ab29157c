// Private to the POSIX layer: what its files share. Names are resolved the
// way Wine's ntdll resolves them (in UTF-16, with Win32 path rules), then
// drive Z: is mapped to "/" and the name is stored as UTF-8.
#pragma once

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/posix/posix_platform.h"

namespace karawaku {
namespace posix {

inline constexpr std::size_t kMaxNameChars = 260;       // longest name an A call takes by default (Wine: 261 -> 206)
inline constexpr std::size_t kMaxComponentBytes = 255;  // NAME_MAX, in UTF-8 bytes

// errors.cpp: errno -> Win32 error of the same case. Calls that must tell 2
// from 3, 80 from 183 or 267 from 3 look at the disk themselves first.
std::uint32_t TranslateErrno(int error);
// ENOENT names no case of its own on Linux: Win32 says 2 for a missing entry
// and 3 when the folder that should hold it is missing.
std::uint32_t MissingError(const std::string& unixPath);
// Linux checks a read-only file system before the name; Win32 reports the
// missing name first.
bool IsMissing(int error, const std::string& unixPath);

// encoding.cpp: UTF-8 on disk <-> UTF-16. A byte that starts no valid
// sequence becomes U+FFFD, as Wine reads it.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(const std::string& text);

// paths.cpp: Win32 path rules.
inline bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}
inline char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}
inline bool IsAsciiLetter(char16_t c) {
  return AsciiUpper(c) >= u'A' && AsciiUpper(c) <= u'Z';
}
inline bool HasWildcard(const std::u16string& text) {
  return text.find_first_of(u"*?") != std::u16string::npos;
}
// Wine's collapse_path (ntdll): "/" to "\", duplicate "\" collapsed, "." and
// ".." resolved, one trailing dot dropped from inner components and every
// trailing dot and space from the last. mark: the part never removed ("Z:\").
void CollapsePath(std::u16string& text, std::size_t mark);
// The current directory as Win32 shows it: "Z:\" at the root, else no
// trailing "\". Empty, with the Win32 error in error, when it cannot be read
// (a deleted folder): no other folder stands in for it.
std::u16string CurrentDirectoryWide(std::uint32_t* error = nullptr);
// GetFullPathNameW of a non-empty name; empty when it needs a current
// directory that cannot be read.
std::u16string FullPathWide(const std::u16string& name);

// Where a full Win32 path lies on disk, or the error a call on it gets.
struct DiskPath {
  std::string unixPath;  // "/..." (UTF-8) when error is 0
  std::uint32_t error = 0;
};
// full is a GetFullPathNameW result. A name on a drive other than Z: is
// answered as Wine answers it: the drive acts as an empty root.
DiskPath ToDiskPath(const std::u16string& full);

// posix_platform.cpp: the components of an absolute unix path, without
// empty ones.
std::vector<std::string> Components(const std::string& unixPath);

// Open folders from "/" down, each opened from the one above it without
// following a link (O_NOFOLLOW | O_DIRECTORY), kept for the next call: the
// folders of one walk share their way, so the kernel is not made to walk the
// whole path for every folder. A folder held is the folder that was there
// when it was opened; one removed since is noticed (its entries are gone)
// and the way opened again.
class FolderChain {
 public:
  FolderChain() = default;
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;
  ~FolderChain() { Clear(); }

  // The folder "/" + parts[0..count), an O_PATH descriptor owned by the
  // chain, or -1 with errno (ENOTDIR or ELOOP for a file or a link, ENOENT)
  // and *failed the index of the component that failed. *reused: a folder
  // held from an earlier call was used, so a failure may be the chain's.
  int Open(const std::vector<std::string>& parts, std::size_t count, bool* reused, std::size_t* failed = nullptr);
  // The device of the folder the last Open answered, looked up once while it
  // is held; false with errno.
  bool Device(dev_t* device);
  // fd, the folder parts[0..count) opened (O_NOFOLLOW | O_DIRECTORY) from
  // parent, which this chain answered for parts[0..count - 1): kept as that
  // component for the next call where the chain still holds parent there;
  // else closed.
  void Keep(const std::vector<std::string>& parts, std::size_t count, int parent, int fd);
  void Clear();

 private:
  static constexpr std::size_t kHeld = 128;  // deeper folders are opened each time, below the 128th
  int root_ = -1;
  std::vector<std::string> names_;  // names_[i] is held as fds_[i]
  std::vector<int> fds_;
  int deep_ = -1;                               // the last folder opened below the held ones
  int answered_ = -1;                           // what the last Open answered
  std::vector<std::pair<int, dev_t>> devices_;  // held folders' devices, looked up
};

// A directory entry's kind, mode and mount, from statx.
struct EntryStat {
  mode_t mode = 0;
  dev_t device = 0;
  std::uint64_t mount = 0;  // the mount id; 0 when the kernel gives none
  std::uint32_t links = 1;  // hard links: 0 for a folder removed while open
};
// statx of name in folder (AT_EMPTY_PATH with ""), flags as fstatat's;
// false with errno.
bool StatEntry(int folder, const char* name, int flags, EntryStat* info);
// Whether a folder entry is on another mount than the folder that lists it:
// another device, or the same file system mounted again (a bind mount).
// The next entry of a search's folder, read in blocks with getdents64;
// nullptr at the end.
const dirent64* ReadEntry(PosixPlatform::Open& search);

inline bool OnAnotherMount(const EntryStat& entry, const EntryStat& folder) {
  return entry.device != folder.device || (entry.mount != 0 && folder.mount != 0 && entry.mount != folder.mount);
}

// search.cpp: Wine's match_filename: "*" any run, "?" exactly one character,
// case folded (ASCII only here; Wine folds all of Unicode), trailing "." and
// "*" of the mask match nothing, so "*.*" matches names without a dot.
bool MatchMask(const std::u16string& name, const std::u16string& mask);

}  // namespace posix

// encoding.cpp: CP932 <-> UTF-16 through iconv, exact or refused.
struct PosixPlatform::Converters {
  Converters();
  ~Converters();

  // CP932 to UTF-16, only when it converts back to the same bytes.
  bool ToWide(const char* ansi, std::u16string* wide);
  // The first steps of every call that takes a name: CP932 to UTF-16 (123
  // when it has no exact form), Wine's 260-character limit (206), an empty
  // name (emptyError). 0 when the name passes.
  std::uint32_t WideName(const char* name, std::uint32_t emptyError, std::u16string* wide);
  // The same, then the full path and its place on disk.
  posix::DiskPath Resolve(const char* name, std::uint32_t emptyError);
  // CP932 for wide only when it converts back to the same UTF-16: iconv's
  // one-way mappings (U+00A5 to 5C, U+301C to 81 60) would name another
  // folder.
  bool ToAnsiExact(const std::u16string& wide, std::string* ansi);
  // A character with no exact CP932 form becomes "?" (each UTF-16 unit, so a
  // character beyond the BMP is "??"), as WideCharToMultiByte without best
  // fit gives it: a name no call takes, never another name.
  std::string ToAnsi(const std::u16string& wide);

  iconv_t toWide;
  iconv_t toAnsi;
  // Each character's exact conversion, asked of iconv once (CP932 maps
  // character by character): wideOf[code] for a CP932 character (its byte,
  // or lead << 8 | trail), ansiOf[unit] for a UTF-16 unit (its CP932 code
  // the same way). 0: not asked yet; kNoForm: none. Made at the first
  // character beyond ASCII.
  static constexpr std::uint16_t kNoForm = 0xFFFF;
  std::vector<std::uint16_t> wideOf;
  std::vector<std::uint16_t> ansiOf;
  // The unit of the CP932 character of length bytes at bytes; kNoForm.
  std::uint16_t WideOf(const char* bytes, std::size_t length);
  // The CP932 code of unit; kNoForm.
  std::uint16_t AnsiOf(char16_t unit);
  std::size_t longestName = posix::kMaxNameChars;  // the A calls' limit, in UTF-16 units
};

struct PosixPlatform::Open {
  int fd = -1;                      // open file, or -1 for a search
  int dir = -1;                     // search: the folder being read (O_RDONLY | O_DIRECTORY)
  std::unique_ptr<char[]> entries;  // search: getdents64's last answer, entries[next..used)
  long used = 0, next = 0;
  int readError = 0;        // search: the errno of a getdents64 that failed; 0 at the end
  std::u16string mask;      // search: last component of the pattern
  bool exact = false;       // search: mask without wildcards, one answer at most
  bool atRoot = false;      // search: folder is "/", which lists no "." and ".."
  bool searchable = false;  // search by kind: its entries may be looked at (its "." was)
  posix::EntryStat folder;  // search: the folder's device and mount, to spot mount points
  std::string entry;        // search: the last entry answered (its name on disk)
  // search by kind: the folder's components, and the folder of the layer's
  // chain it was opened from, so that the chain may keep dir when it ends.
  std::vector<std::string> parts;
  int parent = -1;

  ~Open() {
    if (fd >= 0) ::close(fd);
    if (dir >= 0) ::close(dir);
  }
};

// rehearsal.cpp: the answers of a rehearsal, each given in place of the one
// system call that would change the disk, from the folder the real call
// would use: 0 (or a descriptor) where it would succeed, else -1 with the
// errno it would give. The disk is asked as the kernel asks it: a
// read-only mount, the folder's write and search permission (an immutable
// folder refuses that too), an append-only folder or entry, the sticky
// rule, a mount point, what is left in a folder. What it answered made is
// there and empty, what it answered removed is gone, for its later calls.
class PosixPlatform::Rehearsal {
 public:
  // What it answers from what it made and removed alone, for a folder made
  // (making) or removed at unixPath: decided false where the disk is to be
  // asked; else error, 0 for success, and the errno behind it.
  struct Answer {
    bool decided = false;
    std::uint32_t error = 0;
    int cause = 0;
  };
  Answer Decided(const std::string& unixPath, bool making);

  // mkdirat(parent, last) of unixPath.
  int MakeFolder(int parent, const char* last, const std::string& unixPath);
  // unlinkat(parent, last, AT_REMOVEDIR) of unixPath, a folder on disk.
  int RemoveFolder(int parent, const char* last, const std::string& unixPath);
  // unlink(unixPath).
  int DeleteFile(const std::string& unixPath);
  // open(unixPath, flags, 0666) of a regular file for writing: a
  // descriptor of a file in memory where it would open.
  int OpenFile(const std::string& unixPath, int flags);

 private:
  enum class Known {
    kDisk,     // nothing: ask the disk
    kMade,     // made by it: there, empty
    kRemoved,  // removed by it
    kWayGone,  // a folder on the way is not there: removed by it, or below one made by it
    kInMade,   // in a folder made by it: nothing there yet
  };
  Known Of(std::string_view unixPath) const;
  bool HoldsMade(const std::string& unixPath) const;  // a folder or file it made
  int TakingRefused(const std::string& unixPath) const;
  // Why unlinkat of last in parent would be refused, 0 for none; found:
  // last's statx.
  int RemovalRefused(int parent, const char* last, struct statx* found);
  // Whether the folder last in parent holds an entry it has not removed.
  bool HoldsEntriesLeft(int parent, const char* last, const std::string& unixPath) const;

  std::set<std::string, std::less<>> made_;     // folders
  std::set<std::string, std::less<>> removed_;  // folders and files
  std::set<std::string, std::less<>> files_;    // files made
};

}  // namespace karawaku
