// What stands where the replication makes or lists a folder (a file, a link,
// a link swapped in while the run goes, a mount), the nesting guard by what
// the names reach, the modes kept natively, and the cases where the two
// system layers must answer alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "tests/support/job_fixture.h"

#ifdef _WIN32
#include <map>

#include "services/win32/win32_calls.h"
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace karawaku {
namespace {

const std::string kFailed55At145 = "  145 行でエラー 55 発生";
const std::string kFailed55At64 = "  64 行でエラー 55 発生";
const Text kNested = "複写先が同じ階層の中です";

class LinksTest : public JobTest {
 protected:
  std::string Host(const Text& relative = Text()) const {
    return test::HostPath(relative.empty() ? Root() : Path(relative));
  }
  // One replication of src into destination; parent: the parent folder
  // named p.
  void Replicate(const Text& destination, bool parent = false) {
    shell = ScriptedShell(fault);
    const Text name = "p";
    AnswerReplication(Path("src"), Path(destination), parent ? &name : nullptr);
    EXPECT_EQ(RunJob(), 0);
  }
  // The same refused: the box, then the source question again, cancelled.
  void ExpectRefused(const Text& source, const Text& destination, const char* what) {
    shell = ScriptedShell(fault);
    shell.AnswerOpen(source + "\\DUMMY");
    shell.AnswerMessage(kResultNo);
    shell.AnswerSave(destination + "\\DUMMY");
    shell.AnswerMessage(kResultOk);
    shell.AnswerOpen(kCancelMark);
    EXPECT_EQ(RunJob(), 0) << what;
    ASSERT_GE(shell.Calls().size(), 4u) << what;
    EXPECT_EQ(shell.Calls()[3].text, kNested) << what;
    EXPECT_TRUE(Rows().empty()) << what;
  }
  std::string LastRow() { return DescribedRows().empty() ? std::string() : DescribedRows().back(); }
#ifdef _WIN32
  struct UnixDrive {  // Wine's mountmgr_unix_drive, then its strings
    ULONG size, type, fs_type;
    DWORD serial;
    ULONGLONG unix_dev;
    WCHAR letter;
    USHORT mount_point, device, label;
  };
  // One control request to Wine's mount manager; *got the bytes it answered.
  static bool AskMountManager(DWORD code, const void* in, std::size_t size, void* out, std::size_t room, DWORD* got) {
    const HANDLE manager = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = ::DeviceIoControl(manager, code, const_cast<void*>(in), static_cast<DWORD>(size), out,
                                      static_cast<DWORD>(room), got, nullptr);
    ::CloseHandle(manager);
    return ok != FALSE;
  }
  // Tells Wine's mount manager that drive letter (lower case) is the Unix
  // folder target, as winecfg maps a drive (the manager makes the link in
  // dosdevices), or, for an empty target, that the drive is gone.
  static bool DefineDrive(char letter, const std::string& target) {
    constexpr DWORD kDefineUnixDrive = 0x6DC080;  // Wine's IOCTL_MOUNTMGR_DEFINE_UNIX_DRIVE
    std::vector<char> in(sizeof(UnixDrive) + target.size() + 1);
    UnixDrive drive{};
    drive.size = static_cast<ULONG>(in.size());
    drive.type = target.empty() ? DRIVE_NO_ROOT_DIR : DRIVE_FIXED;
    drive.letter = static_cast<WCHAR>(letter);
    drive.mount_point = target.empty() ? 0 : sizeof(UnixDrive);
    std::memcpy(in.data(), &drive, sizeof drive);
    std::memcpy(in.data() + sizeof drive, target.c_str(), target.size() + 1);
    DWORD got = 0;
    return AskMountManager(kDefineUnixDrive, in.data(), in.size(), nullptr, 0, &got);
  }
  // Whether Wine's mount manager knows drive letter as the Unix folder
  // target: then Wine names the drive's folders where they are.
  static bool ManagerKnows(char letter, const std::string& target) {
    constexpr DWORD kQueryUnixDrive = 0x6D4084;  // Wine's IOCTL_MOUNTMGR_QUERY_UNIX_DRIVE
    UnixDrive query{};
    query.size = sizeof query;
    query.letter = static_cast<WCHAR>(letter);
    union {
      UnixDrive drive;
      char bytes[4096];
    } answer{};
    DWORD got = 0;
    if (!AskMountManager(kQueryUnixDrive, &query, sizeof query, &answer, sizeof answer - 1, &got)) return false;
    const USHORT at = answer.drive.mount_point;
    return at >= sizeof(UnixDrive) && at < got && target == answer.bytes + at;
  }
  // Whether Wine, within 30 s, gives the folder at path (ASCII, "X:\...")
  // a final path on path's own drive. A process reads the drive links in
  // dosdevices again at most once a second; until then it names a drive
  // just mapped by the folders its link leads to, on the drive above them.
  static bool OnItsDrive(const Text& path) {
    const std::wstring wide(path.begin(), path.end());
    const std::wstring drive = L"\\\\?\\" + wide.substr(0, 2);
    const Win32Calls& calls = SystemCalls();
    if (calls.finalPathNameByHandle == nullptr) return false;
    for (const double deadline = test::MonotonicSeconds() + 30; test::MonotonicSeconds() < deadline; ::Sleep(10)) {
      const HANDLE folder = calls.createFile(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (folder == INVALID_HANDLE_VALUE) return false;
      wchar_t final[1024];
      const DWORD length = calls.finalPathNameByHandle(folder, final, 1024, 0);
      ::CloseHandle(folder);
      if (length >= drive.size() && length < 1024 && ::_wcsnicmp(final, drive.c_str(), drive.size()) == 0) return true;
    }
    return false;
  }
#endif
  // The links go first: the test folder's removal enters none.
  void TearDown() override {
    EXPECT_TRUE(test::RunHostTool({"find", Host(), "-type", "l", "-delete"}));
    JobTest::TearDown();
  }
};

// A file or a link where a folder is to be made, or a link on the way to
// it, is no folder that exists: the run ends at that step, with the
// system's "not a folder" (267: 55) or "no such way" (3: 63), and nothing is
// made through the link.
TEST_F(LinksTest, AFileOrALinkWhereAFolderIsToBeMadeEndsTheRun) {
  struct Case {
    const char* what;
    std::vector<Text> folders;                               // made first, relative
    std::vector<Text> files;                                 // made first, relative
    std::vector<std::pair<std::string, std::string>> links;  // host link, target (relative to the root)
    const char* destination;
    bool parent;
    std::string lastRow;
    std::vector<Text> made;  // below out, after the run
  } cases[] = {
      {"a file where a folder with subfolders is to be made",
       {"src\\ソフト\\sub", "out"},
       {"out\\ソフト"},
       {},
       "out",
       false,
       kFailed55At145,
       {}},
      {"a file where a folder without subfolders is to be made",
       {"src\\ソフト", "out"},
       {"out\\ソフト"},
       {},
       "out",
       false,
       kFailed55At145,
       {}},
      {"a file after folders made",
       {"src\\a", "src\\b\\c", "out"},
       {"out\\b"},
       {},
       "out",
       false,
       kFailed55At145,
       {"a"}},
      {"a link to an outside folder where a folder is to be made",
       {"src\\a\\x", "out", "outside"},
       {},
       {{"out/a", "outside"}},
       "out",
       false,
       kFailed55At145,
       {}},
      {"a link to nothing where a folder is to be made",
       {"src\\a\\x", "out"},
       {},
       {{"out/a", "nothing"}},
       "out",
       false,
       kFailed55At145,
       {}},
      {"a link where the parent folder is to be made",
       {"src\\a", "out", "outside"},
       {},
       {{"out/p", "outside"}},
       "out",
       true,
       kFailed55At64,
       {}},
  };
  int number = 0;
  for (const Case& c : cases) {
    const Text folder = "c" + std::to_string(++number);
    for (const Text& relative : c.folders) MakeFolders({folder + "\\" + relative});
    for (const Text& relative : c.files) WriteFile(Path(folder + "\\" + relative), "x");
    for (const auto& [link, target] : c.links) {
      ASSERT_TRUE(test::MakeHostLink(Host(folder) + "/" + link, Host(folder) + "/" + target)) << c.what;
    }
    shell = ScriptedShell(fault);
    const Text name = "p";
    AnswerReplication(Path(folder + "\\src"), Path(folder + "\\" + c.destination), c.parent ? &name : nullptr);
    EXPECT_EQ(RunJob(), 0) << c.what;
    EXPECT_EQ(LastRow(), c.lastRow) << c.what;
    std::vector<std::string> made;
    for (const Text& relative : c.made) made.push_back(relative);
    const Text out = Path(folder + "\\" + c.destination);
    if (IsFolder(out)) {
      EXPECT_EQ(ListFolders(out), made) << c.what;
    }
    EXPECT_TRUE(test::HostFolders(Host(folder) + "/outside").empty()) << c.what << ": made outside";
    EXPECT_FALSE(IsFolder(Path(folder + "\\nothing"))) << c.what << ": made through a link to nothing";
  }
}

// A source and a destination chosen through a link (under Wine the user
// folders are links) are the folders they reach: walked and made there, and
// recorded by a path without the link, so that the removal takes them.
TEST_F(LinksTest, FoldersChosenThroughALinkAreTheFoldersTheyReach) {
  MakeFolders({"box\\src\\a", "box\\src\\b\\c", "box\\out"});
  ASSERT_TRUE(test::MakeHostLink(Host("srclink"), Host("box") + "/src"));
  ASSERT_TRUE(test::MakeHostLink(Host("lnk"), Host("box")));
  shell = ScriptedShell(fault);
  const Text name = "p";
  AnswerReplication(Path("srclink"), Path("lnk\\out"), &name);
  EXPECT_EQ(RunJob(), 0);
  const Text out = Path("box\\out\\p");
  const std::vector<std::string> created = {out, out + "\\a", out + "\\b", out + "\\b\\c"};
  std::vector<std::string> rows;
  for (const std::string& path : created) rows.push_back(" " + path);
  rows.insert(rows.end(), {"", " フォルダは 4 個　複製されました"});
  EXPECT_EQ(Rows(), rows);
  Text list;
  for (const std::string& path : created) list += path + "\r\n";
  EXPECT_EQ(ReadFile(Path("作成歴1.TXT")), list + "\x1a");
  EXPECT_EQ(ListFolders(Path("box\\out")), (std::vector<Text>{"p", "p\\a", "p\\b", "p\\b\\c"}));
  shell = ScriptedShell(fault);
  shell.AnswerOpen(Path("x") + "\\000");
  shell.AnswerMessage(kResultOk);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ListFolders(Path("box\\out")), std::vector<Text>{}) << "left by the removal";
  EXPECT_FALSE(IsFile(Path("削除ｴﾗｰ.TXT")));
}

// Natively "data" and "DATA" are two folders, and the one may be the other's
// destination; under Wine "DATA" names "data", and stays refused.
TEST_F(LinksTest, TheGuardComparesWhatTheNamesReachNotTheirSpelling) {
  MakeFolders({"data\\a"});
#ifdef _WIN32
  ExpectRefused(Path("data"), Path("DATA\\out"), "the source in other letter case");
  ExpectRefused(Path("DATA"), Path("data"), "the source itself in other letter case");
#else
  MakeFolders({"DATA\\out"});
  shell = ScriptedShell(fault);
  AnswerReplication(Path("data"), Path("DATA\\out"));
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(LastRow(), " フォルダは 1 個　複製されました");
  EXPECT_EQ(ListFolders(Path("DATA\\out")), std::vector<Text>{"a"});
#endif
  // Through a link into the source, as before; beside it, allowed.
  ASSERT_TRUE(test::MakeHostLink(Host("into"), Host("data") + "/a"));
  ExpectRefused(Path("data"), Path("into"), "a link to a folder of the source");
  MakeFolders({"data2"});
  shell = ScriptedShell(fault);
  AnswerReplication(Path("data"), Path("data2"));
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ListFolders(Path("data2")), std::vector<Text>{"a"});
}

// A folder already at the destination that is the source or one of its
// folders (a bind mount below the destination) ends the run there with 55
// at step 145, as a link where a folder goes: nothing is made inside the
// source, which the walk would meet again. Wine names a bind mount's
// folders by where it is mounted: only one of the source itself is seen.
TEST_F(LinksTest, AnExistingFolderAtTheDestinationThatIsTheSourceEndsTheRun) {
  MakeFolders({"src\\a\\c1\\x", "src\\b", "out\\a", "out2\\a", "out3\\b"});
  if (!test::RunHostTool({"mount", "--bind", Host("src"), Host("out\\a")})) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  ASSERT_TRUE(test::RunHostTool({"mount", "--bind", Host("src\\a\\c1"), Host("out2\\a")}));
  ASSERT_TRUE(test::RunHostTool({"mount", "--bind", Host("src\\a"), Host("out3\\b")}));
  const std::vector<Text> source = ListFolders(Path("src"));
  struct Case {
    const char* destination;
    std::vector<std::string> rows;
  } cases[] = {
      {"out", {"  145 行でエラー 55 発生"}},
#ifndef _WIN32
      {"out2", {"  145 行でエラー 55 発生"}},
      {"out3", {" " + Path("out3\\a"), "  145 行でエラー 55 発生"}},
#endif
  };
  for (const Case& c : cases) {
    Replicate(c.destination);
    EXPECT_EQ(DescribedRows(), c.rows) << c.destination;
    EXPECT_EQ(ListFolders(Path("src")), source) << c.destination << ": made inside the source";
  }
  for (const char* bound : {"out\\a", "out2\\a", "out3\\b"}) EXPECT_TRUE(test::RunHostTool({"umount", Host(bound)}));
}

// A file system mounted on the way is passed by the creation, and so by
// the words after a failure: no link, and what stops the run lies below it.
TEST_F(LinksTest, TheWordsOfAStopPassAMountOnTheWay) {
  // Another program makes the mount point: a folder this platform made
  // stays open in it, under the mount.
  MakeFolders({"src\\m\\x"});
  ASSERT_TRUE(test::RunHostTool({"mkdir", "-p", Host("out\\m")}));
  if (!test::RunHostTool({"mount", "-t", "tmpfs", "none", Host("out\\m")})) {
    GTEST_SKIP() << "mount needs root and a system that allows it";
  }
  WriteFile(Path("out\\m\\x"), "x");
  Replicate("out");
  EXPECT_TRUE(test::RunHostTool({"umount", "--lazy", Host("out\\m")}));  // the layer may hold it open
  EXPECT_EQ(LastRow(), kFailed55At145);
  EXPECT_EQ(Job().Stopped.stop, Stop::kFileInTheWay);
  EXPECT_EQ(Job().Stopped.subject, Path("out\\m\\x"));
}

#ifdef _WIN32
// A drive letter mapped onto a folder of the source (a link in the Wine
// prefix's dosdevices) names that folder: refused as the folder itself.
// Wine names a drive's folders where its link leads only when its mount
// manager knows the drive (one mapped by hand is learnt at its next start):
// each drive is mapped through the manager too, as winecfg maps one. Each
// run waits until Wine names the drive's folders on the drive (the layer
// then asks the manager) and checks, just before it, that the manager
// knows the destination's drive.
TEST_F(LinksTest, ADriveLetterMappedIntoTheSourceIsRefused) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr) GTEST_SKIP() << "no WINEPREFIX: not under Wine";
  MakeFolders({"src\\sub\\x"});
  const std::string mapped = std::string(prefix) + "/dosdevices/k:";
  const std::string own = std::string(prefix) + "/dosdevices/j:";
  struct Unmapped {  // the drives go however the case ends
    const std::string& mapped;
    const std::string& own;
    bool Unmap() const {
      DefineDrive('j', std::string());
      DefineDrive('k', std::string());
      return test::RemoveHostTree(own) && test::RemoveHostTree(mapped);
    }
    ~Unmapped() { Unmap(); }
  } drives{mapped, own};
  drives.Unmap();
  const auto map = [](char letter, const std::string& link, const std::string& target) {
    if (!test::MakeHostLink(link, target)) return false;
    DefineDrive(letter, target);  // whether the manager took it is checked before each run
    return true;
  };
  const auto expectRefused = [&](const Text& source, const Text& destination, const char* what) {
    if (!ManagerKnows('k', Host("src") + "/sub")) return false;
    ExpectRefused(source, destination, what);
    return true;
  };
  const char* unknown = "Wine's mount manager does not know the drive: Wine names its folders through dosdevices";
  ASSERT_TRUE(map('k', mapped, Host("src") + "/sub"));
  ASSERT_TRUE(OnItsDrive("K:\\x")) << "Wine never named K:'s folders on K:";
  if (!expectRefused(Path("src"), "K:", "the mapped drive's root")) GTEST_SKIP() << unknown;
  if (!expectRefused(Path("src"), "K:\\x", "a folder on the mapped drive")) GTEST_SKIP() << unknown;
  // The source on a drive of its own too, as the file dialogs give it.
  ASSERT_TRUE(map('j', own, Host()));
  ASSERT_TRUE(OnItsDrive("J:\\src")) << "Wine never named J:'s folders on J:";
  if (!expectRefused("J:\\src", "K:\\x", "both on drives of their own")) GTEST_SKIP() << unknown;
  EXPECT_TRUE(drives.Unmap());
  EXPECT_EQ(ListFolders(Path("src")), (std::vector<Text>{"sub", "sub\\x"})) << "made inside the source";
}

// A folder that a drive letter is mapped onto is named from that drive by
// the system ("L:\\"), not from the folder that holds it: it is no link, so
// a run makes into it and removes from it by its own path.
TEST_F(LinksTest, AFolderADriveIsMappedOntoIsNoLink) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr) GTEST_SKIP() << "no WINEPREFIX: not under Wine";
  MakeFolders({"src\\a", "m"});
  const std::string link = std::string(prefix) + "/dosdevices/l:";
  struct Unmapped {  // the drive goes however the case ends
    const std::string& link;
    ~Unmapped() {
      DefineDrive('l', std::string());
      test::RemoveHostTree(link);
    }
  } drive{link};
  test::RemoveHostTree(link);
  ASSERT_TRUE(test::MakeHostLink(link, Host("m")));
  DefineDrive('l', Host("m"));
  if (!ManagerKnows('l', Host("m")) || !OnItsDrive("L:\\")) GTEST_SKIP() << "Wine does not name m from L:";
  Replicate("m");
  EXPECT_EQ(DescribedRows(), (std::vector<std::string>{" " + Path("m\\a"), "", " フォルダは 1 個　複製されました"}));
  shell = ScriptedShell(fault);
  shell.AnswerOpen(Path("000"));
  shell.AnswerMessage(kResultOk);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(Rows().back(), "  1 個のフォルダを削除しました");
  EXPECT_EQ(ListFolders(Path("m")), std::vector<Text>{}) << "left in m";
}

// Folders that Wine lists as plain ones, shown to the Win32 layer as reparse
// points by name, with the tag Windows would give them: a double of the
// calls the layer looks at entries with. A name-surrogate one named n leads
// to the folder n-target beside it: the final path of what lies behind it.
class TaggedEntries {
 public:
  explicit TaggedEntries(std::map<std::wstring, DWORD> tags) : saved_(SystemCalls()) {
    tags_ = std::move(tags);
    real_ = saved_;
    Win32Calls& calls = SystemCalls();
    calls.findFirstFile = FindFirst;
    calls.findNextFile = FindNext;
    calls.getFileAttributes = Attributes;
    calls.finalPathNameByHandle = FinalPath;
    calls.listFolder = List;
  }
  ~TaggedEntries() { SystemCalls() = saved_; }
  TaggedEntries(const TaggedEntries&) = delete;
  TaggedEntries& operator=(const TaggedEntries&) = delete;

 private:
  static DWORD TagOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    const auto found = tags_.find(path.substr(separator == std::wstring::npos ? 0 : separator + 1));
    return found == tags_.end() ? 0 : found->second;
  }
  static void Tag(LPWIN32_FIND_DATAW data) {
    const DWORD tag = TagOf(data->cFileName);
    if (tag == 0) return;
    data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    data->dwReserved0 = tag;
  }
  static HANDLE WINAPI FindFirst(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    const HANDLE search = real_.findFirstFile(pattern, data);
    if (search != INVALID_HANDLE_VALUE) Tag(data);
    return search;
  }
  static BOOL WINAPI FindNext(HANDLE search, LPWIN32_FIND_DATAW data) {
    const BOOL found = real_.findNextFile(search, data);
    if (found != FALSE) Tag(data);
    return found;
  }
  // A listing by a folder's handle (FILE_FULL_DIR_INFORMATION entries): the
  // attributes and, in EaSize, the tag.
  static NTSTATUS NTAPI List(HANDLE folder, HANDLE event, PVOID routine, PVOID context, PIO_STATUS_BLOCK io,
                             PVOID buffer, ULONG size, ULONG kind, BOOLEAN single, PUNICODE_STRING mask,
                             BOOLEAN restart) {
    const NTSTATUS status =
        real_.listFolder(folder, event, routine, context, io, buffer, size, kind, single, mask, restart);
    if (status < 0 || kind != 2) return status;  // FileFullDirectoryInformation
    constexpr std::size_t kAttributes = 56, kNameBytes = 60, kTag = 64, kName = 68;
    for (auto* entry = static_cast<unsigned char*>(buffer);;) {
      ULONG field[3];
      std::memcpy(field, entry + kAttributes, sizeof field);
      const DWORD tag = TagOf(std::wstring(reinterpret_cast<const wchar_t*>(entry + kName), field[1] / 2));
      if (tag != 0) {
        field[0] |= FILE_ATTRIBUTE_REPARSE_POINT;
        std::memcpy(entry + kAttributes, &field[0], sizeof(ULONG));
        std::memcpy(entry + kTag, &tag, sizeof tag);
      }
      static_assert(kNameBytes == kAttributes + 4 && kTag == kNameBytes + 4);
      ULONG next = 0;
      std::memcpy(&next, entry, sizeof next);
      if (next == 0) return status;
      entry += next;
    }
  }
  static DWORD WINAPI Attributes(LPCWSTR path) {
    const DWORD attributes = real_.getFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && TagOf(path) != 0 ? attributes | FILE_ATTRIBUTE_REPARSE_POINT
                                                                     : attributes;
  }
  static DWORD WINAPI FinalPath(HANDLE file, LPWSTR path, DWORD size, DWORD flags) {
    const DWORD length = real_.finalPathNameByHandle(file, path, size, flags);
    if (length == 0 || length >= size) return length;
    std::wstring final(path, length);
    for (std::size_t end = final.find(L'\\');; end = final.find(L'\\', end + 1)) {
      if ((TagOf(final.substr(0, end)) & kReparseTagNameSurrogate) != 0) {
        final.insert(end == std::wstring::npos ? final.size() : end, L"-target");
        break;
      }
      if (end == std::wstring::npos) return length;
    }
    if (final.size() >= size) return static_cast<DWORD>(final.size() + 1);
    final.copy(path, final.size());
    path[final.size()] = L'\0';
    return static_cast<DWORD>(final.size());
  }

  Win32Calls saved_;
  static inline Win32Calls real_{};
  static inline std::map<std::wstring, DWORD> tags_;
};

// On Windows 10 and 11 a cloud folder (OneDrive) or a deduplicated one is a
// reparse point whose tag is no name surrogate: an ordinary folder, walked,
// made into and removed. A symbolic link or a junction is passed over in
// the walk, and nothing is made or removed through one; one chosen as the
// destination is the folder it leads to.
TEST_F(LinksTest, OnlyANameSurrogateReparsePointIsALink) {
  MakeFolders({"src\\cloud\\in", "src\\dedup\\in", "src\\symlink\\in", "src\\junction\\in", "src\\plain",
               "gone\\cloud\\in", "gone\\symlink", "gone\\junction\\in", "to\\cloud", "to\\dedup", "to\\symlink",
               "to\\symlink-target", "to\\junction", "to\\junction-target"});
  // The history files too, as in a working folder kept in OneDrive.
  const TaggedEntries tagged({{L"cloud", kReparseTagCloud},
                              {L"dedup", kReparseTagDedup},
                              {L"symlink", kReparseTagSymlink},
                              {L"junction", kReparseTagMountPoint},
                              {L"\u4F5C\u6210\u6B741.TXT", kReparseTagCloud},
                              {L"\u4F5C\u6210\u6B742.TXT", kReparseTagCloud}});
  std::vector<Text> walked = {"p", "p\\cloud", "p\\dedup", "p\\plain", "p\\cloud\\in", "p\\dedup\\in"};
  std::sort(walked.begin(), walked.end());
  const std::pair<const char*, const char*> cases[] = {{"to\\cloud", "to\\cloud"},
                                                       {"to\\dedup", "to\\dedup"},
                                                       {"to\\symlink", "to\\symlink-target"},
                                                       {"to\\junction", "to\\junction-target"}};
  for (const auto& [destination, reached] : cases) {
    Replicate(destination, true);
    EXPECT_EQ(LastRow(), " フォルダは 6 個　複製されました") << destination;
    std::vector<Text> made = ListFolders(Path(reached));
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, walked) << destination;
    EXPECT_EQ(ReadFile(Path("作成歴1.TXT")).substr(0, Path(reached).size() + 3), Path(reached) + "\\p\r")
        << destination;
    if (Text(destination) != reached) {
      EXPECT_EQ(ListFolders(Path(destination)), std::vector<Text>{}) << destination << ": made through the link";
    }
    // The removal takes them all, the tagged ones too.
    shell = ScriptedShell(fault);
    shell.AnswerOpen(Path("x") + "\\000");
    shell.AnswerMessage(kResultOk);
    EXPECT_EQ(RunJob(), 0) << destination;
    EXPECT_EQ(ListFolders(Path(reached)), std::vector<Text>{}) << destination << ": left by the removal";
    EXPECT_FALSE(IsFile(Path("削除ｴﾗｰ.TXT"))) << destination << ": " << ReadFile(Path("削除ｴﾗｰ.TXT"));
  }
  // Recorded folders: a cloud folder and one inside it are removed; one that
  // is now a link, or lies behind one, is not there for the removal.
  for (const char* name : {"作成歴1.TXT", "作成歴2.TXT"}) {
    if (IsFile(Path(name))) RemoveFile(Path(name));
  }
  WriteFile(Path("作成歴1.TXT"), Path("gone\\cloud") + "\r\n" + Path("gone\\cloud\\in") + "\r\n" +
                                     Path("gone\\symlink") + "\r\n" + Path("gone\\junction\\in") + "\r\n\x1a");
  WriteFile(Path("作成歴2.TXT"), " 4 \r\n\x1a");
  shell = ScriptedShell(fault);
  shell.AnswerOpen(Path("x") + "\\000");
  shell.AnswerMessage(kResultOk);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_FALSE(IsFolder(Path("gone\\cloud")));
  EXPECT_TRUE(IsFolder(Path("gone\\symlink")));
  EXPECT_TRUE(IsFolder(Path("gone\\junction\\in")));
  EXPECT_EQ(ReadFile(Path("削除ｴﾗｰ.TXT")), " 該当ﾌｫﾙﾀﾞ無し : " + Path("gone\\junction\\in") +
                                               "\r\n 該当ﾌｫﾙﾀﾞ無し : " + Path("gone\\symlink") + "\r\n\x1a");
}

// The words after a failure tell a link by the same rule: a cloud folder on
// the way is a folder, and what stops the run lies below it.
TEST_F(LinksTest, TheWordsOfAStopTakeOnlyANameSurrogateForALink) {
  MakeFolders({"src\\a", "to\\cloud"});
  WriteFile(Path("to\\cloud\\p"), "x");
  const TaggedEntries tagged({{L"cloud", kReparseTagCloud}});
  Replicate("to\\cloud", true);
  EXPECT_EQ(LastRow(), kFailed55At64);
  EXPECT_EQ(Job().Stopped.stop, Stop::kFileInTheWay);
  EXPECT_EQ(Job().Stopped.subject, Path("to\\cloud\\p"));
}

#else
// A bind mount of a folder of the source used as the destination is that
// folder: refused. A bind mount inside the source is another mount, passed
// over as a tmpfs would be.
TEST_F(LinksTest, BindMountsAreSeenThrough) {
  MakeFolders({"src\\sub\\x", "bound", "src\\mounted", "other\\o"});
  if (::geteuid() != 0 || !test::RunHostTool({"mount", "--bind", Host("src\\sub"), Host("bound")})) {
    GTEST_SKIP() << "mount --bind needs root and a system that allows it";
  }
  ExpectRefused(Path("src"), Path("bound"), "the bind mount itself");
  ExpectRefused(Path("src"), Path("bound\\x"), "a folder below the bind mount");
  EXPECT_TRUE(test::RunHostTool({"umount", Host("bound")}));
  ASSERT_TRUE(test::RunHostTool({"mount", "--bind", Host("other"), Host("src\\mounted")}));
  MakeFolders({"out"});
  Replicate("out");
  EXPECT_TRUE(test::RunHostTool({"umount", Host("src\\mounted")}));
  EXPECT_EQ(ListFolders(Path("out")), (std::vector<Text>{"sub", "sub\\x"})) << "the bind mount was entered";
}

// Natively a folder is made with the source folder's permission bits, less
// the umask, its owner keeping read, write and search.
TEST_F(LinksTest, ModesOfTheSourceFoldersAreKept) {
  struct Case {
    const char* name;
    mode_t source;
    mode_t made;  // under umask 022
  } cases[] = {{"private", 0700, 0700},  {"group", 0750, 0750},     {"open", 0777, 0755},
               {"sticky", 01777, 01755}, {"read-only", 0555, 0755}, {"search", 0711, 0711}};
  MakeFolders({"out"});
  for (const Case& c : cases) {
    MakeFolders({Text("src\\") + c.name + "\\inner"});
    ASSERT_EQ(::chmod((Host("src") + "/" + c.name + "/inner").c_str(), c.source), 0);
    ASSERT_EQ(::chmod((Host("src") + "/" + c.name).c_str(), c.source), 0);
  }
  const mode_t before = ::umask(022);
  shell = ScriptedShell(fault);
  const Text name = "p";
  AnswerReplication(Path("src"), Path("out"), &name);
  EXPECT_EQ(RunJob(), 0);
  ::umask(before);
  for (const Case& c : cases) {
    for (const std::string& below : {std::string("/"), std::string("/inner")}) {
      struct stat made;
      const std::string path = Host("out") + "/p/" + c.name + (below == "/" ? "" : below);
      ASSERT_EQ(::stat(path.c_str(), &made), 0) << path;
      EXPECT_EQ(made.st_mode & 07777, c.made) << path;
    }
  }
  for (const Case& c : cases) ::chmod((Host("src") + "/" + c.name).c_str(), 0755);
}

// While runs go, another thread swaps a folder of the destination, or of
// the source, for a link to an outside folder, as fast as it can: nothing
// is made outside and nothing of the outside folder comes in.
// KARAWAKU_SWAP_ROUNDS sets the runs of each (200).
class SwapTest : public LinksTest {
 protected:
  // Runs rounds replications of src into out while real and link trade
  // places (host paths); check after each run.
  template <class Check>
  void RunsWhileSwapping(const std::string& real, const std::string& link, Check&& check) {
    const char* roundsSet = std::getenv("KARAWAKU_SWAP_ROUNDS");
    const int rounds = roundsSet != nullptr ? std::atoi(roundsSet) : 200;
    std::atomic<bool> done = false;
    std::atomic<long> swaps = 0;
    std::thread swapper([&] {
      while (!done) swaps += ::renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
    });
    while (swaps == 0) std::this_thread::yield();
    int failed = 0, round = 0;
    for (; round < rounds && !HasFailure(); ++round) {
      shell = ScriptedShell(fault);
      AnswerReplication(Path("src"), Path("out"));
      RunJob();
      failed += LastRow().find("行でエラー") != std::string::npos;
      check(round);
    }
    done = true;
    swapper.join();
    std::cout << "[ swap ] " << round << " runs, " << swaps << " swaps, " << failed << " ended on a failure line\n";
  }
};

TEST_F(SwapTest, AtTheDestinationNothingIsMadeOutside) {
  MakeFolders({"out\\a", "outside"});
  for (int i = 0; i < 10; ++i) MakeFolders({"src\\a\\x" + std::to_string(i) + "\\y"});
  ASSERT_TRUE(test::MakeHostLink(Host("out") + "/l", Host("outside")));
  RunsWhileSwapping(Host("out") + "/a", Host("out") + "/l", [&](int round) {
    ASSERT_EQ(test::HostFolders(Host("outside")), std::vector<std::string>{}) << "run " << round;
  });
}

TEST_F(SwapTest, InTheSourceNothingOutsideComesIn) {
  MakeFolders({"out", "bait\\BAIT0\\BAIT1"});
  for (int i = 0; i < 10; ++i) MakeFolders({"src\\a\\k" + std::to_string(i)});
  ASSERT_TRUE(test::MakeHostLink(Host("src") + "/l", Host("bait")));
  RunsWhileSwapping(Host("src") + "/a", Host("src") + "/l", [&](int round) {
    for (const std::string& folder : test::HostFolders(Host("out"))) {
      ASSERT_EQ(folder.find("BAIT"), std::string::npos) << "run " << round << " brought in " << folder;
    }
  });
}
#endif

// A real folder "t." beside a link "t": by the path rules both names are
// "t", which is the link; neither the listing nor a creation goes through it.
TEST_F(LinksTest, AFolderEndingInADotBesideALinkLeadsNowhereElse) {
  MakeFolders({"outside\\o"});
  ASSERT_TRUE(test::MakeHostFolders(Host() + "/t./inner"));  // no Win32 call makes "t."
  ASSERT_TRUE(test::MakeHostLink(Host("t"), Host("outside")));
  FindData found;
  SearchHandle search(fault, fault.FindFirstKindA(Path("t.\\*.*").c_str(), &found));
  EXPECT_FALSE(search) << "listed " << found.name;
  EXPECT_EQ(fault.GetLastError(), 3u);
  EXPECT_FALSE(fault.CreateDirectoryA(Path("t.\\new").c_str()));
  EXPECT_EQ(fault.GetLastError(), 3u);
  EXPECT_EQ(test::HostFolders(Host("outside")), std::vector<std::string>{"o"});
  EXPECT_TRUE(test::RemoveHostTree(Host() + "/t."));
}

// Where the two layers met the same history line or list file differently,
// both answer as Windows does: a line that ends in a lone lead byte names no
// folder (Wine dropped the byte and removed the folder before it), a drive's
// root is refused as access denied, the current folder as in use; a list
// file that is a link to nothing is a link, refused with 75 (Wine listed it
// not at all and reported "0 removed").
TEST_F(LinksTest, BothLayersTakeTheseHistoriesAlike) {
  MakeFolders({"a"});
  const Text lone = Path("a") + "\x83";
  const Text list = lone + "\r\nZ:\r\nZ:\\\r\n\x1a";
  WriteFile(Path("作成歴1.TXT"), list);
  WriteFile(Path("作成歴2.TXT"), " 3 \r\n\x1a");
  shell = ScriptedShell(fault);
  shell.AnswerOpen(Path("x") + "\\000");
  shell.AnswerMessage(kResultOk);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_TRUE(IsFolder(Path("a"))) << "the folder before the lone lead byte was removed";
  EXPECT_EQ(ReadFile(Path("削除ｴﾗｰ.TXT")),
            "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り : Z:\\\r\nﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り : Z:\r\n　　　原因不明 : " + lone + "\r\n\x1a");

  RemoveFile(Path("作成歴1.TXT"));
  ASSERT_TRUE(test::MakeHostLink(Host() + "/" +
                                     "\xE4\xBD\x9C\xE6\x88\x90\xE6\xAD\xB4"
                                     "1.TXT",
                                 Host() + "/nothing"));
  shell = ScriptedShell(fault);
  shell.AnswerOpen(Path("x") + "\\000");
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows(),
            (std::vector<std::string>{"", "KARAWAKU [200行]:エラー[75]", "任意のキーを押してください"}));
}

}  // namespace
}  // namespace karawaku
