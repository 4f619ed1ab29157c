// The output panel on a terminal: each run the TextScreen places is written
// at once in its colour; a grid row is one terminal line, scrolled rows stay
// in the scrollback. Terminal side of the shell seam.
#pragma once

#include "frontends/terminal/terminal_device.h"
#include "frontends/terminal/terminal_text.h"
#include "ui/text_screen.h"

namespace karawaku {

class TerminalPainter : public ScreenPainter {
 public:
  TerminalPainter(TerminalDevice& device, const TerminalText& text, bool colour)
      : device_(device), text_(text), colour_(colour) {}

  void DrawRun(int row, int column, std::string_view bytes, int colour) override;
  void ScrollUp() override { --line_; }

  // Puts the terminal's cursor on the grid cell (row, column).
  void MoveTo(int row, int column);
  // Something else wrote lines and ended its last one: the terminal's
  // current line is now the one for grid row row, at column 0.
  void LineIsRow(int row) {
    line_ = row;
    column_ = 0;
  }
  int Column() const { return column_; }

 private:
  TerminalDevice& device_;
  const TerminalText& text_;
  bool colour_;
  int line_ = 0;    // grid row of the terminal line the cursor is on
  int column_ = 0;  // cursor column on that line
};

// The ANSI select-graphic-rendition for a text colour number on black.
std::string ColourSequence(int colour);

}  // namespace karawaku
