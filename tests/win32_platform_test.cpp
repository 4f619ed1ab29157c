// Behaviour of the Win32 layer that the POSIX layer has no counterpart for:
// a folder that another program holds open for a moment.
#include <gtest/gtest.h>

#include <thread>

#include "services/win32/windows_gateway.h"
#include "tests/support/test_folder.h"

namespace karawaku::test {
namespace {

class Win32PlatformTest : public TestFolder {
 protected:
  // The folder open as Explorer or a scanner holds it: no delete sharing.
  HANDLE Hold(const std::string& folder) {
    return ::CreateFileA(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }
};

TEST_F(Win32PlatformTest, AFolderHeldForAMomentIsRemovedWhenReleased) {
  const std::string folder = At("held");
  ASSERT_TRUE(system().CreateDirectoryA(folder.c_str()));
  const HANDLE held = Hold(folder);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    ::Sleep(120);
    ::CloseHandle(held);
  });
  const bool removed = system().RemoveDirectoryA(folder.c_str());
  const std::uint32_t error = system().GetLastError();
  release.join();
  EXPECT_TRUE(removed) << "error " << error;
  EXPECT_TRUE(ListFolders(system(), root()).empty());
}

TEST_F(Win32PlatformTest, AFolderHeldThroughoutFailsWithTheSystemErrorAfterABoundedWait) {
  const std::string folder = At("held");
  ASSERT_TRUE(system().CreateDirectoryA(folder.c_str()));
  const HANDLE held = Hold(folder);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const DWORD started = ::GetTickCount();
  const bool removed = system().RemoveDirectoryA(folder.c_str());
  const std::uint32_t error = system().GetLastError();
  const DWORD waited = ::GetTickCount() - started;
  ::CloseHandle(held);
  EXPECT_FALSE(removed);
  EXPECT_EQ(error, kErrorSharingViolation);
  EXPECT_GE(waited, 180u);  // four pauses of 50 ms
  EXPECT_LT(waited, 1000u);
}

}  // namespace
}  // namespace karawaku::test
