// Text, the one string type of the program: CP932 bytes, counted and
// compared byte by byte. The base layer: every other layer builds on it, and
// it knows no platform and no shell.
#pragma once

#include <cstddef>
#include <string>

namespace karawaku {

using Text = std::string;  // CP932 bytes

inline const Text kCancelMark = "\x1b";  // what a cancelled dialog returns

inline constexpr std::size_t kMaxPath = 260;  // longest path, in bytes

// An English text a front end translates when it shows it, marked where it
// is written for the terminal's message catalogue (xgettext -kMarked).
constexpr const char* Marked(const char* english) {
  return english;
}

}  // namespace karawaku
