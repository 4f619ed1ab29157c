// The tool's texts.
#include "frontends/terminal/tool/tool_text.h"

#include <vector>

namespace karawaku {

// Fills format in one pass; the values are appended, not scanned again, so a percent sign inside
// one stays as it is.
std::string Format(const char* format, std::initializer_list<std::string> values) {
  const std::vector<std::string> given(values);
  std::string out;
  std::size_t next = 0;
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      out += *at;
      continue;
    }
    if (at[1] == '%') {
      out += '%';
      ++at;
      continue;
    }
    std::size_t index = next;
    const char* conversion = at + 1;
    // "%2$s" gives index 1 and leaves conversion on the "s".
    if (*conversion >= '1' && *conversion <= '9' && conversion[1] == '$') {
      index = static_cast<std::size_t>(*conversion - '1');
      conversion += 2;
    }
    if (*conversion != 's') {  // no value of its own: kept as written
      out += *at;
      continue;
    }
    // An index past the values adds nothing; a plain "%s" after "%2$s" takes the third value.
    if (index < given.size()) out += given[index];
    next = index + 1;
    at = conversion;
  }
  return out;
}

}  // namespace karawaku
