// Draws the shared TextScreen into the main window's client area.
// Windows side of the panel: the grid decides what changes, this only paints.
#pragma once

#include <array>

#include "ui/text_screen.h"
#include "frontends/win32/ui_gateway.h"

namespace karawaku {

class PanelPainter : public ScreenPainter {
 public:
  // dc keeps the window font selected, transparent text (the window's own DC).
  void Attach(HWND window, HDC dc);
  // The window is gone: its DC with it; nothing more is drawn.
  void Detach();
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  HDC Dc() const { return dc_; }
  // Paints onto another DC (the one BeginPaint returns) for a full redraw.
  void Repaint(HDC dc, const TextScreen& screen);

  // Runs that continue the pending one (same row and colour, next column)
  // join it; it is drawn when Flush is called or a run or scroll breaks it.
  void DrawRun(int row, int column, std::string_view bytes, int colour) override;
  void ScrollUp() override;
  // Draws the pending run, if any; false when that draw failed.
  bool Flush();

 private:
  bool Draw(HDC dc, int row, int column, std::string_view bytes, int colour);

  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  int cellWidth_ = 6;
  int cellHeight_ = 12;
  std::array<COLORREF, 16> colours_{};  // text colour number → nearest display colour

  // The run told but not yet drawn. Its bytes are a copy: the grid row they
  // came from moves when the grid scrolls, before ScrollUp is told.
  struct PendingRun {
    int row = 0;
    int column = 0;
    int length = 0;  // 0: nothing pending
    int colour = 0;
    std::array<char, TextScreen::kColumns> bytes{};
  } pending_;
};

}  // namespace karawaku
