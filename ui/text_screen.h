// The output panel's cell grid: text placement, wrapping and scrolling.
// Portable; the Win32 window, the scripted shell and the terminal front end
// each own one and draw from it through a ScreenPainter.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/shell.h"

namespace karawaku {

// Told of every change to the grid, in order, after the grid holds it.
class ScreenPainter {
 public:
  virtual ~ScreenPainter() = default;
  // Cells (row, column ...) now hold bytes, all in text colour number colour.
  virtual void DrawRun(int row, int column, std::string_view bytes, int colour) = 0;
  // Rows 1..last moved up one row; the last row is spaces in the current colour.
  virtual void ScrollUp() = 0;
};

enum CellKind : std::uint8_t { kSingleByte = 0, kFirstByte = 1, kSecondByte = 2 };

struct Cell {
  unsigned char byte;  // CP932 byte
  int colour;          // text colour number when the cell was written
  CellKind kind;       // which byte of a character the cell holds
};

class TextScreen {
 public:
  static constexpr int kColumns = kPanelColumns;
  static constexpr int kRows = kPanelRows;
  static constexpr int kInitialColour = kColourWhite;

  TextScreen();

  // Places bytes at the cursor: CR to column 0, LF to the next row keeping
  // the column, everything else stored in the current colour.
  void Put(std::string_view bytes, ScreenPainter* painter = nullptr);
  // colour is 0..15; the shell operation checks the range.
  void SetColour(int colour) { colour_ = colour; }
  // Reports every row as runs of one colour, for a full repaint.
  void Redraw(ScreenPainter& painter) const;

  int Colour() const { return colour_; }
  int CursorColumn() const { return column_; }  // 0..119 between calls
  int CursorRow() const { return row_; }
  Cell CellAt(int row, int column) const;
  std::string_view RowText(int row) const;  // all kColumns bytes of the row
  const std::uint8_t* RowColours(int row) const { return colours_.data() + row * kColumns; }  // kColumns of them

 private:
  void PlaceRun(std::string_view run, ScreenPainter* painter);
  void Store(unsigned char byte, CellKind kind);
  void NextRow(ScreenPainter* painter);

  static constexpr int kCells = kColumns * kRows;
  // Row-major; bytes_ is kept apart so that a row's text is contiguous.
  std::array<char, kCells> bytes_;
  std::array<std::uint8_t, kCells> colours_;
  std::array<CellKind, kCells> kinds_;
  int column_ = 0;
  int row_ = 0;
  int colour_ = kInitialColour;
};

}  // namespace karawaku
