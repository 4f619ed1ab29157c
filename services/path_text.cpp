// Scans over CP932 paths by the code page's character rule.
#include "services/path_text.h"

#include "base/cp932.h"

namespace karawaku {

// Steps forward from offset, which must be a character start within text. At a NUL the code page
// rule stays in place, so the result is raised to offset + 1: loops over the text still advance
// past an embedded NUL and still end.
std::size_t NextCharOffset(const std::string& text, std::size_t offset) {
  const char* start = text.c_str();
  std::size_t next = static_cast<std::size_t>(Cp932CharNext(start + offset) - start);
  return next > offset ? next : offset + 1;  // an embedded NUL is one byte
}

// Tests just the first byte of each character, so from must itself be a character start, or the
// scan may run out of step. A from at or past the end gives kNotFound.
std::size_t FindFirstChar(const std::string& text, std::string_view bytes, std::size_t from) {
  for (std::size_t at = from; at < text.size(); at = NextCharOffset(text, at)) {
    if (bytes.find(text[at]) != std::string_view::npos) return at;
  }
  return kNotFound;
}

// Scans from the front because a byte's role cannot be told by stepping backwards: in the bytes 5C
// 83 5C the last "\" is at 0, as the 5C at 2 belongs to the character begun by 83.
std::size_t FindLastChar(const std::string& text, std::string_view bytes) {
  std::size_t last = kNotFound;
  for (std::size_t at = 0; at < text.size(); at = NextCharOffset(text, at)) {
    if (bytes.find(text[at]) != std::string_view::npos) last = at;
  }
  return last;
}

// With end at text.size() this is the start of the final character: 1 for the bytes 41 83 5C. An
// empty text or an end of 0 gives kNotFound.
std::size_t LastCharBefore(const std::string& text, std::size_t end) {
  std::size_t last = kNotFound;
  for (std::size_t at = 0; at < end && at < text.size(); at = NextCharOffset(text, at)) last = at;
  return last;
}

NameFault FolderNameFault(const std::string& name) {
  static constexpr std::string_view kRefused = "\\/:*?\"<>|";
  bool dotsOnly = true;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t next = NextCharOffset(name, at);
    const auto byte = static_cast<unsigned char>(name[at]);
    if (next - at == 1) {
      if (byte < 0x20 || kRefused.find(name[at]) != std::string_view::npos) return NameFault::kCharacter;
      if (IsCp932LeadByte(byte)) return NameFault::kCharacter;  // its second byte is missing
    } else if (next > name.size()) {
      return NameFault::kCharacter;
    }
    dotsOnly = dotsOnly && name[at] == '.';
    at = next;
  }
  // Must come before the dots test, since dotsOnly is still true when the loop had nothing to
  // read.
  if (name.empty()) return NameFault::kNone;
  if (dotsOnly) return NameFault::kDots;
  // Tested ahead of the ending, so "NUL." is reported as kDevice and not as kEnd.
  if (IsDeviceName(name)) return NameFault::kDevice;
  // The last byte is a whole character here: a second byte is never 20 or 2E.
  if (name.back() == '.' || name.back() == ' ') return NameFault::kEnd;
  return NameFault::kNone;
}

bool IsOneFolderName(const std::string& name) {
  return FolderNameFault(name) == NameFault::kNone;
}

bool IsDeviceName(const std::string& name) {
  // The stem: up to the first dot (ASCII, never a second byte), then
  // without trailing spaces; a device name is ASCII, so bytes suffice.
  std::string stem = name.substr(0, name.find('.'));
  // The colon goes before the spaces, so "CON :" is reduced to "CON".
  if (!stem.empty() && stem.back() == ':') stem.pop_back();
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  if (stem == "CONIN$" || stem == "CONOUT$") return true;  // the console's input and output
  // One digit from 1 to 9 must end the stem: "COM1" passes, "COM0" and "COM10" do not.
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

// Cuts the path at each separator and tests every piece: "C:\a.\b" gives "C:", "a." and "b", and
// the second returns true. Doubled or trailing separators give empty pieces, which are passed
// over.
bool HoldsNameEndingInDotOrSpace(const std::string& path) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = FindFirstChar(path, "\\/", start);
    const std::string name = path.substr(start, end == kNotFound ? kNotFound : end - start);
    if (name != "." && name != ".." && !name.empty() && (name.back() == '.' || name.back() == ' ')) return true;
    if (end == kNotFound) return false;
    start = end + 1;
  }
}

// Returns the first match: "work" in "C:\Work" is found at 3. An empty needle matches at 0, even
// in an empty haystack.
std::size_t FindIgnoringAsciiCase(const std::string& haystack, const std::string& needle) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; };
  for (std::size_t at = 0; at + needle.size() <= haystack.size(); at = NextCharOffset(haystack, at)) {
    bool same = true;
    // Character by character through both, so a second byte is never folded.
    for (std::size_t i = 0; same && i < needle.size();) {
      const std::size_t next = NextCharOffset(needle, i);
      const std::size_t length = next - i;
      if (length == 1)
        same = upper(haystack[at + i]) == upper(needle[i]);
      else
        same = haystack.compare(at + i, length, needle, i, length) == 0;
      // The haystack's character must be as long as the needle's. This keeps at + i on a character
      // start in both texts and stops a match from ending inside a double-byte character.
      same = same && NextCharOffset(haystack, at + i) == at + next;
      i = next;
    }
    if (same) return at;
  }
  return kNotFound;
}

std::string HeldPath(Platform& os, const std::string& path) {
  char buffer[4096];  // a terminal's paths reach Linux's PATH_MAX
  const std::uint32_t length = os.GetLongPathNameA(path.c_str(), sizeof buffer, buffer);
  // A length of sizeof buffer or more is the size needed, not text written, so it counts as a
  // failure like 0.
  return length == 0 || length >= sizeof buffer ? std::string() : std::string(buffer, length);
}

std::string HeldFolder(Platform& os, const std::string& folder) {
  std::string given = folder + "\\";
  std::string held = HeldPath(os, given);
  if (held.empty()) return given;
  const std::size_t last = LastCharBefore(held, held.size());
  // Compares the last whole character, because a final byte 5C may be the second half of one and
  // the separator would then still be needed.
  if (last == kNotFound || held[last] != '\\') held += "\\";
  return held;
}

// Drops the last name by cutting after the separator before the trailing one: "C:\a\b\" gives
// "C:\a\", then "C:\", then the empty string, as "C:\" has no earlier separator.
std::string HolderOf(const std::string& folder) {
  const std::size_t end = LastCharBefore(folder, folder.size());  // the trailing "\"
  std::size_t separator = kNotFound;
  for (std::size_t at = FindFirstChar(folder, "\\"); at != kNotFound && at < end;
       at = FindFirstChar(folder, "\\", at + 1)) {
    separator = at;
  }
  if (separator == kNotFound) return std::string();
  std::string holder = folder.substr(0, separator + 1);
  // For "\\server\share\" the cut leaves "\\server\", whose first separator after the leading two
  // is also its end. A server alone is no folder, so the share counts as the root.
  if (holder.starts_with("\\\\") && FindFirstChar(holder, "\\", 2) + 1 >= holder.size()) return std::string();
  return holder;
}

// Climbs from held through HolderOf, which gives a shorter path at each step until it is empty,
// and compares identities instead of spellings.
bool IsOrLiesIn(Platform& os, const std::string& held, const FileIdentity& target, const FileIdentity* stop) {
  for (std::string at = held; !at.empty(); at = HolderOf(at)) {
    FileIdentity id;
    // A folder whose identity cannot be read is skipped, and the climb goes on with its holder.
    if (!os.GetFileIdentityA(at.c_str(), &id)) continue;
    // Target is compared before stop, so a folder that is both still answers true.
    if (id == target) return true;
    if (stop != nullptr && id == *stop) return false;
  }
  return false;
}

}  // namespace karawaku
