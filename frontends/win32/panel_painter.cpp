// The panel's drawing: runs of cells over the black background, joined while
// they continue one another, and the one-row scroll as a blit of the window's
// own content. Windows side of the panel.
#include "frontends/win32/panel_painter.h"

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

void PanelPainter::Detach() {
  pending_.length = 0;
  window_ = nullptr;
  dc_ = nullptr;
}

void PanelPainter::DrawRun(int row, int column, std::string_view bytes, int colour) {
  if (bytes.empty()) return;
  PendingRun& run = pending_;
  const bool joins = run.length > 0 && row == run.row && column == run.column + run.length && colour == run.colour &&
                     run.length + bytes.size() <= run.bytes.size();
  if (!joins) {
    if (!Flush()) RaiseFailure(kFailSystem);
    run.row = row;
    run.column = column;
    run.colour = colour;
  }
  bytes.copy(run.bytes.data() + run.length, bytes.size());
  run.length += static_cast<int>(bytes.size());
}

bool PanelPainter::Flush() {
  if (pending_.length == 0) return true;
  const int length = pending_.length;
  pending_.length = 0;
  return Draw(dc_, pending_.row, pending_.column, std::string_view(pending_.bytes.data(), length), pending_.colour);
}

void PanelPainter::ScrollUp() {
  // The pending run belongs to the rows before the scroll: drawn first, so
  // that the blit carries it up with the rest.
  const bool drawn = Flush();
  RECT client{};
  GetClientRect(window_, &client);
  const int gridBottom = TextScreen::kRows * cellHeight_;
  // Rows 1..last move up one row; the screen is updated at once, no repaint.
  BitBlt(dc_, 0, 0, client.right, gridBottom - cellHeight_, dc_, 0, cellHeight_, SRCCOPY);
  RECT last{0, gridBottom - cellHeight_, client.right, gridBottom};
  FillRect(dc_, &last, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (!drawn) RaiseFailure(kFailSystem);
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
