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
#include <vector>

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

// A dry run counts and tells the folders as the real run would, keeps each
// removal refused with the system's reason, keeps the bytes of the files it
// writes for a read after them, and leaves the disk as it was.
TEST_F(TrackingPlatformTest, ADryRunAnswersAsTheRunAndChangesNothing) {
  TrackingPlatform os(system_, true);
  ASSERT_TRUE(std::filesystem::create_directories(HostPath("full/inner")));
  std::vector<std::string> told;
  os.OnFolderChanged([&told](const char* path, bool made) { told.push_back((made ? "+" : "-") + std::string(path)); });
  EXPECT_TRUE(os.CreateDirectoryA(Path("new").c_str()));
  EXPECT_TRUE(os.CreateDirectoryA(Path("new\\a").c_str()));
  EXPECT_FALSE(os.CreateDirectoryA(Path("new").c_str()));
  EXPECT_EQ(os.GetLastError(), 183u);
  EXPECT_FALSE(os.RemoveDirectoryA(Path("full").c_str()));
  EXPECT_TRUE(os.RemoveDirectoryA(Path("full\\inner").c_str()));
  EXPECT_TRUE(os.RemoveDirectoryA(Path("full").c_str()));
  EXPECT_EQ(os.FoldersMade(), 2u);
  EXPECT_EQ(os.FoldersRemoved(), 2u);
  EXPECT_EQ(told, (std::vector<std::string>{"+" + Path("new"), "+" + Path("new\\a"), "-" + Path("full\\inner"),
                                            "-" + Path("full")}));
  ASSERT_EQ(os.FailedRemovals().size(), 1u);
  EXPECT_EQ(os.FailedRemovals()[0].path, Path("full"));
  EXPECT_EQ(os.FailedRemovals()[0].error, 145u);
  EXPECT_EQ(os.FailedRemovals()[0].cause, ENOTEMPTY);

  // A file where the system would refuse it is refused, with its reason.
  EXPECT_EQ(os.CreateFileA(Path("gone\\file").c_str(), kAccessWrite, kShareRead, kCreateNew), kInvalidHandle);
  EXPECT_EQ(os.GetLastError(), 3u);
  EXPECT_STREQ(os.LastFailure().verb, "write");
  const std::string file = Path("file");
  const SystemHandle written = os.CreateFileA(file.c_str(), kAccessWrite, kShareRead, kCreateNew);
  ASSERT_NE(written, kInvalidHandle);
  std::uint32_t moved = 0;
  EXPECT_TRUE(os.WriteFile(written, "count", 5, &moved));
  EXPECT_TRUE(os.CloseHandle(written));
  const SystemHandle read = os.CreateFileA(file.c_str(), kAccessRead, kShareRead, kOpenExisting);
  ASSERT_NE(read, kInvalidHandle);
  char bytes[8] = {};
  EXPECT_TRUE(os.ReadFile(read, bytes, sizeof bytes, &moved));
  EXPECT_EQ(std::string(bytes, moved), "count");
  EXPECT_TRUE(os.CloseHandle(read));

  EXPECT_FALSE(std::filesystem::exists(HostPath("new")));
  EXPECT_FALSE(std::filesystem::exists(HostPath("file")));
  EXPECT_TRUE(std::filesystem::is_directory(HostPath("full/inner")));
}

}  // namespace
}  // namespace karawaku
