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

// True when name, read as characters, names one folder: no "\" or "/", none
// of :*?"<>| nor a control byte, no lead byte without its second byte, and
// not dots only. The empty name passes (it adds nothing to a path).
bool IsOneFolderName(Platform& os, const std::string& name);

// The path of an existing file or folder as the file system holds it (long
// names, stored case, every link resolved); empty when the system cannot tell.
std::string HeldPath(Platform& os, const std::string& path);

// Offset of needle in haystack, compared at character starts, with the ASCII
// letters and drive letters matched without case; second bytes exactly.
std::size_t FindIgnoringAsciiCase(Platform& os, const std::string& haystack, const std::string& needle);

}  // namespace karawaku
