// Behaviour of the POSIX layer that has no Wine counterpart to compare with:
// byte sequences CP932 does not define, the process running out of files, a
// folder swapped for a link during a removal; and its path collapsing and
// masks, Wine's rules, case by case.
#include "services/posix/posix_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "services/posix/internal.h"
#include "services/posix/work_folder.h"
#include "tests/support/test_folder.h"

namespace karawaku::test {
namespace {

using PosixPlatformTest = TestFolder;

// Wine maps such bytes to some character and goes on; this layer refuses
// the name, so nothing appears on disk under a name nobody asked for.
TEST_F(PosixPlatformTest, UndefinedCp932BytesAreAnInvalidName) {
  for (const char* name : {"\x85\x40", "\xA0", "\xFD", "a\x81"}) {
    EXPECT_FALSE(system().CreateDirectoryA(Path(name).c_str())) << name;
    EXPECT_EQ(system().GetLastError(), 123u) << name;
    EXPECT_EQ(system().CreateFileA(Path(name).c_str(), kAccessWrite, 0, kCreateAlways), kInvalidHandle) << name;
    EXPECT_EQ(system().GetLastError(), 123u) << name;
  }
  EXPECT_EQ(ListFolders(system(), Root()), std::vector<std::string>{});
  EXPECT_EQ(ListFiles(system(), Root()), std::vector<std::string>{});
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
    file = system().CreateFileA(Path("f").c_str(), kAccessRead | kAccessWrite, kShareRead | kShareWrite, kOpenAlways);
    if (file == kInvalidHandle) break;
    open.push_back(file);
  }
  const std::uint32_t error = system().GetLastError();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  for (SystemHandle handle : open) EXPECT_TRUE(system().CloseHandle(handle));
  EXPECT_EQ(file, kInvalidHandle) << "32 descriptors never ran out";
  EXPECT_EQ(error, 4u);
}

// The folders on the way are held from one call to the next; one removed
// and made again since is the folder the next call reaches: the creation,
// the listing and the removal each act in the new w\a, not the one held.
TEST_F(PosixPlatformTest, AFolderMadeAgainOnTheWayIsReachedAgain) {
  const std::string host = HostPath(Root());
  auto list = [&](const std::string& folder) {
    FindData found;
    const SystemHandle search = system().FindFirstKindA(Path(folder + "\\*").c_str(), &found);
    return search != kInvalidHandle && system().FindClose(search);
  };
  auto madeAgain = [&](const std::string& below) {
    return RemoveHostTree(host + "/w/a") && MakeHostFolders(host + "/w/a" + below);
  };

  ASSERT_TRUE(MakeHostFolders(host + "/w/a"));
  EXPECT_TRUE(system().CreateDirectoryA(Path("w\\a\\x").c_str()));
  ASSERT_TRUE(madeAgain(""));
  EXPECT_TRUE(system().CreateDirectoryA(Path("w\\a\\y").c_str())) << "creation: error " << system().GetLastError();
  EXPECT_EQ(HostFolders(host + "/w/a"), std::vector<std::string>{"y"}) << "creation";

  ASSERT_TRUE(madeAgain("/x"));
  EXPECT_TRUE(list("w\\a\\x"));
  ASSERT_TRUE(madeAgain("/y"));
  EXPECT_TRUE(list("w\\a\\y")) << "listing: error " << system().GetLastError();

  ASSERT_TRUE(madeAgain("/x"));
  EXPECT_TRUE(system().RemoveDirectoryA(Path("w\\a\\x").c_str()));
  ASSERT_TRUE(madeAgain("/y"));
  EXPECT_TRUE(system().RemoveDirectoryA(Path("w\\a\\y").c_str())) << "removal: error " << system().GetLastError();
  EXPECT_EQ(HostFolders(host + "/w/a"), std::vector<std::string>{}) << "removal";
}

// While the folders of a run are removed, another thread swaps the folder
// that holds them for a link to an outside folder with the same names in it,
// as fast as it can. Each removal takes the recorded folder or nothing; the
// outside folders all stay. KARAWAKU_SWAP_ROUNDS sets the rounds (200).
TEST_F(PosixPlatformTest, AFolderSwappedForALinkDuringTheRemovalLeadsNowhereElse) {
  const char* roundsSet = std::getenv("KARAWAKU_SWAP_ROUNDS");
  const int rounds = roundsSet != nullptr ? std::atoi(roundsSet) : 200;
  constexpr int kFolders = 10;
  const std::string host = HostPath(Root());
  const std::string real = host + "/dst/a", link = host + "/dst/link";
  std::vector<std::string> planted;
  for (int i = 0; i < kFolders; ++i) planted.push_back("x" + std::to_string(i));
  ASSERT_TRUE(MakeHostFolders(host + "/p") && MakeHostFolders(host + "/q"));
  if (::renameat2(AT_FDCWD, (host + "/p").c_str(), AT_FDCWD, (host + "/q").c_str(), RENAME_EXCHANGE) != 0) {
    GTEST_SKIP() << "this file system swaps no names (RENAME_EXCHANGE)";
  }
  ASSERT_TRUE(RemoveHostTree(host + "/p") && RemoveHostTree(host + "/q"));
  int removed = 0;
  for (int round = 0; round < rounds; ++round) {
    ASSERT_EQ(::mkdir((host + "/dst").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(real.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((host + "/outside").c_str(), 0777), 0);
    for (const std::string& name : planted) {
      ASSERT_EQ(::mkdir((real + "/" + name).c_str(), 0777), 0);
      ASSERT_EQ(::mkdir((host + "/outside/" + name).c_str(), 0777), 0);
    }
    ASSERT_EQ(::symlink("../outside", link.c_str()), 0);
    std::atomic<bool> done = false;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
      while (!done) swaps += ::renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
    });
    while (swaps == 0) std::this_thread::yield();
    for (int i = kFolders - 1; i >= 0; --i) removed += system().RemoveDirectoryA(Path("dst\\a\\" + planted[i]).c_str());
    done = true;
    swapper.join();
    ASSERT_EQ(HostFolders(host + "/outside"), planted) << "round " << round << ": a folder outside was removed";
    ASSERT_TRUE(RemoveHostTree(host + "/dst"));
    ASSERT_TRUE(RemoveHostTree(host + "/outside"));
  }
  EXPECT_GT(removed, 0) << "no removal got through in " << rounds << " rounds";
  std::cout << "[ swap ] " << rounds << " rounds, " << removed << " of " << rounds * kFolders << " folders removed\n";
}

// The sharing rules hold between processes, and a process that ends, even
// by SIGKILL, leaves no lock behind: another process holds a work file open
// "O" (write, sharing read) until it is killed.
TEST_F(PosixPlatformTest, SharingHoldsBetweenProcessesAndEndsWithTheHolder) {
  const std::string name = Path("list");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    PosixPlatform own;
    const bool held = own.CreateFileA(name.c_str(), kAccessWrite, kShareRead, kCreateNew) != kInvalidHandle;
    const char answer = held ? '1' : '0';
    if (::write(ready[1], &answer, 1) == 1 && held) ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 0;
  const bool held = ::read(ready[0], &answer, 1) == 1 && answer == '1';
  ::close(ready[0]);
  auto deleteError = [&] { return system().DeleteFileA(name.c_str()) ? 0u : system().GetLastError(); };
  auto openError = [&](std::uint32_t access, std::uint32_t share) {
    const SystemHandle file = system().CreateFileA(name.c_str(), access, share, kOpenExisting);
    if (file == kInvalidHandle) return system().GetLastError();
    system().CloseHandle(file);
    return 0u;
  };
  if (held) {
    EXPECT_EQ(deleteError(), 32u) << "delete while another process writes";
    EXPECT_EQ(openError(kAccessRead | kAccessWrite, kShareRead), 32u) << "a second writer";
    EXPECT_EQ(openError(kAccessRead, kShareRead | kShareWrite), 0u) << "a reader that shares writing";
  }
  ::kill(holder, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(held) << "the other process could not open the file";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(openError(kAccessRead | kAccessWrite, kShareRead), 0u) << "a writer after the kill";
  EXPECT_EQ(deleteError(), 0u) << "delete after the kill";
}

// Lock calls refused as a file system without locks refuses them (ENOLCK,
// injected with a seccomp filter in a child process): no open with access
// and no delete goes on without the sharing rules, a file the refused open
// made is gone, and a run of karawaku is refused before it starts, in words.
TEST_F(PosixPlatformTest, WithoutFileLocksOpensAndDeletesAreRefused) {
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  GTEST_SKIP() << "no seccomp filter for this architecture";
#endif
  ASSERT_TRUE(WriteBytes(system(), Path("old"), "old"));
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lock commands of fcntl fail with ENOLCK; every other call runs.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_GETLK, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    std::string out = "no filter";
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0) {
      PosixPlatform own;
      auto result = [&](bool ok) {
        return ok ? std::string("ok") : std::to_string(own.GetLastError()) + "/" + std::to_string(own.LastErrno());
      };
      const SystemHandle made = own.CreateFileA(Path("new").c_str(), kAccessWrite, kShareRead, kCreateNew);
      out = "new " + result(made != kInvalidHandle);
      out += ", read " + result(own.CreateFileA(Path("old").c_str(), kAccessRead, kShareRead | kShareWrite,
                                                kOpenExisting) != kInvalidHandle);
      out += ", no access " + result(own.CreateFileA(Path("old").c_str(), kAccessNone, kShareRead | kShareWrite,
                                                     kOpenExisting) != kInvalidHandle);
      out += ", delete " + result(own.DeleteFileA(Path("old").c_str()));
      out += SetCurrentFolder(Root()) ? ", " + WorkFolderRefusal() : ", no chdir";
    }
    const bool written = ::write(report[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(report[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  if (out == "no filter") GTEST_SKIP() << "seccomp filters are not allowed here";
  const std::string enolck = "31/" + std::to_string(ENOLCK);
  const std::string refused = "new " + enolck + ", read " + enolck + ", no access ok, delete " + enolck + ", '";
  EXPECT_EQ(out.substr(0, refused.size()), refused);
  EXPECT_NE(out.find("' is on a file system ("), std::string::npos) << out;
  EXPECT_NE(out.find("that keeps no file locks (No locks available): runs there could not see each other"),
            std::string::npos)
      << out;
  EXPECT_FALSE(ReadBytes(system(), Path("new")).has_value()) << "the file the refused open made";
  EXPECT_EQ(ReadBytes(system(), Path("old")), std::string("old")) << "the file the refused delete kept";
}

// The errno behind each error is kept beside the Win32 number, for the
// words, and is never one left from an earlier call: a number the layer
// chooses by its own rule comes with 0.
TEST_F(PosixPlatformTest, TheErrnoBehindTheLastErrorIsKeptBesideIt) {
  PosixPlatform posix;
  ASSERT_TRUE(posix.CreateDirectoryA(Path("full").c_str()));
  ASSERT_TRUE(posix.CreateDirectoryA(Path("full\\inner").c_str()));
  const SystemHandle made = posix.CreateFileA(Path("file").c_str(), kAccessWrite, 0, kCreateNew);
  ASSERT_NE(made, kInvalidHandle);
  ASSERT_TRUE(posix.CloseHandle(made));
  // Within the limit in characters of the terminal's layer, over PATH_MAX
  // in UTF-8 bytes: the system's ENAMETOOLONG.
  PosixPlatform wide(4095);
  std::string name;
  for (int c = 0; c < 80; ++c) name += "あ";  // 240 bytes in UTF-8
  std::string longPath = Path("full");
  for (int i = 0; i < 18; ++i) longPath += "\\" + name;
  struct Case {
    const char* what;
    std::function<bool()> fails;
    std::uint32_t error;
    int cause;
  };
  const Case cases[] = {
      {"a folder made under a file", [&] { return !posix.CreateDirectoryA(Path("file\\x").c_str()); }, 3, ENOTDIR},
      {"a folder that exists", [&] { return !posix.CreateDirectoryA(Path("full").c_str()); }, 183, EEXIST},
      {"a folder that holds one", [&] { return !posix.RemoveDirectoryA(Path("full").c_str()); }, 145, ENOTEMPTY},
      {"a missing file opened",
       [&] { return posix.CreateFileA(Path("gone").c_str(), kAccessRead, 0, kOpenExisting) == kInvalidHandle; }, 2,
       ENOENT},
      {"a listing under a file",
       [&] {
         FindData found;
         return posix.FindFirstFileA(Path("file\\x\\*").c_str(), &found) == kInvalidHandle;
       },
       3, ENOTDIR},
      {"a file opened by a path longer than the system takes",
       [&] { return wide.CreateFileA(longPath.c_str(), kAccessRead, 0, kOpenExisting) == kInvalidHandle; }, 206,
       ENAMETOOLONG},
      {"a name with a wildcard", [&] { return !posix.CreateDirectoryA(Path("a*").c_str()); }, 123, 0},
      {"a file removed as a folder", [&] { return !posix.RemoveDirectoryA(Path("file").c_str()); }, 267, 0},
      {"a folder deleted as a file", [&] { return !posix.DeleteFileA(Path("full").c_str()); }, 5, 0},
  };
  for (const Case& c : cases) {
    // An errno call of another kind just before: what it left must not show.
    if (c.cause == ENOTDIR) {
      posix.RemoveDirectoryA(Path("full").c_str());
    } else {
      posix.CreateDirectoryA(Path("file\\x").c_str());
    }
    EXPECT_NE(posix.LastErrno(), c.cause) << c.what << ": the call before";
    EXPECT_TRUE(c.fails()) << c.what;
    PosixPlatform& layer = c.cause == ENAMETOOLONG ? wide : posix;
    EXPECT_EQ(layer.GetLastError(), c.error) << c.what;
    EXPECT_EQ(layer.LastErrno(), c.cause) << c.what;
  }
  // A success that sets the last error (an existing file opened) has no errno.
  posix.CreateDirectoryA(Path("file\\x").c_str());
  const SystemHandle opened = posix.CreateFileA(Path("file").c_str(), kAccessRead, kShareRead, kOpenAlways);
  ASSERT_NE(opened, kInvalidHandle);
  EXPECT_EQ(posix.GetLastError(), 183u);
  EXPECT_EQ(posix.LastErrno(), 0);
  EXPECT_TRUE(posix.CloseHandle(opened));
}

// A link to a regular file is never opened, however the open asks (Win32
// would follow it; a work file must not lead elsewhere): refused as access
// denied, and the file it leads to stays as it was.
TEST_F(PosixPlatformTest, ALinkToAFileIsNeverOpened) {
  ASSERT_TRUE(WriteBytes(system(), Path("target"), "keep"));
  ASSERT_TRUE(MakeHostLink(HostPath(Path("link")), HostPath(Path("target"))));
  for (const std::uint32_t creation : {kOpenExisting, kOpenAlways, kCreateAlways}) {
    EXPECT_EQ(system().CreateFileA(Path("link").c_str(), kAccessRead | kAccessWrite, 0, creation), kInvalidHandle)
        << "creation " << creation;
    EXPECT_EQ(system().GetLastError(), 5u) << "creation " << creation;
  }
  EXPECT_EQ(ReadBytes(system(), Path("target")), "keep");
  EXPECT_TRUE(RemoveHostTree(HostPath(Path("link"))));
}

// Wine's collapse_path: what each kind of component becomes.
TEST(PosixPathRules, CollapsePath) {
  const struct {
    std::u16string path, collapsed;
    // clang-format off
  } cases[] = {
      {u"Z:\\a\\b", u"Z:\\a\\b"},
      {u"Z:/a/b", u"Z:\\a\\b"},                // "/" is a separator
      {u"Z:\\a\\\\b", u"Z:\\a\\b"},          // doubled separators collapse
      {u"Z:\\a\\.\\b", u"Z:\\a\\b"},           // "." goes
      {u"Z:\\a\\..\\b", u"Z:\\b"},             // ".." climbs one
      {u"Z:\\..\\..\\b", u"Z:\\b"},            // but never above the root
      {u"Z:\\a.\\b", u"Z:\\a\\b"},             // one trailing dot of an inner part goes
      {u"Z:\\a\\b. . ", u"Z:\\a\\b"},          // all trailing dots and spaces of the last
      {u"Z:\\a\\\x30BD\\b", u"Z:\\a\\\x30BD\\b"},  // ソ: a character, no byte 5C in UTF-16
  };
  // clang-format on
  for (const auto& c : cases) {
    std::u16string path = c.path;
    posix::CollapsePath(path, 3);
    EXPECT_EQ(path, c.collapsed) << posix::Utf16ToUtf8(c.path);
  }
}

// An inner name of dots only that collapsing leaves as ".." ("...") is
// refused, never climbed; as the last part its dots go, as Win32 drops them.
TEST(PosixPathRules, DotsLeftAfterCollapsingAreAnInvalidName) {
  std::u16string inner = u"Z:\\a\\...\\x";
  posix::CollapsePath(inner, 3);
  EXPECT_EQ(posix::ToDiskPath(inner).error, kErrorInvalidName);
  std::u16string last = u"Z:\\a\\...";
  posix::CollapsePath(last, 3);
  EXPECT_EQ(posix::ToDiskPath(last).unixPath, "/a/");
}

// Wine's match_filename.
TEST(PosixPathRules, MatchMask) {
  const struct {
    std::u16string name, mask;
    bool matches;
    // clang-format off
  } cases[] = {
      {u"abc", u"*", true},
      {u"abc", u"a*", true},
      {u"abc", u"*c", true},
      {u"abc", u"?b?", true},
      {u"abc", u"??", false},
      {u"abc", u"ab", false},
      {u"ab", u"a?b", false},
      {u"ABC", u"abc", true},        // ASCII letters without case
      {u"abc", u"*.*", true},        // a trailing "." and "*" match nothing
      {u"a.b", u"*.*", true},
      {u"abc", u"abc.", true},
      {u"aXbXc", u"*X*c", true},     // a star tries again further on
      {u"aXbXd", u"*X*c", false},
      {u"\x30BD\x30D5\x30C8", u"\x30BD*", true},  // ソフト
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(posix::MatchMask(c.name, c.mask), c.matches)
        << posix::Utf16ToUtf8(c.name) << " ~ " << posix::Utf16ToUtf8(c.mask);
  }
}

}  // namespace
}  // namespace karawaku::test
