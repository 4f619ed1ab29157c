// The system layer for POSIX builds, below the seam. Names are resolved the
// way Wine's ntdll resolves them (in UTF-16, with Win32 path rules), then
// drive Z: is mapped to "/" and the name is stored as UTF-8.
#include "services/posix/posix_platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/cp932.h"

namespace karawaku {
namespace {

static_assert(std::endian::native == std::endian::little, "UTF-16LE is taken as char16_t");

constexpr std::size_t kMaxNameChars = 260;       // longest name an A call takes (Wine: 261 -> 206)
constexpr std::size_t kMaxComponentBytes = 255;  // NAME_MAX, in UTF-8 bytes

// errno -> Win32 error of the same case. Calls that must tell 2 from 3, 80
// from 183 or 267 from 3 look at the disk themselves before using this.
std::uint32_t TranslateErrno(int error) {
  switch (error) {
    case ENOENT:       return kErrorFileNotFound;
    case ENOTDIR:      return kErrorPathNotFound;
    case EMFILE:       return kErrorTooManyOpenFiles;
    case ENFILE:       return kErrorTooManyOpenFiles;
    case EACCES:       return kErrorAccessDenied;
    case EPERM:        return kErrorAccessDenied;
    case EISDIR:       return kErrorAccessDenied;
    case EROFS:        return kErrorAccessDenied;    // Wine gives 5 here, not 19
    case EBADF:        return kErrorAccessDenied;    // read on a write-only handle, as Wine
    case ENOMEM:       return kErrorNotEnoughMemory;
    case EBUSY:        return kErrorSharingViolation;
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
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c; }
bool IsAsciiLetter(char16_t c) { return AsciiUpper(c) >= u'A' && AsciiUpper(c) <= u'Z'; }
bool HasWildcard(const std::u16string& text) { return text.find_first_of(u"*?") != std::u16string::npos; }

// Characters Win32 refuses in a name (the drive's ":" is allowed, and Wine
// lets ":" through elsewhere too).
bool IsInvalidNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'*' || c == u'?';
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(c, out);
  }
  return out;
}

// UTF-8 from the disk to UTF-16; a byte that starts no valid sequence
// becomes U+FFFD, as Wine reads it.
std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool valid = extra >= 0 && i + extra < n;
    for (int k = 1; valid && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) valid = false;
      else c = (c << 6) | (s[i + k] & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (valid && (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += extra + 1;
  }
  return out;
}

// Wine's collapse_path (ntdll): "/" to "\", duplicate "\" collapsed, "." and
// ".." resolved, one trailing dot dropped from inner components and every
// trailing dot and space from the last. mark: the part never removed ("Z:\").
void CollapsePath(std::u16string& text, std::size_t mark) {
  std::vector<char16_t> buffer(text.begin(), text.end());
  buffer.push_back(0);
  char16_t* const path = buffer.data();
  auto length = [](const char16_t* q) {
    std::size_t n = 0;
    while (q[n] != 0) ++n;
    return n;
  };
  auto remove = [&](char16_t* to, const char16_t* from) {
    std::memmove(to, from, (length(from) + 1) * sizeof(char16_t));
  };
  for (char16_t* p = path; *p != 0; ++p) {
    if (*p == u'/') *p = u'\\';
  }
  char16_t* next = path + std::max<std::size_t>(1, mark);
  for (char16_t* p = next; *p != 0; ++p) {
    if (*p != u'\\' || next[-1] != u'\\') *next++ = *p;
  }
  *next = 0;
  char16_t* const start = path + mark;
  char16_t* p = start;
  while (*p != 0) {
    if (*p == u'.') {
      if (p[1] == u'\\') {  // ".\"
        remove(p, p + 2);
        continue;
      }
      if (p[1] == 0) {  // final "."
        if (p > start) --p;
        *p = 0;
        continue;
      }
      if (p[1] == u'.' && (p[2] == u'\\' || p[2] == 0)) {  // "..\" or final ".."
        const bool final = p[2] == 0;
        char16_t* rest = p + 3;
        if (p > start) {
          --p;
          while (p > start && p[-1] != u'\\') --p;
          if (final && p > start) --p;
        }
        if (final) *p = 0;
        else remove(p, rest);
        continue;
      }
    }
    while (*p != 0 && *p != u'\\') ++p;
    if (*p == u'\\') {
      if (p > start && p[-1] == u'.') remove(p - 1, p);
      else ++p;
    }
  }
  while (p > start && (p[-1] == u' ' || p[-1] == u'.')) --p;
  *p = 0;
  text.assign(path);
}

// The current directory as Win32 shows it: "Z:\" at the root, else no
// trailing "\". Empty, with the Win32 error in error, when it cannot be
// read (a deleted folder): no other folder stands in for it.
std::u16string CurrentDirectoryWide(std::uint32_t* error = nullptr) {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      if (error != nullptr) *error = TranslateErrno(errno);
      return std::u16string();
    }
    buffer.resize(buffer.size() * 2);
  }
  std::u16string cwd = u"Z:" + Utf8ToUtf16(buffer.data());
  std::replace(cwd.begin(), cwd.end(), u'/', u'\\');
  return cwd;
}

// GetFullPathNameW of a non-empty name; empty when it needs a current
// directory that cannot be read.
std::u16string FullPathWide(const std::u16string& name) {
  // The current directory is read only for a name that needs it.
  std::u16string cwd;
  auto current = [&]() -> const std::u16string& {
    if (cwd.empty()) cwd = CurrentDirectoryWide();
    return cwd;
  };
  auto currentWithSlash = [&] { return current().back() == u'\\' ? current() : current() + u'\\'; };
  const bool relative = !(name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) &&
                        !(name.size() >= 3 && name[1] == u':' && IsSeparator(name[2]));
  if (relative && current().empty()) return std::u16string();
  std::u16string path;
  std::size_t mark = 3;
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {  // UNC: left as given
    path = name;
    mark = 2;
  } else if (name.size() >= 2 && name[1] == u':' && IsAsciiLetter(name[0])) {
    if (name.size() >= 3 && IsSeparator(name[2])) path = name;
    else if (AsciiUpper(name[0]) == AsciiUpper(current()[0])) path = currentWithSlash() + name.substr(2);
    else path = name.substr(0, 2) + u'\\' + name.substr(2);  // another drive: its root
  } else if (IsSeparator(name[0])) {
    path = current().substr(0, 2) + name;
  } else {
    path = currentWithSlash() + name;
  }
  CollapsePath(path, mark);
  return path;
}

// Where a full Win32 path lies on disk, or the error a call on it gets.
struct DiskPath {
  std::string unix_path;   // "/..." (UTF-8) when error is 0
  std::uint32_t error = 0;
};

// full is a GetFullPathNameW result. A name on a drive other than Z: is
// answered as Wine answers it: the drive acts as an empty root.
DiskPath ToDiskPath(const std::u16string& full) {
  if (full.size() < 3 || full[1] != u':' || full[2] != u'\\') return {{}, kErrorPathNotFound};
  for (std::size_t i = 3; i < full.size(); ++i) {
    if (IsInvalidNameChar(full[i])) return {{}, kErrorInvalidName};
  }
  std::u16string rest = full.substr(3);
  while (!rest.empty() && rest.back() == u'\\') rest.pop_back();
  // A "." or ".." left after collapsing came from a name of dots ("..."):
  // Wine refuses it rather than climb.
  for (std::size_t begin = 0; begin < rest.size();) {
    std::size_t end = rest.find(u'\\', begin);
    if (end == std::u16string::npos) end = rest.size();
    const std::u16string_view part(rest.data() + begin, end - begin);
    if (part == u"." || part == u"..") return {{}, kErrorInvalidName};
    begin = end + 1;
  }
  const std::size_t last_separator = rest.rfind(u'\\');
  if (AsciiUpper(full[0]) != u'Z') {
    if (rest.empty() || last_separator != std::u16string::npos) return {{}, kErrorPathNotFound};
    return {{}, kErrorFileNotFound};
  }
  // Converted once: UTF-8 gives "\\" no other meaning, so the components are
  // the pieces between its "\\" bytes.
  std::string unix_path = "/" + Utf16ToUtf8(rest);
  // A component longer than NAME_MAX cannot exist: Wine answers "not found".
  for (std::size_t begin = 1; begin <= unix_path.size();) {
    std::size_t end = unix_path.find('\\', begin);
    if (end == std::string::npos) end = unix_path.size();
    if (end - begin > kMaxComponentBytes) {
      return {{}, end == unix_path.size() ? kErrorFileNotFound : kErrorPathNotFound};
    }
    begin = end + 1;
  }
  unix_path.append(full.size() - 3 - rest.size(), '\\');  // the trailing separators
  std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
  return {unix_path, 0};
}

bool IsDirectory(const std::string& unix_path) {
  struct stat info;
  return ::stat(unix_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(std::string unix_path) {
  while (unix_path.size() > 1 && unix_path.back() == '/') unix_path.pop_back();
  const std::size_t slash = unix_path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : unix_path.substr(0, slash);
}

// ENOENT names no case of its own on Linux: Win32 says 2 for a missing
// entry and 3 when the folder that should hold it is missing.
std::uint32_t MissingError(const std::string& unix_path) {
  return IsDirectory(ParentOf(unix_path)) ? kErrorFileNotFound : kErrorPathNotFound;
}

// Linux checks a read-only file system before the name; Win32 reports the
// missing name first.
bool IsMissing(int error, const std::string& unix_path) {
  struct stat info;
  return error == ENOENT || (error == EROFS && ::lstat(unix_path.c_str(), &info) != 0);
}

// Wine's match_filename: "*" any run, "?" exactly one character, case
// folded (ASCII only here; Wine folds all of Unicode), trailing "." and "*"
// of the mask match nothing, so "*.*" matches names without a dot.
bool MatchMask(const std::u16string& name_text, const std::u16string& mask_text) {
  const char16_t* name = name_text.data();
  const char16_t* const name_end = name + name_text.size();
  const char16_t* mask = mask_text.data();
  const char16_t* const mask_end = mask + mask_text.size();
  const char16_t* last_joker = nullptr;
  const char16_t* next_to_retry = nullptr;
  while (name < name_end && mask < mask_end) {
    if (*mask == u'*') {
      ++mask;
      while (mask < mask_end && *mask == u'*') ++mask;
      if (mask == mask_end) return true;
      last_joker = mask;
      while (name < name_end && AsciiUpper(*name) != AsciiUpper(*mask)) ++name;
      next_to_retry = name;
    } else if (*mask == u'?') {
      ++mask;
      ++name;
    } else if (AsciiUpper(*mask) == AsciiUpper(*name)) {
      ++mask;
      ++name;
      if (mask == mask_end) {
        if (name == name_end) return true;
        if (last_joker != nullptr) mask = last_joker;
      }
    } else if (last_joker != nullptr) {
      mask = last_joker;
      name = ++next_to_retry;
    } else {
      return false;
    }
  }
  while (mask < mask_end && (*mask == u'.' || *mask == u'*')) ++mask;
  return name == name_end && mask == mask_end;
}

// Wine leaves these out of a listing of Z:\ (measured with Wine 8).
bool IsHiddenAtRoot(const char* name) {
  return std::strcmp(name, "dev") == 0 || std::strcmp(name, "proc") == 0 || std::strcmp(name, "sys") == 0;
}

}  // namespace

struct PosixPlatform::Converters {
  iconv_t to_wide = ::iconv_open("UTF-16LE", "CP932");
  iconv_t to_ansi = ::iconv_open("CP932", "UTF-16LE");

  ~Converters() {
    if (to_wide != reinterpret_cast<iconv_t>(-1)) ::iconv_close(to_wide);
    if (to_ansi != reinterpret_cast<iconv_t>(-1)) ::iconv_close(to_ansi);
  }

  // Whole-string conversion; false when any byte sequence has no mapping.
  static bool Run(iconv_t cd, const char* in, std::size_t in_size, std::string* out) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out->assign(in_size * 2 + 8, '\0');
    char* in_ptr = const_cast<char*>(in);
    char* out_ptr = out->data();
    std::size_t in_left = in_size;
    std::size_t out_left = out->size();
    if (::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return false;
    if (::iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return false;
    out->resize(out->size() - out_left);
    return true;
  }

  bool ToWide(const char* ansi, std::u16string* wide) {
    // Bytes below 80 are ASCII in CP932 both ways: no conversion needed.
    const std::size_t size = std::strlen(ansi);
    if (std::all_of(ansi, ansi + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      wide->assign(ansi, ansi + size);
      return true;
    }
    std::string bytes;
    if (!Run(to_wide, ansi, size, &bytes)) return false;
    wide->assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    // Only a name that comes back as the same bytes names one thing.
    std::string back;
    return Run(to_ansi, bytes.data(), bytes.size(), &back) && back == std::string(ansi, size);
  }

  // The first steps of every call that takes a name: CP932 to UTF-16 (123
  // when a byte sequence has no mapping), Wine's 260-character limit (206),
  // then the full path and its place on disk.
  DiskPath Resolve(const char* name, std::uint32_t empty_error) {
    std::u16string wide;
    if (!ToWide(name, &wide)) return {{}, kErrorInvalidName};
    if (wide.size() > kMaxNameChars) return {{}, kErrorFilenameExcedRange};
    if (wide.empty()) return {{}, empty_error};
    return ToDiskPath(FullPathWide(wide));
  }

  // CP932 for wide only when it converts back to the same UTF-16: iconv's
  // one-way mappings (U+00A5 to 5C, U+301C to 81 60) would name another
  // folder.
  bool ToAnsiExact(const std::u16string& wide, std::string* ansi) {
    if (std::all_of(wide.begin(), wide.end(), [](char16_t unit) { return unit < 0x80; })) {
      ansi->assign(wide.begin(), wide.end());
      return true;
    }
    const char* units = reinterpret_cast<const char*>(wide.data());
    std::string back;
    return Run(to_ansi, units, wide.size() * 2, ansi) && Run(to_wide, ansi->data(), ansi->size(), &back) &&
           back == std::string(units, wide.size() * 2);
  }

  // A character with no exact CP932 form becomes "?" (each UTF-16 unit, so
  // a character beyond the BMP is "??"), as WideCharToMultiByte without
  // best fit gives it: a name no call takes, never another name.
  std::string ToAnsi(const std::u16string& wide) {
    std::string ansi;
    if (ToAnsiExact(wide, &ansi)) return ansi;
    ansi.clear();
    for (char16_t unit : wide) {
      std::string one;
      if ((unit < 0xD800 || unit > 0xDFFF) && ToAnsiExact(std::u16string(1, unit), &one)) {
        ansi += one;
        continue;
      }
      ansi += '?';
    }
    return ansi;
  }
};

struct PosixPlatform::Open {
  int fd = -1;                 // open file, or -1 for a search
  DIR* dir = nullptr;          // search: the folder being read
  std::u16string mask;         // search: last component of the pattern
  bool exact = false;          // search: mask without wildcards, one answer at most
  bool at_root = false;        // search: folder is "/", which lists no "." and ".."
  dev_t device = 0;            // search: device of the folder, to spot mount points

  ~Open() {
    if (fd >= 0) ::close(fd);
    if (dir != nullptr) ::closedir(dir);
  }
};

PosixPlatform::PosixPlatform() : converters_(std::make_unique<Converters>()) {}
PosixPlatform::~PosixPlatform() = default;

bool PosixPlatform::Fail(std::uint32_t error) {
  last_error_ = error;
  return false;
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
  std::string cwd;
  if (!converters_->ToAnsiExact(wide, &cwd)) return Fail(kErrorInvalidName), 0;
  if (size < cwd.size() + 1) return static_cast<std::uint32_t>(cwd.size() + 1);
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return static_cast<std::uint32_t>(cwd.size());
}

std::uint32_t PosixPlatform::GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) {
  std::u16string wide;
  if (!converters_->ToWide(name, &wide)) return Fail(kErrorInvalidName), 0;
  if (wide.size() > kMaxNameChars) return Fail(kErrorFilenameExcedRange), 0;
  if (wide.empty()) return 0;  // Wine leaves the last error as it was
  const std::u16string full = FullPathWide(wide);
  if (full.empty()) return Fail(kErrorFileNotFound), 0;
  if (full.size() + 1 > kMaxNameChars) return Fail(kErrorFilenameExcedRange), 0;
  return Answer(full, size, buffer);
}

// The wide path in CP932 into buffer, GetFullPathNameA's way; 123 when it
// has no exact CP932 form.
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
    if (error == ENOENT) return Fail(MissingError(disk.unix_path)), 0;
    return Fail(error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error)), 0;
  }
  std::u16string wide = u"Z:" + Utf8ToUtf16(real.data());
  std::replace(wide.begin(), wide.end(), u'/', u'\\');
  if (wide.back() != u'\\' && disk.unix_path.back() == '/') wide += u'\\';  // kept, as Win32 keeps it
  return Answer(wide, size, buffer);
}

SystemHandle PosixPlatform::CreateFileA(const char* name, std::uint32_t access, std::uint32_t /*share*/,
                                        std::uint32_t creation) {
  auto fail = [this](std::uint32_t error) {
    last_error_ = error;
    return kInvalidHandle;
  };
  std::u16string wide;
  if (!converters_->ToWide(name, &wide)) return fail(kErrorInvalidName);
  if (wide.size() > kMaxNameChars) return fail(kErrorFilenameExcedRange);
  if (wide.empty()) return fail(kErrorPathNotFound);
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
  switch (creation) {
    case kCreateNew:    flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT | (writes ? O_TRUNC : 0); break;
    case kOpenAlways:   flags |= O_CREAT; break;
    default:            break;
  }
  const int fd = ::open(disk.unix_path.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return fail(kErrorFileExists);
    if (error == ENOENT) return fail(MissingError(disk.unix_path));
    return fail(TranslateErrno(error));
  }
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

bool PosixPlatform::CreateDirectoryA(const char* name) {
  const DiskPath disk = converters_->Resolve(name, kErrorPathNotFound);
  if (disk.error != 0) return Fail(disk.error);
  if (::mkdir(disk.unix_path.c_str(), 0777) == 0) return true;
  return Fail(errno == ENOENT ? kErrorPathNotFound : TranslateErrno(errno));
}

bool PosixPlatform::RemoveDirectoryA(const char* name) {
  const DiskPath disk = converters_->Resolve(name, kErrorInvalidName);
  if (disk.error != 0) return Fail(disk.error);
  if (::rmdir(disk.unix_path.c_str()) == 0) return true;
  const int error = errno;
  if (IsMissing(error, disk.unix_path)) return Fail(MissingError(disk.unix_path));
  if (error == ENOTDIR) {  // the name itself is a file (267) or a folder on the way is (3)
    struct stat info;
    return Fail(::lstat(disk.unix_path.c_str(), &info) == 0 ? kErrorDirectory : kErrorPathNotFound);
  }
  if (error == EEXIST) return Fail(kErrorDirNotEmpty);
  return Fail(TranslateErrno(error));
}

SystemHandle PosixPlatform::FindFirstFileA(const char* pattern, FindData* found) {
  auto fail = [this](std::uint32_t error) {
    last_error_ = error;
    return kInvalidHandle;
  };
  std::u16string wide;
  if (!converters_->ToWide(pattern, &wide)) return fail(kErrorInvalidName);
  if (wide.size() > kMaxNameChars) return fail(kErrorFilenameExcedRange);
  if (wide.empty()) return fail(kErrorFileNotFound);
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

  DIR* dir = ::opendir(disk.unix_path.c_str());
  if (dir == nullptr) {
    const int error = errno;
    struct stat info;
    if (error == ENOENT) return fail(kErrorPathNotFound);
    if (error == ENOTDIR) {  // Wine: 123 when the folder named is a file, 3 further up
      return fail(::stat(disk.unix_path.c_str(), &info) == 0 ? kErrorInvalidName : kErrorPathNotFound);
    }
    return fail(TranslateErrno(error));
  }
  auto open = std::make_unique<Open>();
  open->dir = dir;
  open->exact = !HasWildcard(mask);
  open->mask = std::move(mask);
  open->at_root = disk.unix_path == "/";
  struct stat info;
  if (::fstat(::dirfd(dir), &info) == 0) open->device = info.st_dev;
  if (!NextMatch(*open, found)) return fail(kErrorFileNotFound);
  return Insert(std::move(open));
}

// Reads on to the next entry matching the mask. Every entry is answered;
// a name with characters CP932 lacks comes back with "?" for them, as Wine
// gives it, and then names nothing a later call can open (123).
bool PosixPlatform::NextMatch(Open& search, FindData* found) {
  if (search.exact && search.mask.empty()) return false;
  while (const dirent* entry = ::readdir(search.dir)) {
    const bool dot_or_dotdot = std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
    if (search.at_root && (dot_or_dotdot || IsHiddenAtRoot(entry->d_name))) continue;
    const std::u16string name = Utf8ToUtf16(entry->d_name);
    if (!MatchMask(name, search.mask)) continue;
    struct stat info;
    const int folder = ::dirfd(search.dir);
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    std::uint32_t attributes = 0;
    if (S_ISLNK(info.st_mode)) {
      attributes |= 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT, as Wine marks symbolic links
      if (::fstatat(folder, entry->d_name, &info, 0) != 0) info.st_mode = S_IFREG | 0666;
    } else if (S_ISDIR(info.st_mode) && !dot_or_dotdot && info.st_dev != search.device) {
      attributes |= 0x400;  // a mount point, as Wine reports it
    }
    attributes |= S_ISDIR(info.st_mode) ? kAttributeDirectory : kAttributeArchive;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttributeReadOnly;
    if (entry->d_name[0] == '.' && !dot_or_dotdot) attributes |= kAttributeHidden;
    found->attributes = attributes;
    found->name = converters_->ToAnsi(name);
    if (search.exact) search.mask.clear();
    return true;
  }
  return false;
}

bool PosixPlatform::FindNextFileA(SystemHandle search, FindData* found) {
  Open* open = Lookup(search, true);
  if (open == nullptr) return Fail(kErrorInvalidHandle);
  if (!NextMatch(*open, found)) return Fail(kErrorNoMoreFiles);
  return true;
}

bool PosixPlatform::FindClose(SystemHandle search) {
  if (Lookup(search, true) == nullptr) return Fail(kErrorInvalidHandle);
  handles_[static_cast<std::size_t>(search / 4 - 1)].reset();
  return true;
}

std::uint32_t PosixPlatform::GetLastError() { return last_error_; }

const char* PosixPlatform::CharNextA(const char* text) {
  if (*text == '\0') return text;
  if (IsCp932LeadByte(static_cast<unsigned char>(*text)) && text[1] != '\0') return text + 2;
  return text + 1;
}

}  // namespace karawaku
