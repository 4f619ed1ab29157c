// Shared support for the core suite, above the seam: everything here works
// through the Platform, so it behaves alike on both builds.
#include "tests/support/test_folder.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "base/cp932.h"

namespace karawaku::test {
namespace {

bool IsDotOrDotDot(const std::string& name) {
  return name == "." || name == "..";
}

// Calls visit(name, attributes) for each entry of folder except "." and "..";
// false when the folder cannot be listed.
template <typename Visit>
bool ForEachEntry(Platform& system, const std::string& folder, Visit visit) {
  FindData found;
  const SystemHandle search = system.FindFirstFileA(Join(folder, "*").c_str(), &found);
  if (search == kInvalidHandle) return system.GetLastError() == kErrorFileNotFound;
  do {
    if (!IsDotOrDotDot(found.name)) visit(found.name, found.attributes);
  } while (system.FindNextFileA(search, &found));
  system.FindClose(search);
  return true;
}

void Collect(Platform& system, const std::string& folder, const std::string& prefix, bool folders,
             std::vector<std::string>* out) {
  std::vector<std::string> below;
  ForEachEntry(system, folder, [&](const std::string& name, std::uint32_t attributes) {
    if ((attributes & kAttributeReparsePoint) != 0) return;  // a link: its target is not below
    const bool isFolder = (attributes & kAttributeDirectory) != 0;
    if (isFolder == folders) out->push_back(prefix + name);
    if (isFolder) below.push_back(name);
  });
  for (const std::string& name : below) Collect(system, Join(folder, name), prefix + name + "\\", folders, out);
}

}  // namespace

std::string HostPath(const std::string& path) {
  std::string host = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

bool MakeHostFolders(const std::string& hostPath) {
  return RunHostTool({"mkdir", "-p", hostPath});
}

bool MakeHostLink(const std::string& hostPath, const std::string& target) {
  return RunHostTool({"ln", "-s", target, hostPath});
}

bool RemoveHostTree(const std::string& hostPath) {
  return RunHostTool({"rm", "-rf", hostPath});
}

std::string Join(const std::string& folder, std::string_view name) {
  // Only a real "\" at the end counts: a CP932 second byte may be 5C.
  bool ends_with_separator = false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    ends_with_separator = folder[i] == '\\';
    if (IsCp932LeadByte(static_cast<unsigned char>(folder[i])) && i + 1 < folder.size()) {
      ends_with_separator = false;
      ++i;
    }
  }
  std::string path = folder;
  if (!ends_with_separator) path += '\\';
  path += name;
  return path;
}

bool WriteBytes(Platform& system, const std::string& path, std::string_view bytes) {
  const SystemHandle file = system.CreateFileA(path.c_str(), kAccessWrite, 0, kCreateAlways);
  if (file == kInvalidHandle) return false;
  std::uint32_t written = 0;
  const bool ok = system.WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written) &&
                  written == bytes.size();
  return system.CloseHandle(file) && ok;
}

std::optional<std::string> ReadBytes(Platform& system, const std::string& path) {
  const SystemHandle file = system.CreateFileA(path.c_str(), kAccessRead, kShareRead | kShareWrite, kOpenExisting);
  if (file == kInvalidHandle) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  std::uint32_t read = 0;
  bool ok = true;
  while ((ok = system.ReadFile(file, chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
  system.CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

bool MakeFolders(Platform& system, const std::string& path) {
  if (system.CreateDirectoryA(path.c_str())) return true;
  const std::uint32_t error = system.GetLastError();
  if (error == kErrorAlreadyExists) return true;
  if (error != kErrorPathNotFound) return false;
  // The parent is missing: make it, then this one. Step by character, since a
  // CP932 second byte may be 5C.
  const char* last = nullptr;
  for (const char* p = path.c_str(); *p != '\0'; p = system.CharNextA(p)) {
    if (*p == '\\' && p[1] != '\0') last = p;
  }
  if (last == nullptr || last - path.c_str() < 3) return false;
  return MakeFolders(system, path.substr(0, last - path.c_str())) && system.CreateDirectoryA(path.c_str());
}

bool RemoveTree(Platform& system, const std::string& path) {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  bool ok = true;
  if (!ForEachEntry(system, path, [&](const std::string& name, std::uint32_t attributes) {
        // A link is never entered: what it points at is not below path.
        if ((attributes & kAttributeReparsePoint) != 0)
          ok = false;
        else
          ((attributes & kAttributeDirectory) != 0 ? folders : files).push_back(name);
      })) {
    return false;
  }
  for (const std::string& name : files) {
    const std::string file = Join(path, name);
    if (!system.DeleteFileA(file.c_str())) ok = SetReadOnly(file, false) && system.DeleteFileA(file.c_str()) && ok;
  }
  for (const std::string& name : folders) ok = RemoveTree(system, Join(path, name)) && ok;
  return system.RemoveDirectoryA(path.c_str()) && ok;
}

std::vector<std::string> ListFolders(Platform& system, const std::string& root) {
  std::vector<std::string> out;
  Collect(system, root, "", true, &out);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> ListFiles(Platform& system, const std::string& root) {
  std::vector<std::string> out;
  Collect(system, root, "", false, &out);
  std::sort(out.begin(), out.end());
  return out;
}

std::string CurrentFolder(Platform& system) {
  const std::uint32_t size = system.GetCurrentDirectoryA(0, nullptr);
  std::string cwd(size, '\0');
  const std::uint32_t length = system.GetCurrentDirectoryA(size, cwd.data());
  cwd.resize(length < size ? length : 0);
  return cwd;
}

void TestFolder::SetUp() {
  static int counter = 0;
  savedCwd_ = CurrentFolder(system());
  // Wine gives every prefix the same small process ids, so suites run at the
  // same time under Wine need more than the pid to keep apart.
  static const std::string run = std::to_string(ProcessId()) + "-" + std::to_string(std::random_device()() % 100000);
  // KARAWAKU_TEST_ROOT: the folder the test folders go in (Z:\ form), else Z:\tmp.
  const char* base = std::getenv("KARAWAKU_TEST_ROOT");
  root_ = std::string(base && *base ? base : "Z:\\tmp") + "\\karawaku-test-" + run + "-" + std::to_string(++counter);
  RemoveTree(system(), root_);  // left over from a crashed run with the same name
  ASSERT_TRUE(system().CreateDirectoryA(root_.c_str())) << root_ << " error " << system().GetLastError();
}

void TestFolder::TearDown() {
  if (!savedCwd_.empty()) SetCurrentFolder(savedCwd_);
  EXPECT_TRUE(RemoveTree(system(), root_)) << "could not remove " << root_;
}

}  // namespace karawaku::test
