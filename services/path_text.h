// Scans over CP932 paths. Every search for "\" or ":" in a path goes through
// these, which step over double-byte characters with the platform's
// CharNextA, so a second byte 5C is never taken for a separator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/platform.h"

namespace karawaku {

inline constexpr std::size_t kNotFound = std::string::npos;

// Offset of the character after the one at offset.
std::size_t NextCharOffset(Platform& os, const std::string& text, std::size_t offset);
// Offset of the first character at or after from that is one of bytes.
std::size_t FindFirstChar(Platform& os, const std::string& text, std::string_view bytes, std::size_t from = 0);
// Offset of the last character that is one of bytes.
std::size_t FindLastChar(Platform& os, const std::string& text, std::string_view bytes);
// Offset of the last character that starts before end.
std::size_t LastCharBefore(Platform& os, const std::string& text, std::size_t end);

// Why a name is not one folder name Windows holds exactly, or kNone.
enum class NameFault {
  kNone,
  kCharacter,  // "\", "/", one of :*?"<>|, a control byte, a lead byte without its second byte
  kDots,       // dots only: "." and ".." climb, and Windows drops the dots of "..."
  kDevice,     // a DOS device name (CON, NUL, COM1, LPT1, ...), with any extension or trailing spaces
  kEnd,        // ends in a dot or a space, which Windows drops: "x." would name "x"
};
NameFault FolderNameFault(Platform& os, const std::string& name);
// True when name, read as characters, names one folder as written (no
// NameFault). The empty name passes (it adds nothing to a path).
bool IsOneFolderName(Platform& os, const std::string& name);
// True for CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to
// LPT9 in any case, with or without an extension, trailing spaces or a colon:
// the names Win32 opens as a device in any folder.
bool IsDeviceName(const std::string& name);
// True when a folder name of path (between separators "\" or "/"; "." and
// ".." aside) ends in a dot or a space, so that Windows would take another
// folder.
bool HoldsNameEndingInDotOrSpace(Platform& os, const std::string& path);

// The path of an existing file or folder as the file system holds it (long
// names, stored case, every link resolved); empty when the system cannot tell.
std::string HeldPath(Platform& os, const std::string& path);

// Offset of needle in haystack, compared at character starts, with the ASCII
// letters and drive letters matched without case; second bytes exactly.
std::size_t FindIgnoringAsciiCase(Platform& os, const std::string& haystack, const std::string& needle);

}  // namespace karawaku
