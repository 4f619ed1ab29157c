// The lines of the creation history in one buffer.
#include "job/remove/recorded_lines.h"

#include <algorithm>
#include <limits>
#include <new>

namespace karawaku {

void RecordedLines::Reserve(double lines, std::uint32_t fileSize) {
  // Every line read takes at least one byte of the file.
  const double most = std::min(lines, static_cast<double>(fileSize));
  if (!(most >= 0) || most > static_cast<double>(ends_.max_size())) throw std::bad_alloc();
  ends_.reserve(static_cast<std::size_t>(most));
  bytes_.reserve(fileSize);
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
