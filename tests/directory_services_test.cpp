// Directory services through the real calls: the path split, one folder made
// and removed, and the find slots' states and fields.
#include "services/directory_services.h"

#include <gtest/gtest.h>

#include "tests/support/folder_test.h"

namespace karawaku {
namespace {

// The extension starts at the last dot of the last component: "a.b.c" gives "a.b" and ".c", while
// the dot in "C:\a.d\name" stays in the directory. A drive needs a letter before the colon, so
// "1:\x" has an empty drive and "1:\" as its directory.
TEST(SplitPathTest, Parts) {
  struct Case {
    Text path, drive, directory, name, extension;
    // clang-format off
  } cases[] = {
      {"C:\\data\\work\\DUMMY", "C:", "\\data\\work\\", "DUMMY", ""},
      {"C:\\DUMMY", "C:", "\\", "DUMMY", ""},
      {"a.b.c", "", "", "a.b", ".c"},
      {"C:\\a.d\\name", "C:", "\\a.d\\", "name", ""},
      {"\\\\server\\share\\dir\\f.txt", "\\\\server\\share", "\\dir\\", "f", ".txt"},
      {"\\\\server", "\\\\server", "", "", ""},
      {"D:\\x\\ソフト\\DUMMY", "D:", "\\x\\ソフト\\", "DUMMY", ""},
      {"D:\\x\\ソ", "D:", "\\x\\", "ソ", ""},   // 83 5C: the name, not a separator
      {"D:\\表.txt", "D:", "\\", "表", ".txt"},  // 95 5C
      {"1:\\x", "", "1:\\", "x", ""},
      {"", "", "", "", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    PathParts parts = SplitPath(SystemPlatform(), c.path);
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
    // The directory keeps both its separators and the extension its dot, so the four parts joined
    // give the path back byte for byte.
    EXPECT_EQ(parts.drive + parts.directory + parts.name + parts.extension, c.path);
  }
}

// Each letter has a fixed place, D then R then A, with "-" where the attribute is absent; hidden
// has no letter, so alone it gives "---".
TEST(AttributeTextTest, Letters) {
  EXPECT_EQ(AttributeText(kAttributeDirectory), "D--");
  EXPECT_EQ(AttributeText(kAttributeReadOnly | kAttributeArchive), "-RA");
  EXPECT_EQ(AttributeText(kAttributeHidden), "---");
}

class DirectoryServicesTest : public FolderTest {
 protected:
  void TearDown() override {
    // Tests may leave slots open; closing a closed one does nothing, so the loop needs no check.
    for (int slot = 1; slot <= kFindSlots; ++slot) dirs.CloseFindSlot(slot);  // Windows keeps searched folders
    FolderTest::TearDown();
  }

  DirectoryServices dirs{SystemPlatform()};
};

TEST_F(DirectoryServicesTest, MakesEnumeratesAndRemovesANameWithA5CSecondByte) {
  const Text folder = Path("ソフト");
  dirs.MakeFolder(folder);
  EXPECT_EQ(CodeOf([&] { dirs.MakeFolder(folder); }), 64);
  dirs.MakeFolder(folder + "\\表");
  WriteFile(folder + "\\file.txt", "x");

  dirs.OpenFindSlot(folder + "\\*.*", 1);
  std::vector<Text> entries;
  // The advance comes before the end test, which fails with 5 on a slot not yet advanced.
  for (dirs.NextFindEntry(1); !dirs.FindSlotEnded(1); dirs.NextFindEntry(1)) {
    // Only the D place is compared, so the result does not hang on the archive or read-only
    // attribute of the new entries.
    entries.push_back(dirs.FindEntryField(1, kEntryName) + " " +
                      dirs.FindEntryField(1, kEntryAttributeText).substr(0, 1));
  }
  // Closed before the removals, so that the 75 below comes from the entries and not from a search
  // still open.
  dirs.CloseFindSlot(1);
  // The order in which a file system lists entries is not fixed.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<Text>{". D", ".. D", "file.txt -", "表 D"}));

  EXPECT_EQ(CodeOf([&] { dirs.RemoveFolder(folder); }), 75);  // not empty (145): entries present
  dirs.RemoveFolder(folder + "\\表");
  EXPECT_EQ(CodeOf([&] { dirs.RemoveFolder(folder + "\\表"); }), 63);
  EXPECT_EQ(CodeOf([&] { dirs.MakeFolder(Path("missing\\child")); }), 63);
}

TEST_F(DirectoryServicesTest, SlotStates) {
  dirs.OpenFindSlot(Path("missing") + "\\*.*", 1);
  EXPECT_EQ(CodeOf([&] { dirs.FindSlotEnded(1); }), 5);  // before the first advance
  dirs.NextFindEntry(1);                                 // a missing folder gives no entry, no failure
  EXPECT_EQ(dirs.FindSlotEnded(1), -1);
  EXPECT_EQ(CodeOf([&] { dirs.NextFindEntry(1); }), 54);
  // A slot that has reached its end still counts as open, so it must be closed before it is used
  // again.
  EXPECT_EQ(CodeOf([&] { dirs.OpenFindSlot(Root() + "\\*.*", 1); }), 52);
  dirs.CloseFindSlot(1);
  dirs.CloseFindSlot(1);  // closing a closed slot does nothing
  // Slot 2 is never opened here. Field kind 5 on it gives 5 and not 57, so the kind is checked
  // before the slot's state.
  struct Case {
    const char* what;
    std::function<void()> call;
    FailureCode code;
    // clang-format off
  } cases[] = {
      {"slot 17", [&] { dirs.OpenFindSlot("x", 17); }, 50},
      {"slot 0", [&] { dirs.NextFindEntry(0); }, 50},
      {"closed slot", [&] { dirs.NextFindEntry(2); }, 57},
      {"field of a closed slot", [&] { dirs.FindEntryField(2, kEntryName); }, 57},
      {"field kind 5", [&] { dirs.FindEntryField(2, 5); }, 5},
      {"pattern over 260", [&] { dirs.OpenFindSlot(Text(261, 'p'), 2); }, 5},
      {"make over 260", [&] { dirs.MakeFolder(Text(261, 'p')); }, 5},
      {"remove over 260", [&] { dirs.RemoveFolder(Text(261, 'p')); }, 5},
      {"close slot 99", [&] { dirs.CloseFindSlot(99); }, 50},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
  // The refused opens, slot 17 and the long pattern, must leave no slot taken.
  EXPECT_EQ(dirs.OpenSlotCount(), 0);
}

// All slots search the same folder at once, and each must keep its own place in it.
TEST_F(DirectoryServicesTest, SixteenSlotsAtOnce) {
  for (int slot = 1; slot <= kFindSlots; ++slot) dirs.OpenFindSlot(Root() + "\\*.*", slot);
  for (int slot = 1; slot <= kFindSlots; ++slot) {
    dirs.NextFindEntry(slot);
    EXPECT_EQ(dirs.FindSlotEnded(slot), 0);
  }
  EXPECT_EQ(dirs.OpenSlotCount(), kFindSlots);
}

}  // namespace
}  // namespace karawaku
