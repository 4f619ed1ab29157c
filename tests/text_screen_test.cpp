// Tests of the output panel's cell grid: placement, wrapping, double-byte
// characters, scrolling, colours and what a painter is told. Portable core code.
#include "ui/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karawaku {
namespace {

// The expected events below spell this row out as 34, and the row splits use 120 columns, so a
// change of grid size means changing those literals too.
constexpr int kLastRow = TextScreen::kRows - 1;
const std::string kBlankRow(TextScreen::kColumns, ' ');

// Row text with the trailing spaces removed, for readable comparisons.
std::string Trimmed(const TextScreen& screen, int row) {
  std::string text(screen.RowText(row));
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Records what it is told and checks that the grid already shows it.
class RecordingPainter : public ScreenPainter {
 public:
  // Holds a reference only: the screen must outlive the painter, and it must be the same screen
  // that is given the painter.
  explicit RecordingPainter(const TextScreen& screen) : screen_(screen) {}

  void DrawRun(int row, int column, std::string_view bytes, int colour) override {
    events.push_back("draw " + std::to_string(row) + "," + std::to_string(column) + " colour " +
                     std::to_string(colour) + " [" + std::string(bytes) + "]");
    // The check runs inside the callback, so it fails if the screen reports a run before storing
    // it. One byte fills one cell, so the byte count is also the width.
    EXPECT_EQ(screen_.RowText(row).substr(column, bytes.size()), bytes);
    for (int c = column; c < column + static_cast<int>(bytes.size()); ++c) {
      EXPECT_EQ(screen_.CellAt(row, c).colour, colour) << "cell " << row << "," << c;
    }
  }
  void ScrollUp() override {
    events.push_back("scroll");
    // The rows must have moved up before the painter hears of it, with the last one already blank.
    EXPECT_EQ(screen_.RowText(kLastRow), kBlankRow);
  }

  std::vector<std::string> events;

 private:
  const TextScreen& screen_;
};

TEST(TextScreen, StartsBlankInColourSeven) {
  const TextScreen screen;
  EXPECT_EQ(screen.CursorRow(), 0);
  EXPECT_EQ(screen.CursorColumn(), 0);
  EXPECT_EQ(screen.Colour(), 7);
  for (int row = 0; row < TextScreen::kRows; ++row) {
    // ASSERT stops at the first bad cell; EXPECT could report thousands, one for each cell of the
    // grid.
    ASSERT_EQ(screen.RowText(row), kBlankRow) << "row " << row;
    for (int column = 0; column < TextScreen::kColumns; ++column) {
      const Cell cell = screen.CellAt(row, column);
      ASSERT_EQ(cell.colour, 7);
      ASSERT_EQ(cell.kind, kSingleByte);
    }
  }
}

TEST(TextScreen, ThreeLineEndsLeaveThreeEmptyRows) {
  TextScreen screen;
  screen.Put("first\r\n");
  for (int i = 0; i < 3; ++i) screen.Put("\r\n");
  screen.Put("last\r\n");
  EXPECT_EQ(Trimmed(screen, 0), "first");
  EXPECT_EQ(screen.RowText(1), kBlankRow);
  EXPECT_EQ(screen.RowText(2), kBlankRow);
  EXPECT_EQ(screen.RowText(3), kBlankRow);
  EXPECT_EQ(Trimmed(screen, 4), "last");
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorColumn(), 0);
}

TEST(TextScreen, AFullRowMovesTheCursorAtOnceSoALineEndLeavesAnEmptyRow) {
  TextScreen screen;
  const std::string full(TextScreen::kColumns, 'x');
  // Exactly 120 bytes: the cursor wraps as the last column is filled, not when the next character
  // comes. The CR LF that follows therefore starts from row 1 and leaves it empty.
  screen.Put(full);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 0);
  screen.Put("\r\nnext");
  EXPECT_EQ(screen.RowText(0), full);
  EXPECT_EQ(screen.RowText(1), kBlankRow);
  EXPECT_EQ(Trimmed(screen, 2), "next");
}

TEST(TextScreen, CarriageReturnAndLineFeedMoveTheCursorSeparately) {
  TextScreen screen;
  // CR returns to column 0 without erasing, so "XY" replaces only "ab".
  screen.Put("abcdef\rXY");
  EXPECT_EQ(Trimmed(screen, 0), "XYcdef");
  EXPECT_EQ(screen.CursorColumn(), 2);
  screen.Put("\nZ");  // LF keeps the column
  EXPECT_EQ(Trimmed(screen, 1), "  Z");
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 3);
}

TEST(TextScreen, BreaksALongPathAtEveryRowEnd) {
  TextScreen screen;
  RecordingPainter painter(screen);
  std::string path = "C:";
  while (path.size() < 300) path += "\\folder" + std::to_string(path.size());
  // Cut to exactly 300 bytes, which split into rows of 120, 120 and 60, leaving the cursor at
  // column 60.
  path.resize(300);
  screen.Put(path, &painter);
  EXPECT_EQ(screen.RowText(0), path.substr(0, 120));
  EXPECT_EQ(screen.RowText(1), path.substr(120, 120));
  EXPECT_EQ(Trimmed(screen, 2), path.substr(240));
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorColumn(), 60);
  // One Put gives one draw for each row it touches, not one for each character.
  const std::vector<std::string> expected = {
      "draw 0,0 colour 7 [" + path.substr(0, 120) + "]",
      "draw 1,0 colour 7 [" + path.substr(120, 120) + "]",
      "draw 2,0 colour 7 [" + path.substr(240) + "]",
  };
  EXPECT_EQ(painter.events, expected);
}

TEST(TextScreen, MovesADoubleByteCharacterThatWouldStartInTheLastColumnWhole) {
  TextScreen screen;
  RecordingPainter painter(screen);
  // Fills columns 0 to 118, so only column 119 is free and a two-cell character cannot fit.
  const std::string lead(119, 'a');
  screen.SetColour(6);
  screen.Put(lead + "表ソ", &painter);  // 95 5C, 83 5C

  const Cell pad = screen.CellAt(0, 119);  // written, so in the current colour
  EXPECT_EQ(pad.byte, ' ');
  EXPECT_EQ(pad.kind, kSingleByte);
  EXPECT_EQ(pad.colour, 6);
  // 0x5C is also the code of a backslash, so the cell's kind is what marks it here as the second
  // half of a character.
  const unsigned char expected[][2] = {
      {0x95, kFirstByte}, {0x5C, kSecondByte}, {0x83, kFirstByte}, {0x5C, kSecondByte}};
  for (int column = 0; column < 4; ++column) {
    const Cell cell = screen.CellAt(1, column);
    EXPECT_EQ(cell.byte, expected[column][0]) << "column " << column;
    EXPECT_EQ(cell.kind, expected[column][1]) << "column " << column;
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 4);
  // The padding space is part of the first run; without it a painter would leave the old content
  // of the last column on show.
  const std::vector<std::string> events = {"draw 0,0 colour 6 [" + lead + " ]", "draw 1,0 colour 6 [表ソ]"};
  EXPECT_EQ(painter.events, events);
}

TEST(TextScreen, KeepsADoubleByteCharacterThatEndsInTheLastColumn) {
  TextScreen screen;
  // The boundary next to the case above: the character takes columns 118 and 119, so no padding is
  // written and "b" opens row 1.
  screen.Put(std::string(118, 'a') + "表b");
  EXPECT_EQ(screen.CellAt(0, 118).kind, kFirstByte);
  EXPECT_EQ(screen.CellAt(0, 119).kind, kSecondByte);
  EXPECT_EQ(screen.CellAt(0, 119).byte, 0x5C);
  EXPECT_EQ(Trimmed(screen, 1), "b");
}

TEST(TextScreen, TakesALeadByteWithoutItsSecondByteAsOneCell) {
  TextScreen screen;
  // CR cannot be a second byte, so 0x95 stands alone in column 119 and the CR still acts as a
  // control. Filling the row moves the cursor to row 1, and the LF takes it to row 2.
  screen.Put(std::string(119, 'a') + "\x95\r\n");
  EXPECT_EQ(screen.CellAt(0, 119).byte, 0x95);
  EXPECT_EQ(screen.CellAt(0, 119).kind, kSingleByte);
  EXPECT_EQ(screen.CursorRow(), 2);  // the row filled, then the LF
}

TEST(TextScreen, TheThirtySixthLineScrollsTheFirstOut) {
  TextScreen screen;
  RecordingPainter painter(screen);
  // 34 line ends take the cursor from row 0 to row 34 without a scroll; the next line end is the
  // first that needs one.
  for (int line = 1; line <= 34; ++line) screen.Put("line " + std::to_string(line) + "\r\n", &painter);
  EXPECT_EQ(screen.CursorRow(), kLastRow);
  screen.Put("line 35", &painter);
  EXPECT_EQ(Trimmed(screen, 0), "line 1");
  EXPECT_EQ(Trimmed(screen, kLastRow), "line 35");

  // Set between the text and its line end, so the colour of the new blank row can be told from
  // that of the rows moved up.
  screen.SetColour(2);
  screen.Put("\r\n", &painter);  // from the last row: scroll
  EXPECT_EQ(Trimmed(screen, 0), "line 2");
  EXPECT_EQ(Trimmed(screen, kLastRow - 1), "line 35");
  EXPECT_EQ(screen.RowText(kLastRow), kBlankRow);
  EXPECT_EQ(screen.CellAt(kLastRow, 0).colour, 2);      // blank row in the current colour
  EXPECT_EQ(screen.CellAt(kLastRow - 1, 0).colour, 7);  // moved rows keep theirs
  EXPECT_EQ(screen.CursorRow(), kLastRow);
  EXPECT_EQ(screen.CursorColumn(), 0);

  screen.Put("line 36", &painter);
  EXPECT_EQ(Trimmed(screen, kLastRow), "line 36");
  const std::vector<std::string> tail = {"draw 34,0 colour 7 [line 35]", "scroll", "draw 34,0 colour 2 [line 36]"};
  ASSERT_GE(painter.events.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(painter.events.end() - 3, painter.events.end()), tail);
  EXPECT_EQ(painter.events.size(), 37u);  // 36 lines and one scroll
}

TEST(TextScreen, ReportsEachSegmentAndScrollInOrderWhenARunWrapsOnTheLastRow) {
  TextScreen screen;
  // The cursor is brought to the last row before the painter exists, so its events start with the
  // long run.
  for (int line = 0; line < kLastRow; ++line) screen.Put("\r\n");
  RecordingPainter painter(screen);
  // 115 + 2 + 128 bytes split into 120, 120 and 5. The double-byte character sits in columns 115
  // and 116, clear of the row end, so no padding shifts the pieces.
  const std::string run = std::string(115, 'p') + "表" + std::string(128, 'q');  // 245 bytes
  screen.Put(run, &painter);
  // Each full piece wraps off the last row at once, so a scroll follows it and the next piece is
  // drawn on row 34 again. A painter that took these out of order would shift the wrong pixels.
  const std::vector<std::string> expected = {
      "draw 34,0 colour 7 [" + run.substr(0, 120) + "]",   "scroll",
      "draw 34,0 colour 7 [" + run.substr(120, 120) + "]", "scroll",
      "draw 34,0 colour 7 [" + run.substr(240) + "]",
  };
  EXPECT_EQ(painter.events, expected);
  // Two scrolls have carried the first piece from row 34 to row 32.
  EXPECT_EQ(screen.RowText(kLastRow - 2), run.substr(0, 120));
  EXPECT_EQ(screen.CellAt(kLastRow - 2, 115).kind, kFirstByte);
  EXPECT_EQ(screen.CursorColumn(), 5);
}

TEST(TextScreen, StoresTheColourOfTheTimeEachCellWasWritten) {
  TextScreen screen;
  screen.Put("ab");
  screen.SetColour(6);
  screen.Put("cd\r\n");
  screen.SetColour(3);
  EXPECT_EQ(screen.Colour(), 3);
  // SetColour affects later writes only: "ab" keeps 7 after the change to 6, and the change to 3
  // leaves row 0 alone.
  const int colours[] = {7, 7, 6, 6, 7};  // the last cell is still blank
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(screen.CellAt(0, column).colour, colours[column]) << "column " << column;
  }
  screen.Put("e");
  EXPECT_EQ(screen.CellAt(1, 0).colour, 3);
}

TEST(TextScreen, RedrawReportsEveryRowInItsStoredColours) {
  TextScreen screen;
  screen.Put("ab");
  screen.SetColour(2);
  screen.Put("表\r\n");
  // The current colour is put back to 7 so that the 2 expected for the character can come only
  // from its cells.
  screen.SetColour(7);
  RecordingPainter painter(screen);
  screen.Redraw(painter);
  // Row 0 splits into three runs where the colour changes, and each of the other 34 rows is one
  // run, blank or not: 37 events.
  ASSERT_EQ(painter.events.size(), 3u + (TextScreen::kRows - 1));
  EXPECT_EQ(painter.events[0], "draw 0,0 colour 7 [ab]");
  EXPECT_EQ(painter.events[1], "draw 0,2 colour 2 [表]");
  // "ab" takes columns 0 and 1 and the character 2 and 3, so 116 blanks are left, still in the
  // starting colour.
  EXPECT_EQ(painter.events[2], "draw 0,4 colour 7 [" + std::string(116, ' ') + "]");
  EXPECT_EQ(painter.events[3], "draw 1,0 colour 7 [" + kBlankRow + "]");
}

}  // namespace
}  // namespace karawaku
