// Support of the libFuzzer targets, test side above the seam: the POSIX
// layer, one temporary folder per process (removed at exit) and a way to
// stop with a message when a property does not hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/platform.h"

namespace karawaku::fuzz {

Platform& System();
// Z:\tmp\karawaku-fuzz-PID, made on first use and made the current
// directory (corpus paths given to libFuzzer must be absolute).
const std::string& TempFolder();
// Replaces the file's bytes (through the platform).
void WriteFileBytes(const std::string& path, std::string_view bytes);
// The lines of a file as the line reader takes them, read independently: NUL
// dropped, CR (LF) ends a line, a last byte 1A ends one.
std::vector<std::string> ExpectedLines(std::string_view bytes);
// Prints the message and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* format, ...);

}  // namespace karawaku::fuzz
