// The terminal's platform over the POSIX layer: what it keeps of the calls
// it passes on, and what a dry run answers in place of the disk.
#include "frontends/terminal/tracking_platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace karawaku {
namespace {

class TrackingPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/karawaku-tracking.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr) << std::strerror(errno);
    host_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(host_); }

  // The Z:\ form of a path below the test folder ("" for the folder).
  std::string Path(const std::string& relative = "") const {
    std::string path = "Z:" + host_ + (relative.empty() ? "" : "/" + relative);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  std::string HostPath(const std::string& relative) const { return host_ + "/" + relative; }

  PosixPlatform system_;

 private:
  std::string host_;
};

// A call passed on unchanged still leaves its failure for the error line:
// what it did, its path, the Win32 number and the errno behind it.
TEST_F(TrackingPlatformTest, AFailedCallPassedOnIsTheLastFailure) {
  TrackingPlatform os(system_, false);
  FindData found;
  const std::string pattern = Path("missing\\*");
  EXPECT_EQ(os.FindFirstFileA(pattern.c_str(), &found), kInvalidHandle);
  EXPECT_STREQ(os.LastFailure().verb, "list");
  EXPECT_EQ(os.LastFailure().path, pattern);
  EXPECT_EQ(os.LastFailure().error, 3u);
  EXPECT_EQ(os.LastFailure().cause, ENOENT);
  // An open for writing is said as a write.
  const std::string file = Path("missing\\file");
  EXPECT_EQ(os.CreateFileA(file.c_str(), kAccessWrite, 0, kCreateAlways), kInvalidHandle);
  EXPECT_STREQ(os.LastFailure().verb, "write");
  EXPECT_EQ(os.LastFailure().path, file);
  // A call that succeeds leaves the last failure as it was.
  std::uint32_t size = os.GetCurrentDirectoryA(0, nullptr);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(os.LastFailure().path, file);
}

// After a dry run's own answer, the next call's error is the system's again,
// for every call passed on.
TEST_F(TrackingPlatformTest, AnAnswerOfTheDryRunLastsOneCall) {
  TrackingPlatform os(system_, true);
  ASSERT_TRUE(std::filesystem::create_directories(HostPath("full/inner")));
  EXPECT_FALSE(os.RemoveDirectoryA(Path("full").c_str()));
  EXPECT_EQ(os.GetLastError(), 145u);
  FileIdentity identity;
  EXPECT_FALSE(os.GetFileIdentityA(Path("gone").c_str(), &identity));
  EXPECT_EQ(os.GetLastError(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(HostPath("full/inner"))) << "a dry run removes nothing";
}

}  // namespace
}  // namespace karawaku
