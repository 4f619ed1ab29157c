// The panel's drawing: rows of cells over the black background into an
// off-screen bitmap of the grid, its scroll a blit inside the bitmap, and the
// window brought up to date from it once a frame. Windows side of the panel.
#include "frontends/win32/panel_painter.h"

#include <algorithm>
#include <cstring>

namespace karawaku {

namespace {
constexpr int kColumns = TextScreen::kColumns;
constexpr int kRows = TextScreen::kRows;

// Colour numbers 0..7 as bits: 1 blue, 2 red, 4 green; 8..15 the same hues dimmed.
COLORREF ColourOfNumber(int number) {
  const int level = number < 8 ? 255 : 128;
  const int bits = number & 7;
  if (number == 8) return RGB(128, 128, 128);
  return RGB(bits & 2 ? level : 0, bits & 4 ? level : 0, bits & 1 ? level : 0);
}
}  // namespace

void PanelPainter::Attach(HWND window, HDC dc) {
  window_ = window;
  dc_ = dc;
  SIZE dot{};
  if (GetTextExtentPoint32A(dc, ".", 1, &dot) && dot.cx > 0 && dot.cy > 0) {
    cellWidth_ = dot.cx;
    cellHeight_ = dot.cy;
  }
  for (int number = 0; number < 16; ++number) colours_[number] = GetNearestColor(dc, ColourOfNumber(number));

  ReleaseBitmap();
  const int width = kColumns * cellWidth_, height = kRows * cellHeight_;
  memory_ = CreateCompatibleDC(dc);
  bitmap_ = CreateCompatibleBitmap(dc, width, height);
  if (memory_ && bitmap_) {
    firstBitmap_ = SelectObject(memory_, bitmap_);
    SelectObject(memory_, GetCurrentObject(dc, OBJ_FONT));
    SetBkMode(memory_, TRANSPARENT);
    RECT all{0, 0, width, height};
    FillRect(memory_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  // A fresh grid: spaces in the initial colour, which the black bitmap shows.
  shownBytes_.fill(' ');
  shownColours_.fill(TextScreen::kInitialColour);
  scrolls_ = 0;
}

void PanelPainter::ReleaseBitmap() {
  if (memory_) {
    if (firstBitmap_) SelectObject(memory_, firstBitmap_);
    DeleteDC(memory_);
  }
  if (bitmap_) DeleteObject(bitmap_);
  memory_ = nullptr;
  bitmap_ = nullptr;
  firstBitmap_ = nullptr;
}

void PanelPainter::Detach() {
  window_ = nullptr;
  dc_ = nullptr;
  ReleaseBitmap();
}

bool PanelPainter::DrawRow(const TextScreen& screen, int row) {
  // As a repaint: each run of one colour over the background under its cells.
  const std::string_view text = screen.RowText(row);
  const std::uint8_t* colours = screen.RowColours(row);
  const int y = row * cellHeight_;
  bool drawn = true;
  int start = 0;
  for (int column = 1; column <= kColumns; ++column) {
    if (column < kColumns && colours[column] == colours[start]) continue;
    const int x = start * cellWidth_;
    RECT cells{x, y, column * cellWidth_, y + cellHeight_};
    FillRect(memory_, &cells, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const std::string_view run = text.substr(start, column - start);
    if (run.find_first_not_of(' ') != std::string_view::npos) {
      SetTextColor(memory_, colours_[colours[start] & 15]);
      drawn &= TabbedTextOutA(memory_, x, y, run.data(), static_cast<int>(run.size()), 0, nullptr, 0) != 0;
    }
    start = column;
  }
  return drawn;
}

bool PanelPainter::Present(const TextScreen& screen) {
  lastFrame_ = GetTickCount();
  if (!memory_) return true;
  const int width = kColumns * cellWidth_;
  int top = kRows, bottom = 0;  // the rows the window must be given
  if (scrolls_ > 0) {
    // The bitmap scrolls as the grid did; only the rows that came in are new.
    const int moved = kRows - scrolls_;
    if (moved > 0) {
      BitBlt(memory_, 0, 0, width, moved * cellHeight_, memory_, 0, scrolls_ * cellHeight_, SRCCOPY);
      std::memmove(shownBytes_.data(), shownBytes_.data() + scrolls_ * kColumns, moved * kColumns);
      std::memmove(shownColours_.data(), shownColours_.data() + scrolls_ * kColumns, moved * kColumns);
    }
    std::fill(shownColours_.begin() + std::max(moved, 0) * kColumns, shownColours_.end(), kUnknown);
    scrolls_ = 0;
    top = 0;
    bottom = kRows;
  }
  bool drawn = true;
  for (int row = 0; row < kRows; ++row) {
    char* bytes = shownBytes_.data() + row * kColumns;
    std::uint8_t* colours = shownColours_.data() + row * kColumns;
    const std::string_view text = screen.RowText(row);
    if (std::memcmp(bytes, text.data(), kColumns) == 0 && std::memcmp(colours, screen.RowColours(row), kColumns) == 0) {
      continue;
    }
    const bool rowDrawn = DrawRow(screen, row);
    drawn &= rowDrawn;
    ++rowsDrawn_;
    std::memcpy(bytes, text.data(), kColumns);
    std::memcpy(colours, screen.RowColours(row), kColumns);
    if (!rowDrawn) std::fill(colours, colours + kColumns, kUnknown);  // drawn again at the next frame
    top = std::min(top, row);
    bottom = std::max(bottom, row + 1);
  }
  if (top < bottom) {
    ++frames_;
    if (dc_) {
      BitBlt(dc_, 0, top * cellHeight_, width, (bottom - top) * cellHeight_, memory_, 0, top * cellHeight_, SRCCOPY);
    }
  }
  return drawn;
}

void PanelPainter::Paint(HDC dc, const RECT& area) {
  if (!memory_) return;
  // BeginPaint has erased the area black; the bitmap covers the grid only.
  const int right = std::min<int>(area.right, kColumns * cellWidth_);
  const int bottom = std::min<int>(area.bottom, kRows * cellHeight_);
  if (right <= area.left || bottom <= area.top) return;
  BitBlt(dc, area.left, area.top, right - area.left, bottom - area.top, memory_, area.left, area.top, SRCCOPY);
}

}  // namespace karawaku
