// Draws the shared TextScreen into the main window's client area.
// Windows side of the panel: the grid decides what changes, this only paints.
#pragma once

#include <array>

#include "app/text_screen.h"
#include "app/win32/ui_gateway.h"

namespace karawaku {

class PanelPainter : public ScreenPainter {
 public:
  // dc keeps the window font selected, transparent text (the window's own DC).
  void Attach(HWND window, HDC dc);
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  // Paints onto another DC (the one BeginPaint returns) for a full redraw.
  void Repaint(HDC dc, const TextScreen& screen);

  void DrawRun(int row, int column, std::string_view bytes, int colour) override;
  void ScrollUp() override;

 private:
  bool Draw(HDC dc, int row, int column, std::string_view bytes, int colour);

  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  int cellWidth_ = 6;
  int cellHeight_ = 12;
  std::array<COLORREF, 16> colours_{};  // text colour number → nearest display colour
};

}  // namespace karawaku
