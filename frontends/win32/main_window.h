// MAINFORM: the program's one window, its font and its text panel. Windows
// side of the shell seam; the job reaches it only through Win32Shell.
#pragma once

#include <functional>

#include "frontends/win32/panel_painter.h"
#include "frontends/win32/ui_gateway.h"
#include "ui/text_screen.h"

namespace karawaku {

class MainWindow {
 public:
  MainWindow() = default;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Creates the window hidden, sizes and centres it; false when it cannot.
  bool Create(HINSTANCE instance);
  // Shows it with the start's show command and paints it once.
  void Show(int showCommand);
  void Destroy();

  HWND Handle() const { return window_; }
  // WM_DESTROY clears the handle, so no system call is needed per use.
  bool Exists() const { return window_ != nullptr; }
  // Asks the system once more, at message processing: forgets a handle that
  // is no longer a window.
  void Recheck();
  // Run when the session ends (log-off, shutdown) before the process ends:
  // the system ends it soon after, wherever the job is.
  void OnEndSession(std::function<void()> endFiles) { endSession_ = std::move(endFiles); }
  TextScreen& Screen() { return screen_; }
  PanelPainter& Painter() { return painter_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  TextScreen screen_;
  PanelPainter painter_;
  std::function<void()> endSession_;
};

}  // namespace karawaku
