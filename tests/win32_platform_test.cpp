// Behaviour of the Win32 layer that the POSIX layer has no counterpart for:
// a folder that another program holds open for a moment, and how long the
// removal waits for such folders.
#include "services/win32/win32_platform.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

// A folder held throughout fails with the system's error: an empty one after
// four pauses of 50 ms, one that holds a file at once, as its entries stay.
TEST_F(Win32PlatformTest, AFolderHeldThroughoutFailsAfterABoundedWaitOrAtOnceWhenItHoldsEntries) {
  struct Case {
    const char* name;
    bool holdsFile;
    DWORD atLeast, below;  // ms waited
  } cases[] = {{"empty", false, 180, 1000}, {"holding", true, 0, 150}};
  for (const Case& c : cases) {
    const std::string folder = At(c.name);
    ASSERT_TRUE(system().CreateDirectoryA(folder.c_str()));
    if (c.holdsFile) {
      ASSERT_TRUE(WriteBytes(system(), Join(folder, "file"), "x"));
    }
    const HANDLE held = Hold(folder);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const DWORD started = ::GetTickCount();
    const bool removed = system().RemoveDirectoryA(folder.c_str());
    const std::uint32_t error = system().GetLastError();
    const DWORD waited = ::GetTickCount() - started;
    ::CloseHandle(held);
    EXPECT_FALSE(removed) << c.name;
    EXPECT_EQ(error, kErrorSharingViolation) << c.name << ": the holder is met before the entries";
    EXPECT_GE(waited, c.atLeast) << c.name;
    EXPECT_LT(waited, c.below) << c.name;
  }
}

// The pauses of one program run stay within one second in all: once it is
// spent, held folders fail at the system's speed.
TEST_F(Win32PlatformTest, FoldersHeldThroughoutShareOneBoundedWait) {
  Win32Platform run;            // a fresh program run
  constexpr int kFolders = 12;  // 200 ms each without the bound
  std::vector<HANDLE> held;
  for (int i = 0; i < kFolders; ++i) {
    const std::string folder = At("held" + std::to_string(i));
    ASSERT_TRUE(run.CreateDirectoryA(folder.c_str()));
    held.push_back(Hold(folder));
    ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
  }
  const DWORD started = ::GetTickCount();
  for (int i = 0; i < kFolders; ++i) {
    EXPECT_FALSE(run.RemoveDirectoryA(At("held" + std::to_string(i)).c_str()));
    EXPECT_EQ(run.GetLastError(), kErrorSharingViolation);
  }
  const DWORD waited = ::GetTickCount() - started;
  for (HANDLE handle : held) ::CloseHandle(handle);
  EXPECT_GE(waited, 900u) << "the second was not used";
  EXPECT_LT(waited, 1800u);
}

}  // namespace
}  // namespace karawaku::test
