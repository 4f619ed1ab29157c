// POSIX layer: Win32 path rules in UTF-16 and the place of a path on disk.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "services/posix/internal.h"

namespace karawaku {
namespace posix {

namespace {

// Characters Win32 refuses in a name (the drive's ":" is allowed, and Wine
// lets ":" through elsewhere too).
bool IsInvalidNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'*' || c == u'?';
}

}  // namespace

namespace {

// Whether collapsing would change nothing: no "/", no NUL, no doubled "\\",
// no "." before a "\\" and no "." or " " at the end (which also rules out
// the components "." and "..").
bool IsCollapsed(const std::u16string& text, std::size_t mark) {
  if (text.size() < mark) return false;
  const std::size_t from = std::max<std::size_t>(1, mark);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'/' || c == 0) return false;
    if (c == u'\\' && i >= from && text[i - 1] == u'\\') return false;
    if (c == u'\\' && i > mark && text[i - 1] == u'.') return false;
  }
  return text.size() == mark || (text.back() != u'.' && text.back() != u' ');
}

}  // namespace

void CollapsePath(std::u16string& text, std::size_t mark) {
  if (IsCollapsed(text, mark)) return;  // the common case, without a copy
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
        if (final)
          *p = 0;
        else
          remove(p, rest);
        continue;
      }
    }
    while (*p != 0 && *p != u'\\') ++p;
    if (*p == u'\\') {
      if (p > start && p[-1] == u'.')
        remove(p - 1, p);
      else
        ++p;
    }
  }
  while (p > start && (p[-1] == u' ' || p[-1] == u'.')) --p;
  *p = 0;
  text.assign(path);
}

std::u16string CurrentDirectoryWide(std::uint32_t* error) {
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
    if (name.size() >= 3 && IsSeparator(name[2]))
      path = name;
    else if (AsciiUpper(name[0]) == AsciiUpper(current()[0]))
      path = currentWithSlash() + name.substr(2);
    else
      path = name.substr(0, 2) + u'\\' + name.substr(2);  // another drive: its root
  } else if (IsSeparator(name[0])) {
    path = current().substr(0, 2) + name;
  } else {
    path = currentWithSlash() + name;
  }
  CollapsePath(path, mark);
  return path;
}

DiskPath ToDiskPath(const std::u16string& full) {
  if (full.size() < 3 || full[1] != u':' || full[2] != u'\\') return {{}, kErrorPathNotFound};
  for (std::size_t i = 3; i < full.size(); ++i) {
    if (IsInvalidNameChar(full[i])) return {{}, kErrorInvalidName};
  }
  std::u16string_view rest(full);
  rest.remove_prefix(3);
  while (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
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
  std::string unixPath = Utf16ToUtf8(std::u16string_view(full).substr(2, rest.size() + 1));  // "\\" after "Z:" and on
  // A component longer than NAME_MAX cannot exist: Wine answers "not found".
  for (std::size_t begin = 1; begin <= unixPath.size();) {
    std::size_t end = unixPath.find('\\', begin);
    if (end == std::string::npos) end = unixPath.size();
    if (end - begin > kMaxComponentBytes) {
      return {{}, end == unixPath.size() ? kErrorFileNotFound : kErrorPathNotFound};
    }
    begin = end + 1;
  }
  unixPath.append(full.size() - 3 - rest.size(), '\\');  // the trailing separators
  std::replace(unixPath.begin(), unixPath.end(), '\\', '/');
  return {unixPath, 0};
}

}  // namespace posix
}  // namespace karawaku
