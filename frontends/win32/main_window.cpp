// MAINFORM: created from its fixed description; painting, following the
// window manager's maximize and destruction are its only handlers, so no
// program code runs from a window event, save the closing of the work files
// when the session ends.
#include "frontends/win32/main_window.h"

#include <cstring>

#include "base/texts.h"

namespace karawaku {

namespace {
constexpr char kClassName[] = "MAINFORM";
constexpr int kOuterWidth = 640;
constexpr int kOuterHeight = 447;
constexpr int kFontHeight = 12;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;  // no system menu
}  // namespace

MainWindow::~MainWindow() {
  Destroy();
  if (font_) DeleteObject(font_);
}

bool MainWindow::Create(HINSTANCE instance) {
  WNDCLASSEXA type{};
  type.cbSize = sizeof type;
  type.style = CS_OWNDC;  // one DC for the life of the window keeps font and modes
  type.lpfnWndProc = &MainWindow::Procedure;
  type.hInstance = instance;
  type.hCursor = LoadCursor(nullptr, IDC_ARROW);
  type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  type.lpszClassName = kClassName;
  if (!RegisterClassExA(&type)) return false;

  if (!CreateWindowExA(0, kClassName, "", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, kOuterWidth, kOuterHeight, nullptr,
                       nullptr, instance, this)) {
    return false;
  }
  SetWindowTextA(window_, kWindowTitle);

  LOGFONTA face{};
  face.lfHeight = kFontHeight;
  face.lfWeight = FW_NORMAL;
  face.lfCharSet = DEFAULT_CHARSET;
  face.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::strncpy(face.lfFaceName, kFontFace, LF_FACESIZE - 1);
  font_ = CreateFontIndirectA(&face);
  SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  HDC dc = GetDC(window_);  // the class DC: kept, not released per use
  SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, RGB(0, 0, 0));
  painter_.Attach(window_, dc);

  // 640 x 447 holds exactly 35 rows of 12 pixels under the classic frame.
  // A larger frame (Windows 10 and 11: wider borders, a taller caption) would
  // cut off the last row, where the newest line and the key prompt land:
  // the window grows by what the client area lacks, then is centred.
  RECT client{};
  GetClientRect(window_, &client);
  const int lacking = TextScreen::kRows * painter_.CellHeight() - client.bottom;
  const int outerHeight = kOuterHeight + (lacking > 0 ? lacking : 0);
  MoveWindow(window_, (GetSystemMetrics(SM_CXSCREEN) - kOuterWidth) / 2,
             (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2, kOuterWidth, outerHeight, FALSE);
  return true;
}

void MainWindow::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
}

void MainWindow::Recheck() {
  if (window_ != nullptr && !IsWindow(window_)) {
    window_ = nullptr;
    painter_.Detach();
  }
}

void MainWindow::Destroy() {
  if (Exists()) {
    painter_.Present(screen_);  // what the grid holds is on the screen until the window goes
    DestroyWindow(window_);
  }
  window_ = nullptr;
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  return self ? self->OnMessage(message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: OnPaint(); return 0;
    case WM_SYSCOMMAND:
      // The window manager maximizes or restores the frame it draws and asks
      // the window to follow, also while a dialog has it disabled, which the
      // default handling refuses: the client area then stays at its old size
      // inside a larger frame.
      if ((wParam & 0xFFF0) == SC_MAXIMIZE || (wParam & 0xFFF0) == SC_RESTORE) {
        ShowWindow(window_, (wParam & 0xFFF0) == SC_MAXIMIZE ? SW_MAXIMIZE : SW_RESTORE);
        return 0;
      }
      return DefWindowProcA(window_, message, wParam, lParam);
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // The files end as at the end of the program (the history gets its
      // count, each file its end mark), then the process ends with exit code 0.
      if (wParam) {
        if (endSession_) endSession_();
        ExitProcess(0);
      }
      return 0;
    case WM_DESTROY: {
      HWND closed = window_;
      window_ = nullptr;
      painter_.Detach();
      SetWindowLongPtrA(closed, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return 0;
    }
    default: return DefWindowProcA(window_, message, wParam, lParam);
  }
}

void MainWindow::OnPaint() {
  // The rows changed since the last frame first, wherever they are; then
  // the area to paint from the bitmap. A failed draw is not raised here.
  painter_.Present(screen_);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  painter_.Paint(dc, paint.rcPaint);
  EndPaint(window_, &paint);
}

}  // namespace karawaku
