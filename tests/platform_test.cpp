// Conformance of the system layer of this build, through real calls: the
// native build runs it on PosixPlatform, the Windows build on Win32Platform
// under Wine, and both must give the same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"

namespace karawaku::test {
namespace {

// Both literals must compile to CP932 bytes. The mask test further down spells ソ as the escapes 83
// 5C and would not match kSoft under another execution character set.
const std::string kSoft = "ソフト";  // 83 5C 83 74 83 67: a second byte 5C
const std::string kTable = "表";     // 95 5C

// Fixture for the tests that touch the disk. Its helpers turn a failure into an ordinary value
// such as "<error 2>", so one EXPECT_EQ can compare either a result or the expected error.
class PlatformTest : public TestFolder {
 protected:
  // root: d\x (folder), e (empty folder), f (file "abc").
  void MakeSample() {
    ASSERT_TRUE(MakeFolders(system(), Path("d\\x")));
    ASSERT_TRUE(system().CreateDirectoryA(Path("e").c_str()));
    ASSERT_TRUE(WriteBytes(system(), Path("f"), "abc"));
  }

  // The last error belongs to the latest system call that set it, so read it directly after the
  // call in question, before a close, a delete or another helper runs.
  std::uint32_t Error() { return system().GetLastError(); }

  std::string FullPath(const std::string& name) {
    char buffer[1024] = {};
    // A return of 0 is a failure. A return not below the buffer size is the size needed, with
    // nothing usable in the buffer, so it is reported as an error too.
    const std::uint32_t length = system().GetFullPathNameA(name.c_str(), sizeof buffer, buffer);
    return length == 0 || length >= sizeof buffer ? "<error " + std::to_string(Error()) + ">" : buffer;
  }

  struct Entry {
    std::string name;
    std::uint32_t attributes;
    bool operator==(const Entry&) const = default;
    // Orders by name alone, while equality also compares the attributes. Entries with equal names
    // may end up in either order, so an expected list with repeated names needs equal attributes
    // for them.
    bool operator<(const Entry& other) const { return name < other.name; }
    friend void PrintTo(const Entry& entry, std::ostream* out) {
      *out << entry.name << "/" << std::hex << entry.attributes << std::dec;
    }
  };
  // Every answer of one search, sorted; the error of FindFirstFileA as a
  // single "<error N>" entry, and a wrong end code as "<end N>".
  // kind: through the calls that may leave bits for FindEntryDetails, each
  // entry then completed, so that the answers compare with the plain calls'.
  std::vector<Entry> Find(const std::string& pattern, bool kind = false) {
    FindData found;
    // The opening call already delivers the first entry, which is why the loop below takes the
    // entry first and steps afterwards.
    const SystemHandle search =
        kind ? system().FindFirstKindA(pattern.c_str(), &found) : system().FindFirstFileA(pattern.c_str(), &found);
    if (search == kInvalidHandle) return {{"<error " + std::to_string(Error()) + ">", 0}};
    std::vector<Entry> entries;
    // A search must be continued with the same family of calls that opened it, so both choices
    // hang on kind.
    auto next = [&] { return kind ? system().FindNextKindA(search, &found) : system().FindNextFileA(search, &found); };
    do {
      // Even the kind calls must settle these two bits at once: whether an entry is a folder and
      // whether it is a link may not be left open.
      EXPECT_EQ(found.unknown & (kAttributeDirectory | kAttributeReparsePoint), 0u) << found.name;
      // Completed before the next step, because next() writes the following entry into the same
      // found.
      if (found.unknown != 0) system().FindEntryDetails(search, &found);
      EXPECT_EQ(found.unknown, 0u) << found.name;
      entries.push_back({found.name, found.attributes});
    } while (next());
    // 18 is ERROR_NO_MORE_FILES, the one proper end of a search. It is read before the extra
    // next() and FindClose, which could replace it.
    if (Error() != 18) entries.push_back({"<end " + std::to_string(Error()) + ">", 0});
    EXPECT_FALSE(next()) << "past the end";
    EXPECT_TRUE(system().FindClose(search));
    // The order in which a folder gives its entries depends on the file system, so lists are
    // comparable only once sorted.
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  // A failed search comes through as a single name such as "<error 2>", so callers can put the
  // error in the expected list.
  std::vector<std::string> FindNames(const std::string& pattern) {
    std::vector<std::string> names;
    for (const Entry& entry : Find(pattern)) names.push_back(entry.name);
    return names;
  }
};

// --- Win32 error numbers: one table of failing calls ------------------------

TEST_F(PlatformTest, FailingCallsGiveTheWin32ErrorOfTheCase) {
  MakeSample();
  Platform& s = system();
  // Closes what it opened, so that a case which wrongly succeeds leaves no handle to disturb the
  // later ones. After a failure no further system call is made, and the last error is still that
  // of CreateFileA.
  auto open = [&](const std::string& name, std::uint32_t access, std::uint32_t creation) {
    const SystemHandle file = s.CreateFileA(name.c_str(), access, kShareRead, creation);
    if (file != kInvalidHandle) s.CloseHandle(file);
    return file != kInvalidHandle;
  };
  auto find = [&](const std::string& pattern) {
    FindData found;
    const SystemHandle search = s.FindFirstFileA(pattern.c_str(), &found);
    if (search != kInvalidHandle) s.FindClose(search);
    return search != kInvalidHandle;
  };
  const std::string r = Root();
  // With a root of 20 characters this is 240 times n: 20 + 1 + 240 = 261, one more than the limit.
  const std::string longName(261 - r.size() - 1, 'n');  // root + "\" + this: 261 characters
  // The rows tell a missing last part (2) from a missing folder on the way (3). For a search the
  // folder before the mask is on the way, so "no\*" gives 3 and "zz*" in an existing folder 2. On
  // an unmapped drive the root itself is missing, hence 2 for "Q:\x" but 3 for "Q:\x\y" and
  // "Q:\*".
  struct Case {
    const char* what;
    // Held as a function so that the call runs inside the loop, with its error read right after
    // it. Calls made while the table is built would leave only the last error.
    std::function<bool()> call;
    std::uint32_t error;
  };
  // clang-format off
  const Case cases[] = {
      {"CreateDirectoryA, folder exists", [&] { return s.CreateDirectoryA(Path("d").c_str()); }, 183},
      {"CreateDirectoryA, a file has the name", [&] { return s.CreateDirectoryA(Path("f").c_str()); }, 267},
      {"CreateDirectoryA, drive root", [&] { return s.CreateDirectoryA("Z:\\"); }, 183},
      {"CreateDirectoryA, parent missing", [&] { return s.CreateDirectoryA(Path("no\\x").c_str()); }, 3},
      {"CreateDirectoryA, parent is a file", [&] { return s.CreateDirectoryA(Path("f\\x").c_str()); }, 3},
      {"CreateDirectoryA, 261 characters", [&] { return s.CreateDirectoryA(Path(longName).c_str()); }, 206},
      {"CreateDirectoryA, empty name", [&] { return s.CreateDirectoryA(""); }, 3},
      {"CreateDirectoryA, unmapped drive", [&] { return s.CreateDirectoryA("Q:\\x"); }, 2},
      {"CreateDirectoryA, unmapped drive, deeper", [&] { return s.CreateDirectoryA("Q:\\x\\y"); }, 3},
      {"CreateFileA CREATE_NEW, file exists", [&] { return open(Path("f"), kAccessWrite, kCreateNew); }, 80},
      {"CreateFileA CREATE_NEW, folder exists", [&] { return open(Path("d"), kAccessWrite, kCreateNew); }, 80},
      {"CreateFileA OPEN_EXISTING, missing", [&] { return open(Path("no"), kAccessRead, kOpenExisting); }, 2},
      {"CreateFileA OPEN_EXISTING, parent missing", [&] { return open(Path("no\\x"), kAccessRead, kOpenExisting); }, 3},
      {"CreateFileA OPEN_EXISTING, parent is a file", [&] { return open(Path("f\\x"), kAccessRead, kOpenExisting); }, 3},
      {"CreateFileA OPEN_EXISTING, a folder", [&] { return open(Path("d"), kAccessRead, kOpenExisting); }, 5},
      {"CreateFileA CREATE_ALWAYS, a folder", [&] { return open(Path("d"), kAccessWrite, kCreateAlways); }, 5},
      {"CreateFileA, file name with trailing \\", [&] { return open(Path("f\\"), kAccessRead, kOpenExisting); }, 123},
      {"CreateFileA, creation 0", [&] { return open(Path("g"), kAccessWrite, 0); }, 87},
      {"CreateFileA, 261 characters", [&] { return open(Path(longName), kAccessWrite, kCreateAlways); }, 206},
      {"CreateFileA, unmapped drive", [&] { return open("Q:\\x", kAccessRead, kOpenExisting); }, 2},
      {"CreateDirectoryA, through \"...\"", [&] { return s.CreateDirectoryA(Path("d\\...\\y").c_str()); }, 123},
      {"RemoveDirectoryA, through \"...\"", [&] { return s.RemoveDirectoryA(Path("d\\...\\e").c_str()); }, 123},
      {"FindFirstFileA, through \"...\"", [&] { return find(Path("d\\...\\*")); }, 123},
      {"CreateFileA, through \"...\"", [&] { return open(Path("d\\...\\f"), kAccessRead, kOpenExisting); }, 123},
      {"RemoveDirectoryA, folder holds entries", [&] { return s.RemoveDirectoryA(Path("d").c_str()); }, 145},
      {"RemoveDirectoryA, missing", [&] { return s.RemoveDirectoryA(Path("no").c_str()); }, 2},
      {"RemoveDirectoryA, parent missing", [&] { return s.RemoveDirectoryA(Path("no\\x").c_str()); }, 3},
      {"RemoveDirectoryA, a file", [&] { return s.RemoveDirectoryA(Path("f").c_str()); }, 267},
      {"RemoveDirectoryA, empty name", [&] { return s.RemoveDirectoryA(""); }, 123},
      {"DeleteFileA, missing", [&] { return s.DeleteFileA(Path("no").c_str()); }, 2},
      {"DeleteFileA, parent missing", [&] { return s.DeleteFileA(Path("no\\x").c_str()); }, 3},
      {"DeleteFileA, a folder", [&] { return s.DeleteFileA(Path("e").c_str()); }, 5},
      {"FindFirstFileA, folder missing", [&] { return find(Path("no\\*")); }, 3},
      {"FindFirstFileA, no match", [&] { return find(Path("zz*")); }, 2},
      {"FindFirstFileA, folder is a file", [&] { return find(Path("f\\*")); }, 123},
      {"FindFirstFileA, wildcard in the folder", [&] { return find(Path("*\\*")); }, 123},
      {"FindFirstFileA, empty mask", [&] { return find(Path("")); }, 2},
      {"FindFirstFileA, unmapped drive", [&] { return find("Q:\\*"); }, 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(Error(), c.error) << c.what;
  }
  // The refused calls must also have had no effect: the tree is compared with the one MakeSample
  // made, including e, which DeleteFileA was aimed at.
  EXPECT_EQ(ListFolders(s, r), (std::vector<std::string>{"d", "d\\x", "e"})) << "a failed call changed the disk";
  EXPECT_EQ(ListFiles(s, r), std::vector<std::string>{"f"});
}

TEST_F(PlatformTest, NamesWithCharactersWin32RefusesAreInvalid) {
  // The last name is split in two because a hex escape takes as many digits as follow: "\x01b" in
  // one piece would be the single byte 1B.
  for (const char* name : {"a|b", "a<b", "a>b", "a\"b", "a*b", "a?b",
                           "a\x01"
                           "b"}) {
    EXPECT_FALSE(system().CreateDirectoryA(Path(name).c_str())) << name;
    EXPECT_EQ(Error(), 123u) << name;
  }
  EXPECT_EQ(ListFolders(system(), Root()), std::vector<std::string>{});
}

TEST_F(PlatformTest, ComponentLongerThanTheFileSystemTakesIsNotFound) {
  // Going to the root allows a bare name. With the root in front, 256 characters could pass 260 in
  // all and give 206 instead of the answer wanted here.
  ASSERT_TRUE(SetCurrentFolder(Root()));
  const std::string name(256, 'n');  // a relative name: under 260 characters
  EXPECT_FALSE(system().CreateDirectoryA(name.c_str()));
  // The overlong part counts as a name that cannot exist: 2 when it is the last part, 3 below when
  // it is a folder on the way. 255 characters are still taken.
  EXPECT_EQ(Error(), 2u);
  EXPECT_FALSE(system().CreateDirectoryA((name + "\\x").c_str()));
  EXPECT_EQ(Error(), 3u);
  EXPECT_TRUE(system().CreateDirectoryA(std::string(255, 'n').c_str()));
  EXPECT_TRUE(system().RemoveDirectoryA(std::string(255, 'n').c_str())) << "too long for the fixture to remove";
}

// Needs a file system with no room left; the run sets KARAWAKU_FULL_FOLDER
// (a Z:\ path) when it has one, e.g. a tmpfs with few inodes, filled.
TEST_F(PlatformTest, FullFileSystemIsDiskFull) {
  const char* full = std::getenv("KARAWAKU_FULL_FOLDER");
  if (full == nullptr) GTEST_SKIP() << "KARAWAKU_FULL_FOLDER not set (needs a full file system)";
  // 112 is ERROR_DISK_FULL. Both a new folder and a new file are tried, since each needs an entry
  // of its own on the full file system.
  EXPECT_FALSE(system().CreateDirectoryA(Join(full, "karawaku-x").c_str()));
  EXPECT_EQ(Error(), 112u);
  EXPECT_EQ(system().CreateFileA(Join(full, "karawaku-f").c_str(), kAccessWrite, 0, kCreateAlways), kInvalidHandle);
  EXPECT_EQ(Error(), 112u);
}

// Needs a read-only file system; KARAWAKU_READONLY_FOLDER names one (Z:\).
TEST_F(PlatformTest, ReadOnlyFileSystemIsAccessDenied) {
  const char* readOnly = std::getenv("KARAWAKU_READONLY_FOLDER");
  if (readOnly == nullptr) GTEST_SKIP() << "KARAWAKU_READONLY_FOLDER not set (needs a read-only mount)";
  // 5 is ERROR_ACCESS_DENIED, expected for a new folder and a new file alike.
  EXPECT_FALSE(system().CreateDirectoryA(Join(readOnly, "karawaku-x").c_str()));
  EXPECT_EQ(Error(), 5u);
  EXPECT_EQ(system().CreateFileA(Join(readOnly, "karawaku-f").c_str(), kAccessWrite, 0, kCreateAlways), kInvalidHandle);
  EXPECT_EQ(Error(), 5u);
  EXPECT_FALSE(system().RemoveDirectoryA(Join(readOnly, "karawaku-missing").c_str()));
  EXPECT_EQ(Error(), 2u) << "a missing name is reported before the read-only file system";
}

// --- CP932 names whose second byte is 5C ------------------------------------

TEST_F(PlatformTest, NamesWithSecondByte5CAreCreatedListedAndRemoved) {
  const std::string soft = Path(kSoft);
  // The last byte of this path is the 5C of 表. Code that judged by the last byte would take the
  // path as already ending in a separator, and joining the file name below would then go wrong.
  const std::string table = Join(soft, kTable);
  ASSERT_TRUE(system().CreateDirectoryA(soft.c_str())) << Error();
  ASSERT_TRUE(system().CreateDirectoryA(table.c_str())) << Error();
  // The content is the two bytes of ソ as well, so reading it back also shows that file data passes
  // without conversion.
  ASSERT_TRUE(WriteBytes(system(), Join(table, kSoft + ".txt"), "\x83\x5C"));

  EXPECT_EQ(ListFolders(system(), Root()), (std::vector<std::string>{kSoft, kSoft + "\\" + kTable}));
  EXPECT_EQ(ListFiles(system(), Root()), std::vector<std::string>{kSoft + "\\" + kTable + "\\" + kSoft + ".txt"});
  EXPECT_EQ(ReadBytes(system(), Join(table, kSoft + ".txt")), std::string("\x83\x5C"));
  // The dot entries come first because strings compare by unsigned byte: 2E sorts before the lead
  // byte 95.
  EXPECT_EQ(FindNames(Join(soft, "*")), (std::vector<std::string>{".", "..", kTable}));
  EXPECT_EQ(FindNames(Path("\x83\x5C*")), std::vector<std::string>{kSoft}) << "mask starting with ソ";
  EXPECT_EQ(FullPath(Join(soft, "..\\x")), Path("x")) << "the 5C of ソ is no separator";

  // Tried while the folder still holds 表, for error 145, ERROR_DIR_NOT_EMPTY. The removals after
  // it go from the innermost entry outwards, as only empty folders can be removed.
  EXPECT_FALSE(system().RemoveDirectoryA(soft.c_str()));
  EXPECT_EQ(Error(), 145u);
  EXPECT_TRUE(system().DeleteFileA(Join(table, kSoft + ".txt").c_str())) << Error();
  EXPECT_TRUE(system().RemoveDirectoryA(table.c_str())) << Error();
  EXPECT_TRUE(system().RemoveDirectoryA(soft.c_str())) << Error();
  // A pattern without a wildcard looks for the entry itself, so 2 shows that the folder is gone
  // from its parent.
  EXPECT_EQ(FindNames(soft), std::vector<std::string>{"<error 2>"});
}

// --- the 260-character limit -----------------------------------------------

class PathLimitTest : public PlatformTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // A path of exactly length characters below root, built of unit (one
  // character, one or two bytes); its folders up to the last are made.
  std::string PathOf(std::size_t length) {
    const std::string unit = GetParam();
    std::string path = Root();
    // Counts the root by its bytes, which equals its characters as long as the root is plain
    // ASCII.
    std::size_t characters = path.size();
    // Each round adds a separator and 79 units, 80 characters. With a root of 20 and length 260
    // the count goes 20, 100, 180 and stops, as 180 + 81 is not below 260. The last name then has
    // 79 units. The condition keeps that name at 80 units or fewer, and leaves at least one unit
    // for it after a round.
    while (characters + 1 + 80 < length) {  // 80 ソ are 240 UTF-8 bytes: within NAME_MAX
      path += "\\";
      for (int i = 0; i < 79; ++i) path += unit;
      characters += 80;
      // 183 is fine here: a test asks for several lengths, and the paths share their leading
      // folders.
      EXPECT_TRUE(system().CreateDirectoryA(path.c_str()) || Error() == 183) << Error();
    }
    path += "\\";
    // The first ++characters accounts for the separator just added. The last name is only spelled
    // out, not created, so the caller decides what to do with it.
    for (++characters; characters < length; ++characters) path += unit;
    return path;
  }
};

TEST_P(PathLimitTest, NamesUpTo260CharactersAreTakenAndLongerAre206) {
  // For ソ the path takes well over 260 bytes, so it can pass only where the limit counts
  // characters.
  const std::string atLimit = PathOf(260);
  EXPECT_TRUE(system().CreateDirectoryA(atLimit.c_str())) << Error();
  EXPECT_EQ(FindNames(atLimit).size(), 1u);
  const std::string over = PathOf(261);
  EXPECT_FALSE(system().CreateDirectoryA(over.c_str()));
  EXPECT_EQ(Error(), 206u);
  // 259 characters and the two of "\*" make 261, although the folder alone would be within the
  // limit.
  EXPECT_EQ(FindNames(PathOf(259) + "\\*").front(), "<error 206>") << "the pattern counts, not the folder";

  // GetFullPathNameA needs room for the result and its NUL in 260.
  EXPECT_NE(FullPath(PathOf(259)).front(), '<');
  // 260 characters and the NUL need 261 places, so this call refuses a path that CreateDirectoryA
  // has just taken.
  EXPECT_EQ(FullPath(atLimit), "<error 206>");
  EXPECT_TRUE(system().RemoveDirectoryA(atLimit.c_str())) << Error();
}

TEST_P(PathLimitTest, TheLimitIsOnTheNameGivenNotOnTheFullPath) {
  // 250 characters, a separator and the 16 of "child-beyond-260" make a full path of 267, while
  // the name handed to the calls stays at 16. Only the current directory makes that difference.
  const std::string deep = PathOf(250);
  ASSERT_TRUE(system().CreateDirectoryA(deep.c_str())) << Error();
  ASSERT_TRUE(SetCurrentFolder(deep));
  EXPECT_TRUE(system().CreateDirectoryA("child-beyond-260")) << Error();
  EXPECT_TRUE(WriteBytes(system(), "child-beyond-260\\file", "x")) << Error();
  EXPECT_EQ(ReadBytes(system(), "child-beyond-260\\file"), std::string("x"));
  // Beyond what the fixture can reach by full path: removed from here.
  EXPECT_TRUE(system().DeleteFileA("child-beyond-260\\file")) << Error();
  EXPECT_TRUE(system().RemoveDirectoryA("child-beyond-260")) << Error();
}

// The suffixes are written out because a test name may hold only ASCII letters, digits and
// underscores, which rules out the parameter ソ itself.
INSTANTIATE_TEST_SUITE_P(AsciiAndDoubleByte, PathLimitTest, ::testing::Values("a", "ソ"),
                         [](const auto& info) { return info.index == 0 ? "Ascii" : "DoubleByte"; });

// --- current directory and full path names ----------------------------------

TEST_F(PlatformTest, CurrentDirectoryAtTheRootKeepsItsSeparatorElsewhereNot) {
  char buffer[300];
  ASSERT_TRUE(SetCurrentFolder("Z:\\"));
  // Success returns the length without the NUL, a buffer too small the size with it. "Z:\"
  // therefore gives 4 for a size of 3, but 3 for a size of 4. A caller tells the two apart by
  // comparing the result with the size passed in.
  EXPECT_EQ(system().GetCurrentDirectoryA(3, buffer), 4u) << "too small: the size needed";
  EXPECT_EQ(system().GetCurrentDirectoryA(4, buffer), 3u);
  EXPECT_STREQ(buffer, "Z:\\");

  ASSERT_TRUE(system().CreateDirectoryA(Path(kSoft).c_str()));
  ASSERT_TRUE(SetCurrentFolder(Path(kSoft)));
  const std::string expected = Path(kSoft);
  // The sizes here are bytes, not characters: each double-byte character of the folder name counts
  // twice.
  const auto length = static_cast<std::uint32_t>(expected.size());
  EXPECT_EQ(system().GetCurrentDirectoryA(length, buffer), length + 1);
  EXPECT_EQ(system().GetCurrentDirectoryA(length + 1, buffer), length);
  EXPECT_EQ(std::string(buffer), expected);
}

// A folder in use as the current directory is not removed: Windows refuses
// it as in use, and so does the POSIX layer.
TEST_F(PlatformTest, TheCurrentDirectoryIsNotRemoved) {
  const std::string folder = Path("current");
  ASSERT_TRUE(system().CreateDirectoryA(folder.c_str()));
  ASSERT_TRUE(SetCurrentFolder(folder));
  const bool removed = system().RemoveDirectoryA(folder.c_str());
  const std::uint32_t error = Error();
  // The result and the error are kept before this call, which may change the last error. Once it
  // is done the folder is no longer in use.
  ASSERT_TRUE(SetCurrentFolder(Root()));
  EXPECT_FALSE(removed);
  EXPECT_EQ(error, kErrorSharingViolation);
  EXPECT_EQ(ListFolders(system(), Root()), std::vector<std::string>{"current"});
}

TEST_F(PlatformTest, FullPathNamesFollowWin32Rules) {
  // The relative rows, and "Z:" and "Z:a" too, resolve against the current directory, so it has to
  // be the root before the table runs.
  ASSERT_TRUE(SetCurrentFolder(Root()));
  const std::string r = Root();
  // Dots and spaces at the end are treated by position. The last part loses them all, so "a ."
  // becomes "a". A part in the middle loses a single dot and keeps its space: "a..\b" becomes
  // "a.\b" and "...\b" becomes "..\b", which is not resolved again. Repeated separators shrink to
  // one, a closing one stays, and the case of the drive letter is kept.
  struct Case {
    std::string name, full;
  };
  // clang-format off
  const Case cases[] = {
      {"Z:\\tmp\\\\a", "Z:\\tmp\\a"},
      {"Z:\\tmp\\.\\a\\..\\b", "Z:\\tmp\\b"},
      {"Z:/tmp/a", "Z:\\tmp\\a"},
      {"Z:\\tmp\\a\\", "Z:\\tmp\\a\\"},
      {"Z:\\tmp\\a\\\\", "Z:\\tmp\\a\\"},
      {"Z:\\..", "Z:\\"},
      {"Z:\\tmp\\..\\..", "Z:\\"},
      {"z:\\tmp", "z:\\tmp"},
      {"\\tmp\\a", "Z:\\tmp\\a"},
      {"/tmp/a", "Z:\\tmp\\a"},
      {"a\\b", r + "\\a\\b"},
      {"a\\\\\\b", r + "\\a\\b"},
      {".", r},
      {"..", "Z:\\tmp"},
      {"a\\.", r + "\\a"},
      {"a\\.\\", r + "\\a\\"},
      {"a.", r + "\\a"},
      {"a .", r + "\\a"},
      {"Z:\\tmp\\a.\\b", "Z:\\tmp\\a\\b"},
      {"Z:\\tmp\\a..\\b", "Z:\\tmp\\a.\\b"},
      {"Z:\\tmp\\...\\b", "Z:\\tmp\\..\\b"},
      {"Z:\\tmp\\a \\b", "Z:\\tmp\\a \\b"},
      {"Z:\\tmp\\ab.txt.", "Z:\\tmp\\ab.txt"},
      {"Z:", r + "\\"},
      {"Z:a", r + "\\a"},
      {"Q:", "Q:\\"},
      {"Q:\\x", "Q:\\x"},
      {"Z:\\tmp\\" + kTable + "\\b", "Z:\\tmp\\" + kTable + "\\b"},
      {"Z:\\tmp\\" + kSoft + "\\..\\c", "Z:\\tmp\\c"},
      {kTable + "\\.", r + "\\" + kTable},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(FullPath(c.name), c.full) << "GetFullPathNameA(\"" << c.name << "\")";

  char buffer[64];
  const std::string name = "Z:\\tmp\\abc";  // 10 characters
  EXPECT_EQ(system().GetFullPathNameA(name.c_str(), 10, buffer), 11u) << "too small: the size needed";
  // 11 places just hold the 10 characters and the NUL; the return leaves the NUL out.
  EXPECT_EQ(system().GetFullPathNameA(name.c_str(), 11, buffer), 10u);
  EXPECT_STREQ(buffer, "Z:\\tmp\\abc");
}

// --- enumeration -------------------------------------------------------------

TEST_F(PlatformTest, MasksMatchAsWin32Does) {
  ASSERT_TRUE(system().CreateDirectoryA(Path("d").c_str()));
  ASSERT_TRUE(system().CreateDirectoryA(Path(".hdir").c_str()));
  for (const char* file : {"f.txt", "noext", ".hid", "ro"}) ASSERT_TRUE(WriteBytes(system(), Path(file), "x"));
  ASSERT_TRUE(SetReadOnly(Path("ro"), true));

  // The attributes are sums of the Win32 bits 1 read-only, 2 hidden, 10 directory and 20 archive,
  // in hex. A leading dot must show as hidden, so ".hid" is 22 and ".hdir" 12, while the entries
  // "." and ".." stay plain folders.
  const std::vector<Entry> every = {{".", 0x10}, {"..", 0x10},    {".hdir", 0x12}, {".hid", 0x22},
                                    {"d", 0x10}, {"f.txt", 0x20}, {"noext", 0x20}, {"ro", 0x21}};
  EXPECT_EQ(Find(Path("*")), every);
  EXPECT_EQ(Find(Path("*.*")), every) << "*.* takes names without a dot too";
  EXPECT_EQ(Find(Path("*.")), every) << "a trailing dot of the mask is dropped";
  EXPECT_EQ(Find(Path("*"), true), every) << "the kind first, the rest on request: the same answers";

  // A mask must cover the whole name, so "*.t" does not take "f.txt". "?" stands for one
  // character, the dot included: "f?txt" finds "f.txt", and "?" finds the entry ".". Letter case
  // is ignored, and finding nothing is error 2, not an empty list.
  struct Case {
    const char* mask;
    std::vector<std::string> names;
  };
  // clang-format off
  const Case cases[] = {
      {"*.txt", {"f.txt"}},
      {"f?txt", {"f.txt"}},
      {"f.tx?", {"f.txt"}},
      {"?", {".", "d"}},
      {"??", {"..", "ro"}},
      {"F.TXT", {"f.txt"}},
      {"N*", {"noext"}},
      {"*xt", {"f.txt", "noext"}},
      {"f*t", {"f.txt"}},
      {"*.t", {"<error 2>"}},
      {"f.txt.", {"f.txt"}},
      {".*", {".", "..", ".hdir", ".hid"}},
      {"d", {"d"}},
      {"zz*", {"<error 2>"}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(FindNames(Path(c.mask)), c.names) << "mask " << c.mask;

  // The entry bears the folder's own name and not ".", so the expected name is cut from the root
  // path after its last separator.
  EXPECT_EQ(Find(Path(".")), (std::vector<Entry>{{Root().substr(Root().rfind('\\') + 1), 0x10}}))
      << "\".\" names the folder itself";
  EXPECT_EQ(FindNames(Path("d\\")), std::vector<std::string>{"<error 2>"});
  // The bit has to come off again, because a read-only file cannot be deleted.
  EXPECT_TRUE(SetReadOnly(Path("ro"), false));
}

TEST_F(PlatformTest, ReadOnlyFileIsNotDeleted) {
  ASSERT_TRUE(WriteBytes(system(), Path("ro"), "x"));
  ASSERT_TRUE(SetReadOnly(Path("ro"), true));
  // The refusal must come from the attribute alone: the same delete succeeds below once the bit is
  // cleared.
  EXPECT_FALSE(system().DeleteFileA(Path("ro").c_str()));
  EXPECT_EQ(Error(), 5u);
  EXPECT_TRUE(SetReadOnly(Path("ro"), false));
  EXPECT_TRUE(system().DeleteFileA(Path("ro").c_str())) << Error();
}

TEST_F(PlatformTest, DriveRootListsNoDotEntries) {
  // What else lies in the drive root differs by machine, so only the dot entries and "tmp" are
  // counted instead of comparing a full list.
  const std::vector<std::string> names = FindNames("Z:\\*");
  EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0) << ::testing::PrintToString(names);
  EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0) << ::testing::PrintToString(names);
  EXPECT_EQ(std::count(names.begin(), names.end(), "tmp"), 1) << ::testing::PrintToString(names);
  // Compares two separate listings, so nothing may add or remove entries in the drive root between
  // them.
  EXPECT_EQ(FindNames("Z:\\*.*"), names);
  EXPECT_EQ(Find("Z:\\tmp"), (std::vector<Entry>{{"tmp", 0x10}}));
  EXPECT_EQ(FindNames("Z:\\"), std::vector<std::string>{"<error 2>"});
}

TEST_F(PlatformTest, NamesWithoutCp932FormComeBackWithQuestionMarks) {
  ASSERT_TRUE(MakeFilesNamedOutsideCp932(Root()));
  EXPECT_EQ(FindNames(Path("*")), (std::vector<std::string>{".", "..", "?", "??"}));
  EXPECT_EQ(FindNames(Path("?")), (std::vector<std::string>{".", "?"}));
  EXPECT_EQ(system().CreateFileA(Path("?").c_str(), kAccessRead, kShareRead, kOpenExisting), kInvalidHandle);
  EXPECT_EQ(Error(), 123u) << "the name given back opens nothing";
  // These files go through a helper of their own, since the names that a listing gives back cannot
  // be used to open or delete them.
  EXPECT_TRUE(RemoveFilesNamedOutsideCp932(Root()));
}

// A name with no exact CP932 form is given as "?" for those characters,
// never as another name; a link is listed with the reparse-point bit.
TEST_F(PlatformTest, ListedNamesAreExactOrRefusedAndLinksAreMarked) {
  const std::string host = HostPath(Root());
  // The names are UTF-8 and made on the host side, as the calls with CP932 names could not express
  // them. The first is 価格¥100, split before "100" so that the digits do not join the hex escape.
  // Its yen sign must come back as "?": turned into the byte 5C it would read as a separator.
  for (const char* name : {"/\xE4\xBE\xA1\xE6\xA0\xBC\xC2\xA5"
                           "100",
                           "/\xE3\x80\x9C", "/\xE2\x88\x92", "/\xC3\xA9", "/d/x"}) {
    ASSERT_TRUE(MakeHostFolders(host + name)) << name;
  }
  ASSERT_TRUE(MakeHostLink(host + "/lnk", "d"));
  // 410 is the directory bit 10 plus the reparse-point bit 400. The three "?" entries are equal in
  // name and attributes, so their order after sorting does not matter.
  const std::vector<Entry> listed = {{".", 0x10}, {"..", 0x10}, {"?", 0x10},  // 〜 U+301C, − U+2212, é: no exact form
                                     {"?", 0x10}, {"?", 0x10},  {"d", 0x10}, {"lnk", 0x410}, {"価格?100", 0x10}};
  EXPECT_EQ(Find(Path("*")), listed);
  EXPECT_EQ(Find(Path("*"), true), listed) << "the kind first";
  EXPECT_TRUE(RemoveHostTree(host + "/lnk"));
  for (const char* name : {"/\xE4\xBE\xA1\xE6\xA0\xBC\xC2\xA5"
                           "100",
                           "/\xE3\x80\x9C", "/\xE2\x88\x92", "/\xC3\xA9"}) {
    EXPECT_TRUE(RemoveHostTree(host + name)) << name;
  }
}

TEST_F(PlatformTest, LongPathNamesAreTheFoldersAsHeldWithLinksResolved) {
  ASSERT_TRUE(MakeFolders(system(), Path("d\\x")));
  ASSERT_TRUE(MakeHostLink(HostPath(Root()) + "/lnk", "d"));
  // Reports failures in the form FullPath uses, so the rows can state an error in place of a path.
  auto held = [&](const std::string& name) {
    char buffer[1024] = {};
    const std::uint32_t length = system().GetLongPathNameA(name.c_str(), sizeof buffer, buffer);
    return length == 0 || length >= sizeof buffer ? "<error " + std::to_string(Error()) + ">" : std::string(buffer);
  };
  // The answer names the folder a link leads to, so "lnk\x" becomes "d\x", and a closing separator
  // is kept. Unlike GetFullPathNameA, this call needs the path to exist: 2 for a missing last
  // part, 3 for a missing parent.
  struct Case {
    std::string name, held;
    // clang-format off
  } cases[] = {
      {Path("d\\x"), Path("d\\x")},
      {Path("d\\"), Path("d") + "\\"},
      {Path("lnk\\x"), Path("d\\x")},
      {Path("lnk"), Path("d")},
      {Path("d\\..\\d"), Path("d")},
      {"Z:\\", "Z:\\"},
      {Path("no"), "<error 2>"},
      {Path("no\\x"), "<error 3>"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(held(c.name), c.held) << "GetLongPathNameA(\"" << c.name << "\")";
  char small[4];
  // Four bytes cannot hold the path, so the return is its length plus one for the NUL, as with the
  // other calls that fill a buffer.
  EXPECT_EQ(system().GetLongPathNameA(Path("d").c_str(), sizeof small, small), Path("d").size() + 1)
      << "the size needed";
  EXPECT_TRUE(RemoveHostTree(HostPath(Root()) + "/lnk"));
}

// A removal goes only where the name leads without a link: a link on the
// way is a path that is not there (3), a link as the last part a folder that
// is not there (2). Neither the link nor what it points at goes.
TEST_F(PlatformTest, RemovalFollowsNoLink) {
  ASSERT_TRUE(MakeFolders(system(), Path("d\\x")));
  const std::string host = HostPath(Root());
  ASSERT_TRUE(MakeHostLink(host + "/lnk", "d"));
  // The two links cover both positions: lnk stands in the middle of a path to x, and xl is itself
  // the last part of one.
  ASSERT_TRUE(MakeHostLink(host + "/xl", "d/x"));
  struct Case {
    std::string name;
    std::uint32_t error;
    // clang-format off
  } cases[] = {
      {Path("lnk\\x"), 3},
      {Path("lnk\\x\\"), 3},
      {Path("xl"), 2},
      {Path("xl\\"), 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_FALSE(system().RemoveDirectoryA(c.name.c_str())) << c.name;
    EXPECT_EQ(Error(), c.error) << c.name;
  }
  // The target tree is checked from the host side, and the links by a listing with their
  // reparse-point bit, so neither kind of loss can hide.
  EXPECT_EQ(HostFolders(host), (std::vector<std::string>{"d", "d/x"}));
  EXPECT_EQ(Find(Path("*l*")), (std::vector<Entry>{{"lnk", 0x410}, {"xl", 0x410}}));
  EXPECT_TRUE(RemoveHostTree(host + "/lnk"));
  EXPECT_TRUE(RemoveHostTree(host + "/xl"));
  // The same folder goes when named without a link, which shows that the refusals above were due
  // to the links and not to the folder.
  EXPECT_TRUE(system().RemoveDirectoryA(Path("d\\x").c_str())) << Error();
}

// --- files ------------------------------------------------------------------

TEST_F(PlatformTest, CreationDispositionsReportWhetherTheFileExisted) {
  struct Case {
    std::uint32_t creation;
    bool exists;
    std::uint32_t error;  // GetLastError after success
  };
  const Case cases[] = {
      {kCreateAlways, false, 0}, {kCreateAlways, true, 183}, {kOpenAlways, false, 0},
      {kOpenAlways, true, 183},  {kCreateNew, false, 0},     {kOpenExisting, true, 0},
  };
  for (const Case& c : cases) {
    const std::string name = Path("f");
    // Clears what the round before left. The result is ignored, as in the first round there is no
    // file yet.
    system().DeleteFileA(name.c_str());
    if (c.exists) {
      ASSERT_TRUE(WriteBytes(system(), name, "old"));
    }
    // With a known 2 in place, a row that expects 0 passes only if the successful CreateFileA
    // itself resets the last error.
    system().RemoveDirectoryA(Path("none").c_str());  // leaves 2 as the last error
    const SystemHandle file = system().CreateFileA(name.c_str(), kAccessWrite, 0, c.creation);
    ASSERT_NE(file, kInvalidHandle) << "creation " << c.creation << " exists " << c.exists;
    // Read before CloseHandle, which could overwrite it. 183 on a success is how a caller learns
    // that the file was already there.
    EXPECT_EQ(Error(), c.error) << "creation " << c.creation << " exists " << c.exists;
    EXPECT_TRUE(system().CloseHandle(file));
    const bool truncates = c.creation == kCreateAlways;
    // Only kCreateAlways empties a file that exists; the other openings keep "old". A new file
    // reads as empty text.
    EXPECT_EQ(ReadBytes(system(), name), std::string(c.exists && !truncates ? "old" : "")) << "creation " << c.creation;
  }
}

// Win32 sharing, kept by both layers: while one handle holds the file
// (opened as a work file mode asks: "O" write sharing read, "I" read sharing
// both, "A" and "R" read and write), what another open and a delete get: 32
// for a conflict. An open without access conflicts with nothing.
TEST_F(PlatformTest, OpenFilesShareAsWin32Rules) {
  struct Open {
    const char* mode;
    std::uint32_t access, share;
  };
  const std::uint32_t both = kShareRead | kShareWrite;
  const Open input{"I", kAccessRead, both}, output{"O", kAccessWrite, kShareRead},
      append{"A", kAccessRead | kAccessWrite, kShareRead}, record{"R", kAccessRead | kAccessWrite, both},
      none{"none", kAccessNone, both};
  // This order is the order of the columns in the table below; a change here must be made there
  // too.
  const Open others[] = {input, none, append, record, output};
  // A pair fits only if each side shares what the other one accesses. With "R" held, a second "R"
  // opens, but "A" gets 32: it shares only reading while the holder can write. With "O" held, "I"
  // opens, since it asks for reading and shares writing. The delete fails beside a holder with
  // real access, even "I", as none of them shares deletion.
  struct Case {
    Open held;
    std::uint32_t open[std::size(others)];  // the error of each other open, 0 when it opens
    std::uint32_t remove;                   // the error of the delete
    // clang-format off
  } cases[] = {
      {output, { 0, 0, 32, 32, 32}, 32},
      {input,  { 0, 0,  0,  0,  0}, 32},
      {append, { 0, 0, 32, 32, 32}, 32},
      {record, { 0, 0, 32,  0, 32}, 32},
      {none,   { 0, 0,  0,  0,  0},  0},
  };
  // clang-format on
  const std::string name = Path("f");
  for (const Case& c : cases) {
    // Written anew in each round, because the delete may have removed the file in the one before.
    ASSERT_TRUE(WriteBytes(system(), name, "data"));
    const SystemHandle held = system().CreateFileA(name.c_str(), c.held.access, c.held.share, kOpenExisting);
    ASSERT_NE(held, kInvalidHandle) << c.held.mode;
    for (std::size_t i = 0; i < std::size(others); ++i) {
      const SystemHandle other = system().CreateFileA(name.c_str(), others[i].access, others[i].share, kOpenAlways);
      // Error() counts only after a failure: opening an existing file with kOpenAlways succeeds
      // with 183 as the last error, which would look like a conflict here.
      EXPECT_EQ(other == kInvalidHandle ? Error() : 0u, c.open[i]) << others[i].mode << " while " << c.held.mode;
      // Closed at once, so that the next opening is measured against the held handle alone.
      if (other != kInvalidHandle) {
        EXPECT_TRUE(system().CloseHandle(other));
      }
    }
    EXPECT_EQ(system().DeleteFileA(name.c_str()) ? 0u : Error(), c.remove) << "delete while " << c.held.mode;
    EXPECT_TRUE(system().CloseHandle(held));
    // Looked at after the held handle is closed, so the sharing rules cannot hinder the reading.
    // The file must still be there exactly when the delete was refused.
    EXPECT_EQ(ReadBytes(system(), name).has_value(), c.remove != 0) << c.held.mode;
    system().DeleteFileA(name.c_str());
  }
}

TEST_F(PlatformTest, ReadWriteAndFilePointer) {
  const SystemHandle file = system().CreateFileA(Path("f").c_str(), kAccessWrite, 0, kCreateNew);
  ASSERT_NE(file, kInvalidHandle);
  std::uint32_t done = 0;
  EXPECT_TRUE(system().WriteFile(file, "hello", 5, &done));
  EXPECT_EQ(done, 5u);
  char buffer[16];
  EXPECT_FALSE(system().ReadFile(file, buffer, sizeof buffer, &done));
  EXPECT_EQ(Error(), 5u) << "read on a write-only handle";
  struct Case {
    std::int32_t distance;
    std::uint32_t method, position;
  };
  // The moves build on each other, from position 5 after the write: back 2 to 3, then 10 past the
  // end to 15, then 1, then the end. That last 5 shows that the move to 15 did not lengthen the
  // file.
  for (const Case& c :
       {Case{-2, kFileCurrent, 3}, Case{10, kFileEnd, 15}, Case{1, kFileBegin, 1}, Case{0, kFileEnd, 5}}) {
    EXPECT_EQ(system().SetFilePointer(file, c.distance, c.method), c.position) << c.distance << " from " << c.method;
  }
  // The refused move must leave the pointer at 5, where the "!" below then lands and makes
  // "hello!".
  EXPECT_EQ(system().SetFilePointer(file, -1, kFileBegin), kInvalidSetFilePointer);
  EXPECT_EQ(Error(), 131u) << "ERROR_NEGATIVE_SEEK";
  EXPECT_TRUE(system().WriteFile(file, "!", 1, &done));
  EXPECT_TRUE(system().CloseHandle(file));
  EXPECT_EQ(ReadBytes(system(), Path("f")), std::string("hello!"));

  const SystemHandle reader = system().CreateFileA(Path("f").c_str(), kAccessRead, kShareRead, kOpenExisting);
  ASSERT_NE(reader, kInvalidHandle);
  // A refused write must also leave the content alone: the read after it still gets 6 bytes.
  EXPECT_FALSE(system().WriteFile(reader, "x", 1, &done));
  EXPECT_EQ(Error(), 5u) << "write on a read-only handle";
  EXPECT_TRUE(system().ReadFile(reader, buffer, sizeof buffer, &done));
  EXPECT_EQ(done, 6u);
  EXPECT_TRUE(system().ReadFile(reader, buffer, sizeof buffer, &done));
  EXPECT_EQ(done, 0u) << "at the end: success, nothing read";
  EXPECT_TRUE(system().CloseHandle(reader));
}

// --- CharNextA -----------------------------------------------------------------

TEST(CharNextA, StepsOverDoubleByteCharacters) {
  Platform& system = SystemPlatform();
  // The rows mark the edges of the lead bytes: E0 and FC start a pair, while 80, A0, B1 and FD
  // stand alone. A lead byte right before the NUL steps by 1, so the scan cannot run past the end,
  // and on the NUL itself the step is 0.
  struct Case {
    const char* text;
    int step;
  };
  // clang-format off
  const Case cases[] = {
      {"ab", 1},        {"\x83\x5C" "a", 2}, {"\x95\x5C", 2}, {"\xE0\x40", 2}, {"\xFC\x40", 2},
      {"\x83", 1},      {"", 0},             {"\xA0x", 1},    {"\xB1x", 1},    {"\xFD" "x", 1},
      {"\x80x", 1},     {"\\a", 1},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(system.CharNextA(c.text) - c.text, c.step) << "text " << c.text;

  const std::string path = "Z:\\" + kSoft + "\\" + kTable;
  int characters = 0;
  int separators = 0;
  for (const char* p = path.c_str(); *p != '\0'; p = system.CharNextA(p), ++characters) separators += *p == '\\';
  EXPECT_EQ(characters, 8);
  EXPECT_EQ(separators, 2) << "the second bytes 5C are no separators";
}

}  // namespace
}  // namespace karawaku::test
