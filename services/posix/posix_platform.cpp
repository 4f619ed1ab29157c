// The system layer for POSIX builds, below the seam: the object, its handle
// table, the current directory and full paths, and the folder calls. The
// other calls are in files.cpp and search.cpp; what they share in internal.h.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/cp932.h"
#include "services/posix/internal.h"

namespace karawaku {

static_assert(std::endian::native == std::endian::little, "UTF-16LE is taken as char16_t");

using namespace posix;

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
  return Answer(wide, size, buffer);
}

std::uint32_t PosixPlatform::GetFullPathNameA(const char* name, std::uint32_t size, char* buffer) {
  std::u16string wide;
  if (const std::uint32_t error = converters_->WideName(name, 0, &wide)) return Fail(error), 0;
  if (wide.empty()) return 0;  // Wine leaves the last error as it was
  const std::u16string full = FullPathWide(wide);
  if (full.empty()) return Fail(kErrorFileNotFound), 0;
  if (full.size() + 1 > kMaxNameChars) return Fail(kErrorFilenameExcedRange), 0;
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
    if (error == ENOENT) return Fail(MissingError(disk.unix_path)), 0;
    return Fail(error == ENOTDIR ? kErrorPathNotFound : TranslateErrno(error)), 0;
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

std::uint32_t PosixPlatform::GetLastError() {
  return last_error_;
}

const char* PosixPlatform::CharNextA(const char* text) {
  if (*text == '\0') return text;
  if (IsCp932LeadByte(static_cast<unsigned char>(*text)) && text[1] != '\0') return text + 2;
  return text + 1;
}

}  // namespace karawaku
