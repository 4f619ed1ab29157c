// Scans over CP932 paths. Every search for "\" or ":" in a path goes through
// these, which step over double-byte characters by the code page's rule
// (base/cp932.h), so a second byte 5C is never taken for a separator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/platform.h"

namespace karawaku {

inline constexpr std::size_t kNotFound = std::string::npos;

// Offset of the character after the one at offset.
std::size_t NextCharOffset(const std::string& text, std::size_t offset);
// Offset of the first character at or after from that is one of bytes.
std::size_t FindFirstChar(const std::string& text, std::string_view bytes, std::size_t from = 0);
// Offset of the last character that is one of bytes.
std::size_t FindLastChar(const std::string& text, std::string_view bytes);
// Offset of the last character that starts before end.
std::size_t LastCharBefore(const std::string& text, std::size_t end);

// Why a name is not one folder name Windows holds exactly, or kNone.
enum class NameFault {
  kNone,
  kCharacter,  // "\", "/", one of :*?"<>|, a control byte, a lead byte without its second byte
  kDots,       // dots only: "." and ".." climb, and Windows drops the dots of "..."
  kDevice,     // a DOS device name (CON, NUL, COM1, LPT1, ...), with any extension or trailing spaces
  kEnd,        // ends in a dot or a space, which Windows drops: "x." would name "x"
};
NameFault FolderNameFault(const std::string& name);
// True when name, read as characters, names one folder as written (no
// NameFault). The empty name passes (it adds nothing to a path).
bool IsOneFolderName(const std::string& name);
// True for CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to
// LPT9 in any case, with or without an extension, trailing spaces or a colon:
// the names Win32 opens as a device in any folder.
bool IsDeviceName(const std::string& name);
// True when a folder name of path (between separators "\" or "/"; "." and
// ".." aside) ends in a dot or a space, so that Windows would take another
// folder.
bool HoldsNameEndingInDotOrSpace(const std::string& path);

// The path of an existing file or folder as the file system holds it (long
// names, stored case, every link resolved); empty when the system cannot tell.
std::string HeldPath(Platform& os, const std::string& path);

// folder + "\\" as HeldPath gives it, or as given when the system cannot tell.
std::string HeldFolder(Platform& os, const std::string& folder);
// The folder that holds folder ("X:\\" for one at a drive's root), with its
// "\\"; empty at a root. folder ends in "\\".
std::string HolderOf(const std::string& folder);
// Whether held (a HeldFolder), or a folder that holds it up to its volume's
// root, is the one whose identity is target; held forms name a folder from
// its file system's root, so links, bind mounts and mapped drive letters on
// its way are seen through. The walk ends early at a folder whose identity
// is *stop (the folders above it known not to be target).
bool IsOrLiesIn(Platform& os, const std::string& held, const FileIdentity& target, const FileIdentity* stop = nullptr);

// Offset of needle in haystack, compared at character starts, with the ASCII
// letters and drive letters matched without case; second bytes exactly.
std::size_t FindIgnoringAsciiCase(const std::string& haystack, const std::string& needle);

// The same scans for callers that hold a platform: its CharNextA steps as the
// code page's rule does, since the program runs only under code page 932.
inline std::size_t FindFirstChar(Platform&, const std::string& text, std::string_view bytes, std::size_t from = 0) {
  return FindFirstChar(text, bytes, from);
}
inline std::size_t FindLastChar(Platform&, const std::string& text, std::string_view bytes) {
  return FindLastChar(text, bytes);
}
inline std::size_t LastCharBefore(Platform&, const std::string& text, std::size_t end) {
  return LastCharBefore(text, end);
}
inline bool HoldsNameEndingInDotOrSpace(Platform&, const std::string& path) {
  return HoldsNameEndingInDotOrSpace(path);
}

}  // namespace karawaku
