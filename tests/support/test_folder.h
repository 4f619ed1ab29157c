// Shared support for the core suite, above the seam: the platform under test
// for this build, a fixture with a fresh temporary folder per test, and file
// helpers that go through the Platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform.h"

namespace karawaku::test {

// The system layer of this build (PosixPlatform, or Win32Platform under Wine).
Platform& SystemPlatform();

// Defined per build in system_platform_posix.cpp / system_platform_win32.cpp:
std::uint32_t ProcessId();
double MonotonicSeconds();                       // a steady clock (<chrono> does not build with the CP932 literals)
bool SetCurrentFolder(const std::string& path);  // a Z:\ path; the only chdir
bool SetReadOnly(const std::string& path, bool readOnly);
// Creates an empty file named U+AC00 (a Hangul syllable) and one named
// U+1F600 (beyond the BMP) in folder: names CP932 has no form for.
bool MakeFilesNamedOutsideCp932(const std::string& folder);
bool RemoveFilesNamedOutsideCp932(const std::string& folder);  // no A call can name them

// The disk as the host holds it (UTF-8 names, "/"), for fixtures that no
// CP932 call can make, see or remove: names without an exact CP932 form, a
// name holding a backslash, symbolic links. Host paths are "/tmp/...".
std::string HostPath(const std::string& path);      // of a Z:\ path with ASCII names
bool MakeHostFolders(const std::string& hostPath);  // every missing level
bool MakeHostLink(const std::string& hostPath, const std::string& target);
bool RemoveHostTree(const std::string& hostPath);
bool SetCurrentHostFolder(const std::string& hostPath);  // per build
// Per build: runs /bin/argv[0] with the rest to its end; true on exit 0.
bool RunHostTool(const std::vector<std::string>& argv);
// Every real folder below hostRoot as sorted relative paths ("a/b"), links
// neither listed nor followed.
std::vector<std::string> HostFolders(const std::string& hostRoot);

std::string Join(const std::string& folder, std::string_view name);  // folder + "\" + name
bool WriteBytes(Platform& system, const std::string& path, std::string_view bytes);
std::optional<std::string> ReadBytes(Platform& system, const std::string& path);
bool MakeFolders(Platform& system, const std::string& path);  // every missing level
bool RemoveTree(Platform& system, const std::string& path);
// Every folder / every file below root, as sorted paths relative to it ("a\b").
std::vector<std::string> ListFolders(Platform& system, const std::string& root);
std::vector<std::string> ListFiles(Platform& system, const std::string& root);
std::string CurrentFolder(Platform& system);

// Each test gets its own empty folder under Z:\tmp (or KARAWAKU_TEST_ROOT), removed afterwards with
// everything in it; the current directory is put back as it was.
class TestFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Platform& system() { return SystemPlatform(); }
  const std::string& Root() const { return root_; }
  std::string Path(std::string_view relative) const { return Join(root_, relative); }

 private:
  std::string root_;
  std::string savedCwd_;
};

}  // namespace karawaku::test
