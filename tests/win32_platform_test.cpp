// Behaviour of the Win32 layer that the POSIX layer has no counterpart for:
// a folder that another program holds open for a moment, and how long the
// removal waits for such folders.
#include "services/win32/win32_platform.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "services/sharing_bytes.h"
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

// The opens of the POSIX layer as Wine shows them to a Win32 program: locks
// on the sharing bytes, here of a handle that reads and shares everything,
// so that the share mode alone would allow every open and the delete. The layer honours
// them beside the share mode, and takes its own bytes until it closes.
TEST_F(Win32PlatformTest, TheSharingBytesOfOtherOpensAreHonoured) {
  const std::string name = At("list");
  ASSERT_TRUE(WriteBytes(system(), name, "line"));
  const HANDLE other = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  auto at = [](std::uint64_t byte) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(kShareBytes + byte);
    place.OffsetHigh = static_cast<DWORD>((kShareBytes + byte) >> 32);
    return place;
  };
  auto lock = [&](std::uint64_t byte, bool exclusive) {
    OVERLAPPED place = at(byte);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return ::LockFileEx(other, flags, 0, 1, 0, &place) != FALSE;
  };
  auto unlock = [&](std::uint64_t byte) {
    OVERLAPPED place = at(byte);
    return ::UnlockFileEx(other, 0, 1, 0, &place) != FALSE;
  };
  auto open_error = [&](std::uint32_t access, std::uint32_t share) {
    const SystemHandle file = system().CreateFileA(name.c_str(), access, share, kOpenExisting);
    if (file == kInvalidHandle) return system().GetLastError();
    EXPECT_TRUE(system().CloseHandle(file));
    return 0u;
  };
  struct Case {
    const char* holder;
    std::uint64_t byte;
    bool exclusive;
    std::uint32_t writer, reader;  // the errors of an open as "O" asks it (write, sharing read) and as "I"
    bool delete_refused;
  } cases[] = {
      {"a writer", kHasWrite, true, 32, 0, true},
      {"a reader", kHasRead, false, 0, 0, true},
      {"a delete", kDeleting, false, 32, 32, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(lock(c.byte, c.exclusive)) << c.holder;
    EXPECT_EQ(open_error(kAccessWrite, kShareRead), c.writer) << "a writer beside " << c.holder;
    EXPECT_EQ(open_error(kAccessRead, kShareRead | kShareWrite), c.reader) << "a reader beside " << c.holder;
    if (c.delete_refused) {
      EXPECT_FALSE(system().DeleteFileA(name.c_str())) << "delete beside " << c.holder;
      EXPECT_EQ(system().GetLastError(), 32u) << "delete beside " << c.holder;
    }
    EXPECT_TRUE(unlock(c.byte)) << c.holder;
  }
  const SystemHandle writer = system().CreateFileA(name.c_str(), kAccessWrite, kShareRead, kOpenExisting);
  ASSERT_NE(writer, kInvalidHandle);
  EXPECT_FALSE(lock(kHasWrite, false)) << "the writer's own byte";
  EXPECT_FALSE(lock(kDeniesWrite, false)) << "the byte of its denial";
  EXPECT_TRUE(system().CloseHandle(writer));
  EXPECT_TRUE(lock(kHasWrite, true) && unlock(kHasWrite)) << "given back at the close";
  ::CloseHandle(other);
  EXPECT_TRUE(system().DeleteFileA(name.c_str()));
}

}  // namespace
}  // namespace karawaku::test
