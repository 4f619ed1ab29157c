// Behaviour of the POSIX layer that has no Wine counterpart to compare with:
// byte sequences CP932 does not define, and the process running out of files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "services/posix/posix_platform.h"
#include "tests/support/test_folder.h"

namespace karawaku::test {
namespace {

using PosixPlatformTest = TestFolder;

// Wine maps such bytes to some character and goes on; this layer refuses
// the name, so nothing appears on disk under a name nobody asked for.
TEST_F(PosixPlatformTest, UndefinedCp932BytesAreAnInvalidName) {
  for (const char* name : {"\x85\x40", "\xA0", "\xFD", "a\x81"}) {
    EXPECT_FALSE(system().CreateDirectoryA(At(name).c_str())) << name;
    EXPECT_EQ(system().GetLastError(), 123u) << name;
    EXPECT_EQ(system().CreateFileA(At(name).c_str(), kAccessWrite, 0, kCreateAlways), kInvalidHandle) << name;
    EXPECT_EQ(system().GetLastError(), 123u) << name;
  }
  EXPECT_EQ(ListFolders(system(), root()), std::vector<std::string>{});
  EXPECT_EQ(ListFiles(system(), root()), std::vector<std::string>{});
}

TEST_F(PosixPlatformTest, RunningOutOfDescriptorsIsTooManyOpenFiles) {
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<SystemHandle> open;
  rlimit low = saved;
  low.rlim_cur = 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  SystemHandle file = kInvalidHandle;
  for (int i = 0; i < 64; ++i) {
    file = system().CreateFileA(At("f").c_str(), kAccessWrite, 0, kOpenAlways);
    if (file == kInvalidHandle) break;
    open.push_back(file);
  }
  const std::uint32_t error = system().GetLastError();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  for (SystemHandle handle : open) EXPECT_TRUE(system().CloseHandle(handle));
  EXPECT_EQ(file, kInvalidHandle) << "32 descriptors never ran out";
  EXPECT_EQ(error, 4u);
}

}  // namespace
}  // namespace karawaku::test
