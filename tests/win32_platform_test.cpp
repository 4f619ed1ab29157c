// Behaviour of the Win32 layer that the POSIX layer has no counterpart for:
// a folder that another program holds open for a moment, and how often and
// how long the removal waits for such folders.
#include "services/win32/win32_platform.h"

#include <gtest/gtest.h>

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

// The holder lets go during the first pause: the next call removes the
// folder.
TEST_F(Win32PlatformTest, AFolderHeldForAMomentIsRemovedWhenReleased) {
  const std::string folder = Path("held");
  ASSERT_NE(::CreateDirectoryA(folder.c_str(), nullptr), FALSE);
  HANDLE held = Hold(folder);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::vector<int> pauses;
  Win32Platform run([&](int ms) {
    pauses.push_back(ms);
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
  });
  const bool removed = run.RemoveDirectoryA(folder.c_str());
  EXPECT_TRUE(removed) << "error " << run.GetLastError();
  EXPECT_EQ(pauses, std::vector<int>{50}) << "refused once while held";
  if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
  EXPECT_TRUE(ListFolders(system(), Root()).empty());
}

// A folder held throughout fails with the system's error: an empty one after
// four pauses of 50 ms, one that holds a file at once, as its entries stay.
TEST_F(Win32PlatformTest, AFolderHeldThroughoutFailsAfterFourPausesOrAtOnceWhenItHoldsEntries) {
  struct Case {
    const char* name;
    bool holdsFile;
    std::vector<int> pauses;
  } cases[] = {{"empty", false, {50, 50, 50, 50}}, {"holding", true, {}}};
  for (const Case& c : cases) {
    const std::string folder = Path(c.name);
    ASSERT_NE(::CreateDirectoryA(folder.c_str(), nullptr), FALSE);
    if (c.holdsFile) {
      ASSERT_TRUE(WriteBytes(system(), Join(folder, "file"), "x"));
    }
    const HANDLE held = Hold(folder);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<int> pauses;
    Win32Platform run([&](int ms) { pauses.push_back(ms); });
    const bool removed = run.RemoveDirectoryA(folder.c_str());
    const std::uint32_t error = run.GetLastError();
    ::CloseHandle(held);
    EXPECT_FALSE(removed) << c.name;
    EXPECT_EQ(error, kErrorSharingViolation) << c.name << ": the holder is met before the entries";
    EXPECT_EQ(pauses, c.pauses) << c.name;
  }
}

// The layer's own pause sleeps: the four pauses take at least 200 ms of the
// clock (GetTickCount counts in steps of up to 16 ms).
TEST_F(Win32PlatformTest, TheRetryOfAHeldFolderSleepsBetweenTries) {
  const std::string folder = Path("held");
  ASSERT_NE(::CreateDirectoryA(folder.c_str(), nullptr), FALSE);
  const HANDLE held = Hold(folder);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Win32Platform run;
  const DWORD started = ::GetTickCount();
  EXPECT_FALSE(run.RemoveDirectoryA(folder.c_str()));
  const DWORD waited = ::GetTickCount() - started;
  ::CloseHandle(held);
  EXPECT_GE(waited, 200u - 16u);
}

// The pauses of one program run stay within one second in all: once it is
// spent, held folders fail at the system's speed.
TEST_F(Win32PlatformTest, FoldersHeldThroughoutShareOneBoundedWait) {
  std::vector<int> pauses;
  Win32Platform run([&](int ms) { pauses.push_back(ms); });  // a fresh program run
  constexpr int kFolders = 12;                               // 200 ms each without the bound
  std::vector<HANDLE> held;
  for (int i = 0; i < kFolders; ++i) {
    const std::string folder = Path("held" + std::to_string(i));
    ASSERT_TRUE(run.CreateDirectoryA(folder.c_str()));
    held.push_back(Hold(folder));
    ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
  }
  std::vector<std::size_t> pausesBefore;  // pauses taken before each folder's removal
  for (int i = 0; i < kFolders; ++i) {
    pausesBefore.push_back(pauses.size());
    EXPECT_FALSE(run.RemoveDirectoryA(Path("held" + std::to_string(i)).c_str()));
    EXPECT_EQ(run.GetLastError(), kErrorSharingViolation);
  }
  for (HANDLE handle : held) ::CloseHandle(handle);
  // Five folders take the second, four pauses each; the rest fail at once.
  EXPECT_EQ(pauses, std::vector<int>(20, 50));
  EXPECT_EQ(pausesBefore, (std::vector<std::size_t>{0, 4, 8, 12, 16, 20, 20, 20, 20, 20, 20, 20}));
}

// The opens of the POSIX layer as Wine shows them to a Win32 program: locks
// on the sharing bytes, here of a handle that reads and shares everything,
// so that the share mode alone would allow every open and the delete. The layer honours
// them beside the share mode, and takes its own bytes until it closes.
TEST_F(Win32PlatformTest, TheSharingBytesOfOtherOpensAreHonoured) {
  const std::string name = Path("list");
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
  auto openError = [&](std::uint32_t access, std::uint32_t share) {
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
    bool deleteRefused;
  } cases[] = {
      {"a writer", kHasWrite, true, 32, 0, true},
      {"a reader", kHasRead, false, 0, 0, true},
      {"a delete", kDeleting, false, 32, 32, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(lock(c.byte, c.exclusive)) << c.holder;
    EXPECT_EQ(openError(kAccessWrite, kShareRead), c.writer) << "a writer beside " << c.holder;
    EXPECT_EQ(openError(kAccessRead, kShareRead | kShareWrite), c.reader) << "a reader beside " << c.holder;
    if (c.deleteRefused) {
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

// The folders on the way to a folder made, removed or listed stay open
// without delete sharing: no Windows program renames one meanwhile, so no
// folder put in its place is entered. Removing a folder lets it go.
TEST_F(Win32PlatformTest, TheWayHeldCannotBeRenamedUntilItsFolderIsRemoved) {
  Win32Platform run;
  ASSERT_TRUE(run.CreateDirectoryA(Path("s").c_str()));
  ASSERT_TRUE(run.CreateDirectoryA(Path("s\\t").c_str()));
  FindData found;
  const SystemHandle search = run.FindFirstKindA(Path("s\\t\\*").c_str(), &found);
  ASSERT_NE(search, kInvalidHandle);
  run.FindClose(search);
  for (const char* folder : {"a", "a\\b", "a\\b\\c"}) ASSERT_TRUE(run.CreateDirectoryA(Path(folder).c_str()));
  for (const char* held : {"a", "a\\b", "s", "s\\t"}) {
    EXPECT_FALSE(::MoveFileA(Path(held).c_str(), Path("moved").c_str())) << held;
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_SHARING_VIOLATION}) << held;
  }
  for (const char* folder : {"a\\b\\c", "a\\b", "a", "s\\t", "s"}) {
    EXPECT_TRUE(run.RemoveDirectoryA(Path(folder).c_str())) << folder << ": error " << run.GetLastError();
  }
  EXPECT_TRUE(ListFolders(system(), Root()).empty());
}

// Wine answers success for a folder removed on a read-only mount, and the
// folder stays: the look after it (the folder asked for in another case than
// it has) says access denied, as Windows and the POSIX layer answer. Needs
// root and a system that lets it mount a tmpfs.
TEST_F(Win32PlatformTest, AFolderOnAReadOnlyMountIsNotTakenForRemoved) {
  const std::string mount = HostPath(Path("ro"));
  ASSERT_TRUE(MakeHostFolders(mount));
  if (!RunHostTool({"mount", "-t", "tmpfs", "tmpfs", mount})) GTEST_SKIP() << "mounting a tmpfs needs root";
  const bool ready = MakeHostFolders(mount + "/a/b") && RunHostTool({"mount", "-o", "remount,ro", mount});
  bool removed = false;
  std::uint32_t error = 0;
  {
    Win32Platform run;  // lets go of the folders it holds before the unmount
    removed = ready && run.RemoveDirectoryA(Path("ro\\a\\B").c_str());
    error = run.GetLastError();
  }
  const bool stays = ::GetFileAttributesA(Path("ro\\a\\b").c_str()) != INVALID_FILE_ATTRIBUTES;
  EXPECT_TRUE(RunHostTool({"umount", mount}));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(stays);
  EXPECT_FALSE(removed);
  EXPECT_EQ(error, 5u);
}

// A folder held that another program removed and made anew (a Unix process
// under Wine is not bound by the share modes) is taken anew: the folder is
// made and removed in the one now there.
TEST_F(Win32PlatformTest, AFolderHeldThatWasRemovedSinceIsTakenAnew) {
  const auto makeAnew = [](const std::string& path) {
    Win32Platform other;  // lets go of what it made when it ends
    return MakeFolders(other, path);
  };
  Win32Platform run;
  ASSERT_TRUE(run.CreateDirectoryA(Path("a").c_str()));
  ASSERT_TRUE(run.CreateDirectoryA(Path("a\\b").c_str()));
  ASSERT_TRUE(RemoveHostTree(HostPath(Path("a"))));
  ASSERT_TRUE(makeAnew(Path("a")));
  EXPECT_TRUE(run.CreateDirectoryA(Path("a\\c").c_str())) << "error " << run.GetLastError();
  EXPECT_EQ(ListFolders(system(), Root()), (std::vector<std::string>{"a", "a\\c"}));
  ASSERT_TRUE(makeAnew(Path("a\\c\\d")));
  ASSERT_TRUE(run.CreateDirectoryA(Path("a\\c\\d\\e").c_str()));
  ASSERT_TRUE(RemoveHostTree(HostPath(Path("a"))));
  ASSERT_TRUE(makeAnew(Path("a\\c\\d\\e")));
  EXPECT_TRUE(run.RemoveDirectoryA(Path("a\\c\\d\\e").c_str())) << "error " << run.GetLastError();
  EXPECT_EQ(ListFolders(system(), Root()), (std::vector<std::string>{"a", "a\\c", "a\\c\\d"}));
}

}  // namespace
}  // namespace karawaku::test
