// The output panel's cell grid. Portable code shared by every front end;
// drawing is left to the ScreenPainter the caller passes in.
#include "ui/text_screen.h"

#include <algorithm>

#include "base/cp932.h"

namespace karawaku {

// Keeps a fixed grid of cells in parallel row-major arrays with one cursor, and reports changes to
// an optional painter once they are stored. Put splits text at CR and LF, PlaceRun cuts each piece
// into row segments, and NextRow moves down or scrolls. Redraw works from the stored cells alone,
// so text placed without a painter can still be shown later.
TextScreen::TextScreen() {
  bytes_.fill(' ');
  colours_.fill(kInitialColour);
  kinds_.fill(kSingleByte);
}

void TextScreen::Put(std::string_view bytes, ScreenPainter* painter) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    PlaceRun(bytes.substr(runStart, i - runStart), painter);
    runStart = i + 1;
    if (bytes[i] == '\r') {
      column_ = 0;
    } else {
      NextRow(painter);
    }
  }
  PlaceRun(bytes.substr(runStart), painter);
}

void TextScreen::PlaceRun(std::string_view run, ScreenPainter* painter) {
  while (!run.empty()) {
    // One segment: what fits from the cursor to the end of the row.
    const int start = column_;
    std::size_t taken = 0;
    while (taken < run.size() && column_ < kColumns) {
      const auto byte = static_cast<unsigned char>(run[taken]);
      // A lead byte that ends the run has no partner and is stored as a single byte; pairs are not
      // joined across Put calls.
      if (IsCp932LeadByte(byte) && taken + 1 < run.size()) {
        // At column 119 of 120 the pad fills the row while taken stays put, so the loop retries
        // the same character at column 0.
        if (column_ == kColumns - 1) {
          Store(' ', kSingleByte);  // the character goes whole to the next row
          break;
        }
        Store(byte, kFirstByte);
        Store(static_cast<unsigned char>(run[taken + 1]), kSecondByte);
        taken += 2;
      } else {
        Store(byte, kSingleByte);
        taken += 1;
      }
    }
    // Drawn before the wrap below, since a scroll would move this row's text.
    if (painter) painter->DrawRun(row_, start, RowText(row_).substr(start, column_ - start), colour_);
    run.remove_prefix(taken);
    // Wraps as soon as the row is full: 120 single bytes from column 0, then CR LF, leave an empty
    // row.
    if (column_ == kColumns) {
      column_ = 0;
      NextRow(painter);
    }
  }
}

void TextScreen::Store(unsigned char byte, CellKind kind) {
  const int cell = row_ * kColumns + column_;
  bytes_[cell] = static_cast<char>(byte);
  colours_[cell] = static_cast<std::uint8_t>(colour_);
  kinds_[cell] = kind;
  ++column_;
}

void TextScreen::NextRow(ScreenPainter* painter) {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  // Copying forward suits the overlap, as the destination starts before the source.
  std::copy(bytes_.begin() + kColumns, bytes_.end(), bytes_.begin());
  std::copy(colours_.begin() + kColumns, colours_.end(), colours_.begin());
  std::copy(kinds_.begin() + kColumns, kinds_.end(), kinds_.begin());
  const int last = (kRows - 1) * kColumns;
  std::fill(bytes_.begin() + last, bytes_.end(), ' ');
  std::fill(colours_.begin() + last, colours_.end(), static_cast<std::uint8_t>(colour_));
  std::fill(kinds_.begin() + last, kinds_.end(), kSingleByte);
  if (painter) painter->ScrollUp();
}

void TextScreen::Redraw(ScreenPainter& painter) const {
  for (int row = 0; row < kRows; ++row) {
    const std::string_view text = RowText(row);
    const std::uint8_t* colours = colours_.data() + row * kColumns;
    int start = 0;
    // The extra step at kColumns closes the last run; the bounds test comes first, so no colour
    // past the row is read.
    for (int column = 1; column <= kColumns; ++column) {
      if (column < kColumns && colours[column] == colours[start]) continue;
      painter.DrawRun(row, start, text.substr(start, column - start), colours[start]);
      start = column;
    }
  }
}

Cell TextScreen::CellAt(int row, int column) const {
  const int cell = row * kColumns + column;
  return Cell{static_cast<unsigned char>(bytes_[cell]), colours_[cell], kinds_[cell]};
}

// The view points into the live grid, so later writes or scrolls change what it shows.
std::string_view TextScreen::RowText(int row) const {
  return std::string_view(bytes_.data() + row * kColumns, kColumns);
}

}  // namespace karawaku
