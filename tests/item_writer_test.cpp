// The item writer's lines on the panel and in files.
#include "ui/item_writer.h"

#include <gtest/gtest.h>

#include "tests/support/job_fixture.h"

namespace karawaku {
namespace {

// Drives one ItemWriter over a scripted panel and real work files, comparing screen rows and file
// bytes. Each test selects an output first, and the items that follow go there. The separator
// given with an item decides what comes after it: nothing, the next zone or a new line.
class ItemWriterTest : public FolderTest {
 protected:
  ScriptedShell shell{SystemPlatform()};
  WorkFiles files{SystemPlatform()};
  // Declared last because it is built from shell and files, and members are constructed in
  // declaration order.
  ItemWriter writer{shell, files};
};

TEST_F(ItemWriterTest, AnItemThatDoesNotFitStartsANewRowOnThePanel) {
  writer.SelectPanelOutput(kMainWindow);
  writer.WriteTextItem(" ", NoSeparator);
  // The blank leaves 119 of 120 columns, so the item moves to row 1 whole. Filling that row
  // already takes the cursor to row 2, and EndLine then moves it to row 3.
  writer.WriteTextItem(Text(120, 'x'), EndLine);
  const TextScreen& screen = shell.Screen();
  EXPECT_EQ(screen.RowText(0), Text(120, ' '));
  EXPECT_EQ(screen.RowText(1), Text(120, 'x'));
  EXPECT_EQ(screen.RowText(2), Text(120, ' '));  // the full row is followed by an empty one
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST_F(ItemWriterTest, NumbersTabsAndZonesOnThePanel) {
  writer.SelectPanelOutput(kMainWindow);
  writer.WriteNumberItem(5, NoSeparator);
  writer.WriteShortItem(-7, NoSeparator);
  writer.WriteLongItem(123, EndLine);
  // The TAB takes "c" to column 8, and the next zone starts at column 14, counting from 0.
  writer.WriteTextItem("ab\tc", NextZone);
  writer.WriteTextItem("d", EndLine);
  // A TAB counts from the panel column, not from where its item starts.
  writer.WriteTextItem("abc", NoSeparator);
  // "d" lands in column 3 and the TAB leads to column 8; counted from the item's start, it would
  // put "e" in column 11.
  writer.WriteTextItem("d\te", EndLine);
  EXPECT_EQ(shell.Screen().RowText(0).substr(0, 12), " 5 -7  123  ");
  EXPECT_EQ(shell.Screen().RowText(1).substr(0, 16), "ab      c     d ");
  EXPECT_EQ(shell.Screen().RowText(2).substr(0, 10), "abcd    e ");
}

TEST_F(ItemWriterTest, FilesGetTheSameBytesWithoutLineBreaksOrTabExpansion) {
  files.OpenWorkFile(Path("f.txt"), 2, "O");
  writer.SelectFileOutput(2);
  writer.WriteTextItem(Text(300, 'x') + "\t", NoSeparator);
  writer.WriteNumberItem(12, EndLine);
  // Closing adds the final 1A and leaves number 2 without an open file, hence the 57 below.
  files.CloseWorkFiles();
  EXPECT_EQ(ReadFile(Path("f.txt")), Text(300, 'x') + "\t 12 \r\n\x1a");
  EXPECT_EQ(CodeOf([&] { writer.SelectFileOutput(2); }), 57);
  EXPECT_EQ(CodeOf([&] { writer.SelectFileOutput(256); }), 50);
}

TEST_F(ItemWriterTest, NoWindowIs1000) {
  shell.CloseWindowAtYield(1);
  // The window closes only inside this yield, so it must come before the selection.
  EXPECT_THROW(shell.YieldPoint(), ProgramEnd);
  EXPECT_EQ(CodeOf([&] { writer.SelectPanelOutput(kMainWindow); }), 1000);
}

}  // namespace
}  // namespace karawaku
