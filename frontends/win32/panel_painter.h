// Shows the shared TextScreen in the main window's client area at the
// display's pace. Windows side of the panel: the grid is the truth; this
// keeps an off-screen bitmap of it and blits what changed.
#pragma once

#include <array>
#include <cstdint>

#include "frontends/win32/ui_gateway.h"
#include "ui/text_screen.h"

namespace karawaku {

class PanelPainter : public ScreenPainter {
 public:
  // At most one frame in this many milliseconds while the job writes.
  static constexpr DWORD kFrameMs = 15;

  PanelPainter() = default;
  PanelPainter(const PanelPainter&) = delete;
  PanelPainter& operator=(const PanelPainter&) = delete;
  ~PanelPainter() override { ReleaseBitmap(); }

  // dc keeps the window font selected (the window's own DC); the bitmap of
  // the grid is made here, black.
  void Attach(HWND window, HDC dc);
  // The window is gone: its DC with it; nothing more is drawn.
  void Detach();
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  HDC Dc() const { return dc_; }

  // The grid only tells; the rows are compared with what the bitmap shows
  // when the next frame is made.
  void DrawRun(int, int, std::string_view, int) override {}
  void ScrollUp() override {
    if (scrolls_ < TextScreen::kRows) ++scrolls_;
  }

  // Brings the bitmap up to date with the grid, redrawing the rows that
  // changed, and blits them to the window; false when a draw failed.
  bool Present(const TextScreen& screen);
  // Present when a frame's time has passed since the last one.
  bool PresentIfDue(const TextScreen& screen) { return GetTickCount() - lastFrame_ < kFrameMs || Present(screen); }
  // WM_PAINT: the area from the bitmap onto the DC BeginPaint returned.
  void Paint(HDC dc, const RECT& area);
  long Frames() const { return frames_; }        // frames that changed something
  long RowsDrawn() const { return rowsDrawn_; }  // rows drawn into the bitmap

 private:
  bool DrawRow(const TextScreen& screen, int row);
  void ReleaseBitmap();

  static constexpr int kCells = TextScreen::kColumns * TextScreen::kRows;
  static constexpr std::uint8_t kUnknown = 0xFF;  // a shown colour no cell has

  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  HDC memory_ = nullptr;  // holds bitmap_ and the window font
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ firstBitmap_ = nullptr;
  int cellWidth_ = 6;
  int cellHeight_ = 12;
  std::array<COLORREF, 16> colours_{};  // text colour number → nearest display colour
  // What the bitmap shows, cell by cell, as the grid held it at the last frame.
  std::array<char, kCells> shownBytes_{};
  std::array<std::uint8_t, kCells> shownColours_{};
  int scrolls_ = 0;  // grid scrolls since the last frame, at most kRows
  DWORD lastFrame_ = 0;
  long frames_ = 0;
  long rowsDrawn_ = 0;
};

}  // namespace karawaku
