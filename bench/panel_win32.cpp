// The panel's cost per progress line under Wine: KARAWAKU.EXE's own window,
// panel painter and shell, fed the lines of a creation history in the
// scrolling phase. Benchmark side, over the Windows side of the shell seam.
//   bench_panel LIST [LINES]   prints key=value figures
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/win32/main_window.h"
#include "frontends/win32/win32_shell.h"
#include "services/win32/win32_platform.h"

namespace {

long paints = 0;
WNDPROC original = nullptr;

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) ++paints;
  return CallWindowProcA(original, window, message, wParam, lParam);
}

void Dispatch() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The ways a message processing can find out whether anything waits, each
// followed by the same dispatch loop when it does.
bool Peeked() {
  MSG message;
  return PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) != 0;
}
bool QueueStatus() {
  return HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0;
}
bool WaitedZero() {
  return MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT;
}

std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  FILE* file = std::fopen(path, "rb");
  if (!file) return lines;
  std::string all;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) all.append(buffer, got);
  std::fclose(file);
  size_t at = 0;
  for (size_t end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(all.substr(at, end - at));
  }
  return lines;
}

double Now() {
  LARGE_INTEGER rate, count;
  QueryPerformanceFrequency(&rate);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(rate.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::vector<std::string> paths = ReadLines(argv[1]);
  const long count = argc > 2 ? std::atol(argv[2]) : 5000;
  if (paths.empty() || count <= 0) return 3;

  karawaku::MainWindow window;
  if (!window.Create(GetModuleHandleA(nullptr))) return 4;
  window.Show(SW_SHOWNORMAL);
  original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountPaints)));
  HDC dc = GetDC(window.Handle());
  Dispatch();

  // As the program writes a progress line: the item " ", then the path item
  // with its line end, each through PutPanelText.
  karawaku::Win32Platform os;
  karawaku::Win32Shell shell(os, window);
  karawaku::PanelPainter& painter = window.Painter();
  auto line = [&](long i) {
    shell.PutPanelText(" ");
    shell.PutPanelText(paths[i % paths.size()] + "\r\n");
  };
  auto settle = [&] {
    for (long i = 0; i < karawaku::TextScreen::kRows; ++i) line(i);  // fill the grid: scrolling from here on
    painter.Present(window.Screen());
    GetPixel(dc, 0, 0);  // waits for the display
    Dispatch();
    paints = 0;
  };
  // yields: yield points per line (a yield point processes messages every
  // eleventh time; the replication has about eleven per folder).
  auto timedLines = [&](long yields) {
    settle();
    const double start = Now();
    for (long i = 0; i < count; ++i) {
      line(i);
      for (long y = 0; y < yields; ++y) shell.YieldPoint();
    }
    painter.Present(window.Screen());
    GetPixel(dc, 0, 0);
    return Now() - start;
  };
  const long framesBefore = painter.Frames(), rowsBefore = painter.RowsDrawn();
  const double seconds = timedLines(1);
  const long frames = painter.Frames() - framesBefore, rows = painter.RowsDrawn() - rowsBefore;
  Dispatch();
  RECT pending{};
  const bool invalid = GetUpdateRect(window.Handle(), &pending, FALSE) != 0;
  const long paintsDuring = paints;
  const double everyLine = timedLines(11);

  // One message processing a line, asked each way (the frame and the
  // dispatch as the shell does them).
  auto timedWay = [&](bool (*waiting)()) {
    settle();
    const double start = Now();
    for (long i = 0; i < count; ++i) {
      line(i);
      painter.PresentIfDue(window.Screen());
      if (waiting()) Dispatch();
    }
    painter.Present(window.Screen());
    GetPixel(dc, 0, 0);
    return Now() - start;
  };
  const double byPeek = timedWay(&Peeked), byStatus = timedWay(&QueueStatus), byWait = timedWay(&WaitedZero);

  // For scale: a bare text draw of the same line, no grid and no scroll.
  const int y = (karawaku::TextScreen::kRows - 1) * painter.CellHeight();
  const double bareStart = Now();
  for (long i = 0; i < count; ++i) {
    const std::string& text = paths[i % paths.size()];
    TabbedTextOutA(dc, painter.CellWidth(), y, text.data(), static_cast<int>(text.size()), 0, nullptr, 0);
  }
  GetPixel(dc, 0, 0);
  const double bare = Now() - bareStart;

  std::printf("lines=%ld\nus_per_line=%.1f\nus_per_line_pump_every_line=%.1f\nbare_text_us_per_line=%.1f\n", count,
              seconds * 1e6 / count, everyLine * 1e6 / count, bare * 1e6 / count);
  std::printf("us_per_line_peek=%.1f\nus_per_line_queue_status=%.1f\nus_per_line_msgwait=%.1f\n", byPeek * 1e6 / count,
              byStatus * 1e6 / count, byWait * 1e6 / count);
  std::printf("frames=%ld\nlines_per_frame=%.1f\nrows_per_frame=%.1f\n", frames,
              frames ? static_cast<double>(count) / frames : 0.0, frames ? static_cast<double>(rows) / frames : 0.0);
  std::printf("paints_during_lines=%ld\ninvalid_after=%d\ncell=%dx%d\n", paintsDuring, invalid ? 1 : 0,
              painter.CellWidth(), painter.CellHeight());
  ReleaseDC(window.Handle(), dc);
  window.Destroy();
  return 0;
}
