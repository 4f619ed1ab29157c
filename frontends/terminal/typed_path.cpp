// Typed paths for the file prompts.
// Terminal side of the shell seam.
#include "frontends/terminal/typed_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frontends/terminal/quoting.h"
#include "services/path_text.h"

namespace karawaku {

namespace {
bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(std::string_view text) {
  return text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':';
}

// Follows links, so a link to a folder counts as a folder. A failed lookup gives 0, which neither
// S_ISDIR nor S_ISREG accepts, so callers need no separate error check.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}
}  // namespace

std::optional<std::string> ShellWord(const std::string& typed) {
  const std::size_t n = typed.size();
  // Tested before the general parsing: inside double quotes a "\\" would shrink to one "\", and
  // text after a closing quote would be joined on. Only the outer pair is taken off here.
  if (n >= 2 && (typed[0] == '"' || typed[0] == '\'') && typed[n - 1] == typed[0] && HasDrive(typed.substr(1))) {
    return typed.substr(1, n - 2);
  }
  // Must come before the loop below, which would read each "\" as an escape and turn Z:\srv into
  // Z:srv.
  if (HasDrive(typed)) return typed;
  auto variable = [&](std::size_t& at) {
    // at is on "$"; a name or {name} follows, else "$" stays itself.
    std::size_t start = at + 1;
    const bool braced = start < n && typed[start] == '{';
    if (braced) ++start;
    std::size_t end = start;
    // A digit is accepted only after the first character, so "$1" stays as typed while "$A1" names
    // a variable.
    while (end < n && (IsAsciiLetter(typed[end]) || typed[end] == '_' ||
                       (end > start && std::isdigit(static_cast<unsigned char>(typed[end])))))
      ++end;
    // at is left on the "$", so the caller's loop goes on with the next character and an unclosed
    // "${AB" comes out unchanged.
    if (end == start || (braced && (end >= n || typed[end] != '}'))) return std::string("$");
    const char* value = std::getenv(typed.substr(start, end - start).c_str());
    // Leaves at on the last character used, because both calling loops advance it themselves. For
    // "$AB/x", end is 3 and at becomes 2, so the next character read is the "/".
    at = braced ? end : end - 1;
    return std::string(value ? value : "");
  };
  std::string word;
  std::size_t at = 0;
  // Only "~" alone or before a "/" stands for HOME; "~name/x" keeps its "~", and so does any line
  // when HOME is not set.
  if (n > 0 && typed[0] == '~' && (n == 1 || typed[1] == '/')) {
    const char* home = std::getenv("HOME");
    word = home ? home : "~";
    at = 1;
  }
  for (; at < n; ++at) {
    const char c = typed[at];
    if (c == '\\') {
      // A "\" at the very end has nothing to escape and is dropped; at then passes n and the loop
      // ends.
      if (++at < n) word += typed[at];
    } else if (c == '\'') {
      const std::size_t close = typed.find('\'', at + 1);
      if (close == std::string::npos) return std::nullopt;
      word += typed.substr(at + 1, close - at - 1);
      at = close;
    } else if (c == '"') {
      for (++at;; ++at) {
        if (at >= n) return std::nullopt;
        if (typed[at] == '"') break;
        // Within double quotes a "\" escapes only these four characters; before anything else it
        // stays in the word, so "a\b" keeps all three characters.
        if (typed[at] == '\\' && at + 1 < n && std::strchr("\"\\$`", typed[at + 1])) {
          word += typed[++at];
        } else if (typed[at] == '$') {
          word += variable(at);
        } else {
          word += typed[at];
        }
      }
    } else if (c == '$') {
      word += variable(at);
    } else {
      word += c;
    }
  }
  return word;
}

std::optional<Text> TypedPaths::Resolve(const std::string& typed, const Text& folder) const {
  std::optional<Text> name = text_.FromTerminal(typed);
  if (!name || name->empty()) return std::nullopt;
  const bool absolute = (*name)[0] == '/' || (*name)[0] == '\\' || HasDrive(*name);
  const Text joined = absolute ? *name : Join(folder, *name);
  // "x." resolves to "x", as Windows drops the dot: refused, never taken
  // for the other folder.
  if (HoldsNameEndingInDotOrSpace(os_, joined)) return std::nullopt;
  char buffer[kTerminalPathLimit + 1];
  const std::uint32_t length = os_.GetFullPathNameA(joined.c_str(), sizeof buffer, buffer);
  // GetFullPathNameA returns 0 on failure and the size it needs when the buffer is too small, so a
  // length that reaches the buffer's size means the buffer holds no usable path.
  if (length == 0 || length >= sizeof buffer) return std::nullopt;
  return Text(buffer, length);
}

bool TypedPaths::EndsWithSeparator(const Text& path) const {
  if (path.empty()) return false;
  const std::size_t last = LastCharBefore(os_, path, path.size());
  // Compares the whole last character, not the last byte: in CP932 a two-byte character can end in
  // 5C, the byte of "\". 表 is 95 5C and must not count as a separator.
  return path.compare(last, Text::npos, "\\") == 0 || path.compare(last, Text::npos, "/") == 0;
}

Text TypedPaths::Join(const Text& folder, const Text& name) const {
  return EndsWithSeparator(folder) ? folder + name : folder + "\\" + name;
}

Text TypedPaths::FolderOf(const Text& full) const {
  const std::size_t separator = FindLastChar(os_, full, "\\");
  if (separator == kNotFound) return full;
  // "Z:\a" gives "Z:\", since "Z:" without its separator would mean the drive's current folder;
  // "Z:\srv\a" gives "Z:\srv".
  const bool root = separator > 0 && full[separator - 1] == ':';
  return full.substr(0, root ? separator + 1 : separator);
}

Text TypedPaths::NameOf(const Text& full) const {
  const std::size_t separator = FindLastChar(os_, full, "\\");
  return separator == kNotFound ? full : full.substr(separator + 1);
}

std::optional<std::string> TypedPaths::DiskPath(const Text& full) const {
  // The "\" after the colon is required and kept by substr(2), so "Z:\srv" becomes "/srv" and
  // "Z:\" becomes "/".
  if (full.size() < 3 || (full[0] != 'Z' && full[0] != 'z') || full[1] != ':' || full[2] != '\\') return std::nullopt;
  // Separators are replaced in UTF-8, where no byte of a character is "\".
  std::string path = text_.ToDisk(full.substr(2));
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool TypedPaths::IsFolder(const Text& full) const {
  const std::optional<std::string> path = DiskPath(full);
  return path && S_ISDIR(ModeOf(*path));
}

int TypedPaths::NotFolderCause(const Text& full) const {
  const std::optional<std::string> path = DiskPath(full);
  if (!path) return ENOENT;
  struct stat info;
  if (::stat(path->c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool TypedPaths::IsFile(const Text& full) const {
  const std::optional<std::string> path = DiskPath(full);
  return path && S_ISREG(ModeOf(*path));
}

Text TypedPaths::WorkingFolder() const {
  char buffer[kTerminalPathLimit + 1];
  const std::uint32_t length = os_.GetCurrentDirectoryA(sizeof buffer, buffer);
  // A path too long for the buffer is answered with the size needed, and a failure with 0; both
  // end as an empty text.
  return Text(buffer, length < sizeof buffer ? length : 0);
}

Text TypedPaths::WithoutLinks(const Text& chosen) const {
  // Only the folder part is resolved; the last name is put back as it was chosen. An empty answer
  // leaves the whole path unchanged.
  const Text held = HeldPath(os_, FolderOf(chosen));
  return held.empty() ? chosen : Join(held, NameOf(chosen));
}

std::string TypedPaths::Readable(const Text& full) const {
  const std::optional<std::string> path = DiskPath(full);
  return path ? text_.DiskToTerminal(*path) : text_.ToTerminal(full);
}

std::string TypedPaths::Found(const Text& full) const {
  const std::optional<std::string> plain = DiskPath(full);
  if (!plain) return text_.ToTerminal(full);
  struct stat info;
  // lstat finds a link whose target is gone, which stat would miss. A path of three bytes is the
  // root and leaves no name to search for.
  if (::lstat(plain->c_str(), &info) == 0 || full.size() <= 3) return *plain;
  // From the root, one folder at a time: the entry whose listed form is the
  // longest that begins the rest as whole names.
  std::string folder = "/";
  Text rest = full.substr(3);  // after "Z:\"
  while (!rest.empty()) {
    std::string best;
    std::size_t bestLength = 0;
    // A folder that cannot be opened skips the loop below, leaves bestLength at 0 and so ends in
    // the plain conversion of the rest.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    while (dir) {
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) break;
      const Text listed = text_.ListedForm(entry->d_name);
      // Entries that share a listed form tie in length, and the first one read is kept.
      if (listed.empty() || listed.size() <= bestLength || !rest.starts_with(listed)) continue;
      // The match must end where a name ends, so an entry "ab" is not taken for the start of
      // "abc".
      if (listed.size() < rest.size() && rest[listed.size()] != '\\') continue;
      best = entry->d_name;
      bestLength = listed.size();
    }
    // No entry fits: the names found so far are kept and the rest is converted as DiskPath would
    // do it. folder ends in "/" here in every round.
    if (bestLength == 0) {
      std::string tail = text_.ToDisk(rest);
      std::replace(tail.begin(), tail.end(), '\\', '/');
      return folder + tail;
    }
    folder += best;
    // Removes the name and the separator after it: "a\b" with bestLength 1 leaves "b". The last
    // name has no separator, hence the min. Each round shortens rest, so the loop ends.
    rest.erase(0, std::min(rest.size(), bestLength + 1));
    if (!rest.empty()) folder += "/";
  }
  return folder;
}

std::string TypedPaths::Shown(const Text& full) const {
  return Quoted(Found(full));
}

std::string TypedPaths::ShownBody(const Text& full) const {
  return QuotedBody(Found(full));
}

std::string TypedPaths::Listed(const Text& full, bool terminal) const {
  const std::optional<std::string> path = DiskPath(full);
  const std::string bytes = path ? *path : text_.ToTerminal(full);
  return terminal ? ShellQuoted(bytes) : bytes;
}

std::vector<std::string> TypedPaths::CompleteFolders(const std::string& typed, const Text& folder) const {
  // Z:\ form when it starts with a drive, POSIX form otherwise.
  const char separator = HasDrive(typed) ? '\\' : '/';
  // For "/srv/mu" cut is 4: head is "/srv/", the folder to list, and prefix is "mu", which its
  // entries must begin with.
  std::size_t cut = typed.rfind(separator);
  if (separator == '\\' && cut == std::string::npos) cut = 1;  // "Z:" alone
  const std::string head = cut == std::string::npos ? std::string() : typed.substr(0, cut + 1);
  const std::string prefix = typed.substr(head.size());

  // The head as the prompt will read it (~, $HOME, quotes); the candidates keep it as typed.
  std::optional<Text> listed =
      head.empty() ? std::optional<Text>(folder) : Resolve(ShellWord(head).value_or(head), folder);
  if (!listed) return {};
  const std::optional<std::string> disk = DiskPath(*listed);
  if (!disk) return {};
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(disk->c_str()), ::closedir);
  if (!dir) return {};
  std::vector<std::string> found;
  const std::string base = disk->back() == '/' ? *disk : *disk + "/";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Hidden folders are offered only once the typed name itself begins with a dot.
    if (name[0] == '.' && (prefix.empty() || prefix[0] != '.')) continue;
    // The prefix is in the terminal's charset, so the name is converted before they are compared;
    // the lookup below needs the bytes as they are on disk.
    const std::string shown = text_.DiskToTerminal(name);
    if (shown.compare(0, prefix.size(), prefix) != 0) continue;
    // Comes after the prefix test, so only names that match cost a stat call.
    if (!S_ISDIR(ModeOf(base + name))) continue;
    found.push_back(head + shown + separator);
  }
  // readdir promises no order.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace karawaku
