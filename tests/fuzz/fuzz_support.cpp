// Support of the libFuzzer targets, test side above the seam.
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "services/posix/posix_platform.h"
#include "tests/support/listing.h"

namespace karawaku::fuzz {
namespace {

// Gives the fuzz targets a real platform, a folder of their own and a reference reading of the
// line rules. The first TempFolder call makes the folder, enters it and registers its removal,
// which empties it depth first. Fail ends the process by abort, which runs no exit handlers, so
// the folder then stays behind.
void RemoveTree(const std::string& folder) {
  for (const FindData& entry : test::FindAll(System(), folder + "\\*")) {
    // Following these entries would recurse into the same folder without end, or climb to its
    // parent.
    if (entry.name == "." || entry.name == "..") continue;
    const std::string path = folder + "\\" + entry.name;
    if (entry.attributes & kAttributeDirectory)
      RemoveTree(path);
    else
      System().DeleteFileA(path.c_str());
  }
  System().RemoveDirectoryA(folder.c_str());
}

void RemoveTempFolder() {
  RemoveTree(TempFolder());
}  // at exit: the path is never destroyed

}  // namespace

Platform& System() {
  static PosixPlatform platform;
  return platform;
}

const std::string& TempFolder() {
  static const std::string* const folder = [] {
    auto* path = new std::string("Z:\\tmp\\karawaku-fuzz-" + std::to_string(::getpid()));
    if (!System().CreateDirectoryA(path->c_str())) Fail("cannot make %s", path->c_str());
    if (::chdir(("/tmp/karawaku-fuzz-" + std::to_string(::getpid())).c_str()) != 0)
      Fail("cannot enter %s", path->c_str());
    // Registered after System() has built its static platform, so at exit the handler runs before
    // that platform is destroyed.
    std::atexit(RemoveTempFolder);
    return path;
  }();
  return *folder;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  const SystemHandle file = System().CreateFileA(path.c_str(), kAccessWrite, 0, kCreateAlways);
  if (file == kInvalidHandle) Fail("cannot write %s", path.c_str());
  std::uint32_t written = 0;
  // Empty input needs no write, as kCreateAlways has already left the file empty.
  if (!bytes.empty() && !System().WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written)) {
    Fail("cannot write %s", path.c_str());
  }
  System().CloseHandle(file);
}

void Fail(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
  std::abort();
}

// "a\r\nb" gives only "a", while "a\r\n\x1a" gives "a" and an empty line, since the closing 1A
// ends a line of its own.
std::vector<std::string> ExpectedLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string line;
    bool ended = false;
    while (at < bytes.size() && !ended) {
      const char byte = bytes[at++];
      if (byte == '\0') continue;
      if (byte == '\r') {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        ended = true;
      } else if (byte == '\x1a' && at == bytes.size()) {
        ended = true;
      } else {
        line += byte;
      }
    }
    if (!ended) break;  // the file's end inside a line: cut short, no line
    lines.push_back(line);
  }
  return lines;
}

}  // namespace karawaku::fuzz
