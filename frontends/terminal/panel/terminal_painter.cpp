// The output panel on a terminal.
// Terminal side of the shell seam.
#include "frontends/terminal/panel/terminal_painter.h"

#include <string>

namespace karawaku {

namespace {
constexpr const char* kResetColour = "\x1b[0m";
}

std::string ColourSequence(int colour) {
  // Colour numbers 0..7 are black, blue, red, magenta, green, cyan, yellow,
  // white; ANSI numbers them by the bits red 1, green 2, blue 4. 8..15 are
  // the bright forms.
  static constexpr int kAnsi[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  const int base = (colour & 8) != 0 ? 90 : 30;
  return "\x1b[" + std::to_string(base + kAnsi[colour & 7]) + ";40m";
}

void TerminalPainter::MoveTo(int row, int column) {
  std::string moves;
  if (row > line_) {
    for (; line_ < row; ++line_) moves += "\r\n";
    column_ = 0;
  } else if (row < line_) {
    moves += "\x1b[" + std::to_string(line_ - row) + "A";
    line_ = row;
  }
  if (column < column_) {
    moves += "\r";
    column_ = 0;
  }
  if (column > column_) moves += "\x1b[" + std::to_string(column - column_) + "C";
  column_ = column;
  if (!moves.empty()) device_.Write(moves);
}

void TerminalPainter::DrawRun(int row, int column, std::string_view bytes, int colour) {
  MoveTo(row, column);
  if (colour_) {
    device_.Write(ColourSequence(colour) + text_.ToTerminal(bytes) + kResetColour);
  } else {
    device_.Write(text_.ToTerminal(bytes));
  }
  column_ += static_cast<int>(bytes.size());
}

}  // namespace karawaku
