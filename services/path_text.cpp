// Scans over CP932 paths through the platform's next-character function.
#include "services/path_text.h"

namespace karawaku {

std::size_t NextCharOffset(Platform& os, const std::string& text, std::size_t offset) {
  const char* start = text.c_str();
  std::size_t next = static_cast<std::size_t>(os.CharNextA(start + offset) - start);
  return next > offset ? next : offset + 1;  // an embedded NUL is one byte
}

std::size_t FindFirstChar(Platform& os, const std::string& text, std::string_view bytes, std::size_t from) {
  for (std::size_t at = from; at < text.size(); at = NextCharOffset(os, text, at)) {
    if (bytes.find(text[at]) != std::string_view::npos) return at;
  }
  return kNotFound;
}

std::size_t FindLastChar(Platform& os, const std::string& text, std::string_view bytes) {
  std::size_t last = kNotFound;
  for (std::size_t at = 0; at < text.size(); at = NextCharOffset(os, text, at)) {
    if (bytes.find(text[at]) != std::string_view::npos) last = at;
  }
  return last;
}

std::size_t LastCharBefore(Platform& os, const std::string& text, std::size_t end) {
  std::size_t last = kNotFound;
  for (std::size_t at = 0; at < end && at < text.size(); at = NextCharOffset(os, text, at)) last = at;
  return last;
}

}  // namespace karawaku
