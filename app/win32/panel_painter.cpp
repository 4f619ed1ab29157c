// The panel's drawing: runs of cells over the black background, and the
// one-row scroll as a blit of the window's own content.
#include "app/win32/panel_painter.h"

#include "services/failure.h"

namespace karawaku {

namespace {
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
}

bool PanelPainter::Draw(HDC dc, int row, int column, std::string_view bytes, int colour) {
  if (bytes.empty()) return true;
  const int x = column * cellWidth_;
  const int y = row * cellHeight_;
  RECT cells{x, y, x + static_cast<int>(bytes.size()) * cellWidth_, y + cellHeight_};
  FillRect(dc, &cells, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetTextColor(dc, colours_[colour & 15]);
  return TabbedTextOutA(dc, x, y, bytes.data(), static_cast<int>(bytes.size()), 0, nullptr, 0) != 0;
}

void PanelPainter::DrawRun(int row, int column, std::string_view bytes, int colour) {
  if (!Draw(dc_, row, column, bytes, colour)) RaiseFailure(kFailSystem);
}

void PanelPainter::ScrollUp() {
  RECT client{};
  GetClientRect(window_, &client);
  const int gridBottom = TextScreen::kRows * cellHeight_;
  // Rows 1..last move up one row; the screen is updated at once, no repaint.
  BitBlt(dc_, 0, 0, client.right, gridBottom - cellHeight_, dc_, 0, cellHeight_, SRCCOPY);
  RECT last{0, gridBottom - cellHeight_, client.right, gridBottom};
  FillRect(dc_, &last, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void PanelPainter::Repaint(HDC dc, const TextScreen& screen) {
  // Runs inside WM_PAINT: a failed run is left for the next paint, never raised.
  struct Target : ScreenPainter {
    PanelPainter& painter;
    HDC dc;
    Target(PanelPainter& p, HDC d) : painter(p), dc(d) {}
    void DrawRun(int row, int column, std::string_view bytes, int colour) override {
      painter.Draw(dc, row, column, bytes, colour);
    }
    void ScrollUp() override {}
  } target(*this, dc);
  screen.Redraw(target);
}

}  // namespace karawaku
