// The fixture of the core suite's file and job tests: the test folder with
// short helpers over the shared file support, paths in the Z:\ form.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "services/failure.h"
#include "tests/support/test_folder.h"
#include "ui/shell.h"

namespace karawaku {

using test::SystemPlatform;

// The code a call raises, 0 when it returns.
FailureCode CodeOf(auto&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

class FolderTest : public test::TestFolder {
 protected:
  void WriteFile(const Text& path, const Text& bytes) { ASSERT_TRUE(test::WriteBytes(system(), path, bytes)) << path; }
  Text ReadFile(const Text& path) {
    auto bytes = test::ReadBytes(system(), path);
    EXPECT_TRUE(bytes.has_value()) << "no file " << path;
    return bytes.value_or(Text());
  }
  // Folders relative to the test folder, every missing level made.
  void MakeFolders(const std::vector<Text>& relatives) {
    for (const Text& relative : relatives) ASSERT_TRUE(test::MakeFolders(system(), Path(relative))) << relative;
  }
  void RemoveTree(const Text& path) { ASSERT_TRUE(test::RemoveTree(system(), path)) << path; }
  void RemoveFile(const Text& path) { system().DeleteFileA(path.c_str()); }
  std::vector<Text> ListFolders(const Text& root) { return test::ListFolders(system(), root); }
  std::vector<Text> ListFiles(const Text& root) { return test::ListFiles(system(), root); }
  bool IsFolder(const Text& path) { return Attributes(path) == 1; }
  bool IsFile(const Text& path) { return Attributes(path) == 0; }
  void ChangeDirectory(const Text& path) { ASSERT_TRUE(test::SetCurrentFolder(path)) << path; }

 private:
  // 1 a folder, 0 a file, -1 nothing.
  int Attributes(const Text& path) {
    FindData found;
    SystemHandle search = system().FindFirstFileA(path.c_str(), &found);
    if (search == kInvalidHandle) return -1;
    system().FindClose(search);
    return (found.attributes & kAttributeDirectory) ? 1 : 0;
  }
};

}  // namespace karawaku
