// Behaviour of the POSIX layer that has no Wine counterpart to compare with:
// byte sequences CP932 does not define, the process running out of files, a
// folder swapped for a link during a removal; and its path collapsing and
// masks, Wine's rules, case by case.
#include "services/posix/posix_platform.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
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
#include <cstring>
#include <filesystem>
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

// Runs body in a child process and gives back what it returned, so a child
// may change its user or its mounts; "child: ..." when it did not end well.
std::string InChild(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return "child: no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "child: no fork";
  if (child == 0) {
    ::close(report[0]);
    const std::string out = body();
    const bool written = ::write(report[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(report[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "child: ended badly: " + out;
  }
  return out;
}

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
  const std::string out = InChild([&] {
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
    std::string said = "no filter";
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0) {
      PosixPlatform own;
      auto result = [&](bool ok) {
        return ok ? std::string("ok") : std::to_string(own.GetLastError()) + "/" + std::to_string(own.LastErrno());
      };
      const SystemHandle made = own.CreateFileA(Path("new").c_str(), kAccessWrite, kShareRead, kCreateNew);
      said = "new " + result(made != kInvalidHandle);
      said += ", read " + result(own.CreateFileA(Path("old").c_str(), kAccessRead, kShareRead | kShareWrite,
                                                 kOpenExisting) != kInvalidHandle);
      said += ", no access " + result(own.CreateFileA(Path("old").c_str(), kAccessNone, kShareRead | kShareWrite,
                                                      kOpenExisting) != kInvalidHandle);
      said += ", delete " + result(own.DeleteFileA(Path("old").c_str()));
      said += SetCurrentFolder(Root()) ? ", " + WorkFolderRefusal() : ", no chdir";
    }
    return said;
  });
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

// Root becomes the user nobody, for good (in a child process).
bool BecomeNobody() {
  constexpr uid_t kNobody = 65534;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// One call that changes the disk, on a path below the test folder.
struct Change {
  enum Kind { kMake, kRemove, kDelete, kWrite, kWriteNew } kind;
  const char* path;
};

// What each call answered: "ok", or the Win32 error and the errno behind it.
std::vector<std::string> Answers(PosixPlatform& layer, const std::string& root, const std::vector<Change>& changes) {
  std::vector<std::string> answers;
  for (const Change& change : changes) {
    const std::string path = Join(root, change.path);
    bool ok = false;
    switch (change.kind) {
      case Change::kMake: ok = layer.CreateDirectoryA(path.c_str()); break;
      case Change::kRemove: ok = layer.RemoveDirectoryA(path.c_str()); break;
      case Change::kDelete: ok = layer.DeleteFileA(path.c_str()); break;
      case Change::kWrite:
      case Change::kWriteNew: {
        const SystemHandle file = layer.CreateFileA(path.c_str(), kAccessRead | kAccessWrite, kShareRead,
                                                    change.kind == Change::kWrite ? kOpenAlways : kCreateNew);
        ok = file != kInvalidHandle;
        if (ok) layer.CloseHandle(file);
        break;
      }
    }
    answers.push_back(std::string(change.path) + ": " +
                      (ok ? "ok" : std::to_string(layer.GetLastError()) + "/" + std::to_string(layer.LastErrno())));
  }
  return answers;
}

// Every entry below hostRoot, with its kind, links not followed.
std::string TreeOf(const std::string& hostRoot) {
  std::string tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(hostRoot)) {
    tree += entry.path().string() + (entry.is_symlink() ? "@" : entry.is_directory() ? "/" : "") + "\n";
  }
  return tree;
}

// The changes rehearsed, then made, on the same tree: "" where each
// rehearsed answer is the real one and the rehearsal left the tree as it
// was; else what differs.
std::string RehearsedAsMade(const std::string& root, const std::vector<Change>& changes) {
  const std::string before = TreeOf(HostPath(root));
  PosixPlatform rehearsal;
  rehearsal.Rehearse();
  const std::vector<std::string> rehearsed = Answers(rehearsal, root, changes);
  if (TreeOf(HostPath(root)) != before) return "the rehearsal changed the tree";
  PosixPlatform layer;
  const std::vector<std::string> made = Answers(layer, root, changes);
  std::string differences;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (rehearsed[i] != made[i]) differences += "rehearsed " + rehearsed[i] + ", made " + made[i] + "\n";
  }
  return differences;
}

// The file system's immutable or append-only flag (chattr +i, +a) on a
// host path, or off; false where it keeps none or the user may not set it.
bool SetHostFlag(const std::string& hostPath, unsigned int flag, bool on) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned int flags = 0;
  bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | flag : flags & ~flag;
  set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return set;
}

// A rehearsal takes each step of the calls that change the disk and stops
// before the system call that would change it, answering as that call
// answers: each case's calls rehearsed, then made, on the same tree.
// Rehearsed folders and files are there, and removed ones gone, for the
// later calls: a folder made can be made in, one removed no longer holds
// its folder.
TEST_F(PosixPlatformTest, ARehearsalAnswersAsTheCallsOnTheSameTree) {
  ASSERT_TRUE(MakeHostFolders(HostPath(Path("full\\inner"))));
  ASSERT_TRUE(MakeHostFolders(HostPath(Path("empty"))));
  ASSERT_TRUE(WriteBytes(system(), Path("file"), "x"));
  ASSERT_TRUE(MakeHostLink(HostPath(Path("link")), HostPath(Path("empty"))));
  EXPECT_EQ(
      RehearsedAsMade(Root(),
                      {{Change::kMake, "new"},           {Change::kMake, "new\\a"},      {Change::kMake, "new"},
                       {Change::kRemove, "new"},         {Change::kRemove, "new\\a"},    {Change::kRemove, "new"},
                       {Change::kRemove, "new"},         {Change::kMake, "new\\b"},      {Change::kRemove, "full"},
                       {Change::kRemove, "full\\inner"}, {Change::kRemove, "full"},      {Change::kMake, "full\\again"},
                       {Change::kMake, "file"},          {Change::kWriteNew, "file"},    {Change::kMake, "link\\x"},
                       {Change::kRemove, "link"},        {Change::kRemove, "missing"},   {Change::kMake, "missing\\x"},
                       {Change::kDelete, "file"},        {Change::kDelete, "file"},      {Change::kWriteNew, "out"},
                       {Change::kWriteNew, "out"},       {Change::kWrite, "out"},        {Change::kDelete, "out"},
                       {Change::kWrite, "empty\\out"},   {Change::kWrite, "missing\\f"}, {Change::kRemove, "empty"}}),
      "");
  EXPECT_TRUE(RemoveHostTree(HostPath(Path("link"))));
  // The current directory is refused, as Windows refuses it.
  ASSERT_TRUE(MakeHostFolders(HostPath(Path("here"))));
  ASSERT_TRUE(SetCurrentFolder(Path("here")));
  EXPECT_EQ(RehearsedAsMade(Root(), {{Change::kRemove, "here"}}), "");
}

// An immutable folder refuses entries made or taken, and its own removal;
// an append-only one takes new entries and gives none back. As root, where
// the file system keeps the flags.
TEST_F(PosixPlatformTest, ARehearsalAnswersAsTheCallsInImmutableAndAppendOnlyFolders) {
  for (const char* folder : {"fixed\\in", "appended\\in"}) ASSERT_TRUE(MakeHostFolders(HostPath(Path(folder))));
  ASSERT_TRUE(WriteBytes(system(), Path("appended\\f"), "x"));
  if (!SetHostFlag(HostPath(Path("fixed")), FS_IMMUTABLE_FL, true)) {
    GTEST_SKIP() << "no immutable flag here (needs root and a file system that keeps it)";
  }
  const bool appended = SetHostFlag(HostPath(Path("appended")), FS_APPEND_FL, true);
  const std::string out = RehearsedAsMade(Root(), {{Change::kRemove, "fixed\\in"},
                                                   {Change::kMake, "fixed\\new"},
                                                   {Change::kWrite, "fixed\\f"},
                                                   {Change::kRemove, "fixed"},
                                                   {Change::kRemove, "appended\\in"},
                                                   {Change::kDelete, "appended\\f"},
                                                   {Change::kMake, "appended\\new"},
                                                   {Change::kRemove, "appended\\new"},
                                                   {Change::kWriteNew, "appended\\g"}});
  SetHostFlag(HostPath(Path("fixed")), FS_IMMUTABLE_FL, false);
  SetHostFlag(HostPath(Path("appended")), FS_APPEND_FL, false);
  EXPECT_TRUE(appended);
  EXPECT_EQ(out, "");
}

// As a user who may not write the folder, and in a sticky folder another
// user owns: refused (EACCES, EPERM) where the owner would not be. As root,
// which acts as that user in a child process.
TEST_F(PosixPlatformTest, ARehearsalAnswersAsTheCallsOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  for (const char* folder : {"closed\\in", "sticky\\theirs"}) ASSERT_TRUE(MakeHostFolders(HostPath(Path(folder))));
  ASSERT_EQ(::chmod(HostPath(Root()).c_str(), 0755), 0);
  ASSERT_EQ(::chmod(HostPath(Path("closed")).c_str(), 0555), 0);
  ASSERT_EQ(::chmod(HostPath(Path("sticky")).c_str(), 01777), 0);
  ASSERT_EQ(::chmod(HostPath(Path("sticky\\theirs")).c_str(), 0777), 0);
  const std::string out = InChild([&] {
    if (!BecomeNobody()) return std::string("no user change");
    return RehearsedAsMade(Root(), {{Change::kRemove, "closed\\in"},
                                    {Change::kMake, "closed\\new"},
                                    {Change::kWrite, "closed\\f"},
                                    {Change::kRemove, "sticky\\theirs"},
                                    {Change::kMake, "sticky\\mine"},
                                    {Change::kRemove, "sticky\\mine"}});
  });
  EXPECT_EQ(out, "");
}

// A read-only mount refuses every change (EROFS); a folder with a file
// system of the same disk mounted on it is busy (EBUSY); one with another
// file system on it is not the folder (2, the layer's own rule). As root, in
// a mount namespace of a child process's own.
TEST_F(PosixPlatformTest, ARehearsalAnswersAsTheCallsOnMounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
  for (const char* folder : {"tree\\a\\b", "ro", "busy", "other", "tmpfs"}) {
    ASSERT_TRUE(MakeHostFolders(HostPath(Path(folder))));
  }
  ASSERT_EQ(::chmod(HostPath(Root()).c_str(), 0755), 0);
  const std::string out = InChild([&] {
    auto bind = [&](const char* from, const char* to, unsigned long more) {
      const std::string target = HostPath(Path(to));
      return ::mount(HostPath(Path(from)).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
             (more == 0 || ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | more, nullptr) == 0);
    };
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !bind("tree", "ro", MS_RDONLY) || !bind("other", "busy", 0) ||
        ::mount("karawaku", HostPath(Path("tmpfs")).c_str(), "tmpfs", 0, nullptr) != 0) {
      return std::string("no mounts: ") + std::strerror(errno);
    }
    std::string differences = RehearsedAsMade(Root(), {{Change::kRemove, "ro\\a\\b"},
                                                       {Change::kMake, "ro\\x"},
                                                       {Change::kWrite, "ro\\f"},
                                                       {Change::kRemove, "ro\\missing"},
                                                       {Change::kRemove, "busy"},
                                                       {Change::kRemove, "tmpfs"}});
    // The read-only mount comes first, before a folder the user may not write.
    if (!BecomeNobody()) return std::string("no user change");
    return differences + RehearsedAsMade(Root(), {{Change::kRemove, "ro\\a\\b"}, {Change::kMake, "ro\\a\\y"}});
  });
  if (out.starts_with("no mounts")) GTEST_SKIP() << out;
  EXPECT_EQ(out, "");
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
      {u"Z:\\", u"Z:\\"},                      // the root alone stays
      {u"Z:\\.a\\b.c\\", u"Z:\\.a\\b.c\\"},      // dots inside names stay, as does a last "\"
      {u"Z:\\a\\.", u"Z:\\a"},                // a last "." goes
      {u"Z:\\a ", u"Z:\\a"},                  // a last space goes
      {u"Z:\\\\a", u"Z:\\a"},                // doubled right after the drive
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
