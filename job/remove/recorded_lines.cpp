// The lines of the creation history in one buffer.
#include "job/remove/recorded_lines.h"

#include <limits>
#include <new>

namespace karawaku {

void RecordedLines::Reserve(std::size_t lines, std::size_t bytes) {
  if (bytes > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  ends_.reserve(lines);
  bytes_.reserve(bytes);
}

void RecordedLines::Add(std::string_view line) {
  if (line.size() > std::numeric_limits<std::uint32_t>::max() - bytes_.size()) throw std::bad_alloc();
  bytes_.append(line);
  ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

Text RecordedLines::operator[](std::size_t entry) const {
  const std::size_t line = ends_.size() - 1 - entry;
  const std::uint32_t begin = line == 0 ? 0 : ends_[line - 1];
  return bytes_.substr(begin, ends_[line] - begin);
}

}  // namespace karawaku
