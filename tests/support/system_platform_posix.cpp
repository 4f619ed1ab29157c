// The platform under test for the native build: the POSIX layer. Also the
// few test actions the Platform has no call for, done with POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "services/posix/posix_platform.h"
#include "tests/support/test_folder.h"

namespace karawaku::test {
namespace {

// "Z:\a\ソ" (CP932) -> "/a/ソ" (UTF-8), as the layer stores it.
std::string UnixPath(const std::string& path) {
  // The drive goes by position: "Z:\a" continues as "\a", while a path without a colon in second
  // place is converted whole.
  const std::string rest = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
  std::string utf8(rest.size() * 2 + 4, '\0');
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  char* in = const_cast<char*>(rest.data());
  char* out = utf8.data();
  std::size_t inLeft = rest.size();
  std::size_t outLeft = utf8.size();
  // iconv moves both pointers and counts both lengths down; a byte sequence it can't convert makes
  // the result empty.
  const bool ok = ::iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return std::string();
  // What outLeft still holds was not written: "\a" gets 8 bytes of room, leaves 6, and is cut to
  // 2.
  utf8.resize(utf8.size() - outLeft);
  for (char& c : utf8) {
    if (c == '\\') c = '/';  // after conversion, so no second byte is taken for one
  }
  return utf8;
}

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

std::uint32_t ProcessId() {
  return static_cast<std::uint32_t>(::getpid());
}

double MonotonicSeconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // The clock's starting point is unspecified, so only the difference between two readings means
  // something.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool SetCurrentFolder(const std::string& path) {
  return ::chdir(UnixPath(path).c_str()) == 0;
}

bool SetCurrentHostFolder(const std::string& hostPath) {
  // Taken as host bytes, without the CP932 conversion SetCurrentFolder makes.
  return ::chdir(hostPath.c_str()) == 0;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  // Replaces all permission bits, so this suits files: a folder would lose its search permission.
  return ::chmod(UnixPath(path).c_str(), readOnly ? 0444 : 0644) == 0;
}

constexpr const char* kNamesOutsideCp932[] = {"/\xEA\xB0\x80", "/\xF0\x9F\x98\x80"};  // U+AC00, U+1F600

bool MakeFilesNamedOutsideCp932(const std::string& folder) {
  bool ok = true;
  for (const char* name : kNamesOutsideCp932) {
    // O_EXCL makes a file left from an earlier run a failure instead of reusing it.
    const int fd = ::open((UnixPath(folder) + name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    // ok stands last so that an earlier failure sticks, yet the descriptor is still closed.
    ok = fd >= 0 && ::close(fd) == 0 && ok;
  }
  return ok;
}

bool RemoveFilesNamedOutsideCp932(const std::string& folder) {
  bool ok = true;
  for (const char* name : kNamesOutsideCp932) ok = ::unlink((UnixPath(folder) + name).c_str()) == 0 && ok;
  return ok;
}

bool RunHostTool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the call; argv needs at least the program's
  // name, since args[0] is looked up on the PATH.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  // Waiting also reaps the child; an end by signal counts as failure, like a nonzero exit status.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {
// Depth first, each folder before those inside it: a folder b within a gives "a", then "a/b".
void CollectHostFolders(const std::string& folder, const std::string& prefix, std::vector<std::string>* out) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info;
    // lstat doesn't follow links, so a link to a folder is left out and can't lead the recursion
    // in a circle.
    if (name == "." || name == ".." || ::lstat((folder + "/" + name).c_str(), &info) != 0) continue;
    if (!S_ISDIR(info.st_mode)) continue;
    out->push_back(prefix + name);
    CollectHostFolders(folder + "/" + name, prefix + name + "/", out);
  }
  ::closedir(dir);
}
}  // namespace

std::vector<std::string> HostFolders(const std::string& hostRoot) {
  std::vector<std::string> out;
  CollectHostFolders(hostRoot, "", &out);
  // readdir promises no order; sorting by bytes puts "a-b" before "a/b".
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace karawaku::test
