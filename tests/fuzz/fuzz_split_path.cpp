// libFuzzer target, test side: SplitPath over arbitrary bytes, CP932 or not.
// The parts give the path back; the directory ends in a real "\", the name
// and extension hold none, the extension is empty or one "." and what
// follows it; a "\" or "." counts only where a character starts (lead bytes
// 81-9F and E0-FC take the next byte with them).
#include <cstdint>
#include <vector>

#include "services/directory_services.h"
#include "tests/fuzz/fuzz_support.h"

using namespace karawaku;

namespace {

bool IsLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Offsets where a character of text starts.
std::vector<std::size_t> Starts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    at += IsLead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() && text[at + 1] != '\0' ? 2 : 1;
  }
  return starts;
}

int Count(const std::string& text, char c) {
  int count = 0;
  for (std::size_t at : Starts(text)) count += text[at] == c;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const PathParts parts = SplitPath(fuzz::System(), path);
  if (parts.drive + parts.directory + parts.name + parts.extension != path)
    fuzz::Fail("the parts do not give the path back");
  const std::string& d = parts.drive;
  const bool letterDrive =
      d.size() == 2 && d[1] == ':' && ((d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z'));
  if (!d.empty() && !letterDrive && d.rfind("\\\\", 0) != 0) fuzz::Fail("drive part [%s]", d.c_str());
  if (!parts.directory.empty()) {
    const auto starts = Starts(parts.directory);
    if (parts.directory[starts.back()] != '\\') fuzz::Fail("directory part does not end in a separator");
  }
  const std::string rest = parts.name + parts.extension;
  if (Count(rest, '\\') != 0) fuzz::Fail("a separator after the directory part");
  if (!parts.extension.empty() && (parts.extension[0] != '.' || Count(parts.extension, '.') != 1)) {
    fuzz::Fail("extension [%s]", parts.extension.c_str());
  }
  if (parts.extension.empty() && Count(parts.name, '.') != 0) fuzz::Fail("a name with a dot and no extension");
  return 0;
}
