// The lines of the creation history as the removal holds them: one buffer of
// their bytes and one end offset per line, so a line costs its bytes and four
// more, and a list at most five times the list file that it was read from
// (every line read takes at least one byte of the file). Part of the removal
// run; no platform code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace karawaku {

class RecordedLines {
 public:
  // Room for up to lines lines from a file of fileSize bytes, taken at once:
  // no more lines than the file has bytes, no more bytes than the file. What
  // cannot be held throws std::bad_alloc or std::length_error (the
  // out-of-memory road).
  void Reserve(double lines, std::uint32_t fileSize);
  void Add(std::string_view line);  // the next line read
  std::size_t Size() const { return ends_.size(); }
  // Entry k is the line added k-th before the last: entry 0 is the line added
  // last, so the entries run from the last line read to the first.
  Text operator[](std::size_t entry) const;
  std::size_t HeldBytes() const { return bytes_.capacity() + ends_.capacity() * sizeof(std::uint32_t); }

 private:
  Text bytes_;                       // the lines back to back, no line ends
  std::vector<std::uint32_t> ends_;  // where each line ends in bytes_
};

}  // namespace karawaku
