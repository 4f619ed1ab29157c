// The shell operations for Windows.
#include "frontends/win32/win32_shell.h"

#include "frontends/win32/dialogs.h"
#include "services/failure.h"
#include "services/path_text.h"
#include "ui/dialog_rules.h"

namespace karawaku {

void Win32Shell::YieldPoint() {
  if (cadence_.Due() && !ProcessMessages()) throw ProgramEnd{0};
}

bool Win32Shell::ProcessMessages() {
  // A frame may be due although no line was written since; its draw belongs
  // to no step, so a failure is not raised.
  if (window_.Exists()) window_.Painter().PresentIfDue(window_.Screen());
  // Asking the queue's state first is far cheaper than an empty peek, which
  // also pushes the window's surface to the display each time.
  if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) return true;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) return false;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  window_.Recheck();
  return true;
}

void Win32Shell::ShowPending() {
  // Someone is about to look: the grid on the screen now, whatever the frame.
  if (window_.Exists()) window_.Painter().Present(window_.Screen());
}

HWND Win32Shell::ResolveWindow(int window) {
  if (window == kMainWindow) {
    if (!window_.Exists()) RaiseFailure(kFailNoWindow);
    return window_.Handle();
  }
  // The program has one form; any other window handle is of the wrong kind.
  HWND other = reinterpret_cast<HWND>(static_cast<INT_PTR>(window));
  if (other == window_.Handle() && window_.Exists()) return other;
  RaiseFailure(IsWindow(other) ? kFailWrongWindow : kFailNoWindow);
}

void Win32Shell::PutPanelText(std::string_view text) {
  if (!window_.Exists()) RaiseFailure(kFailNoWindow);
  PanelPainter& painter = window_.Painter();
  window_.Screen().Put(text, &painter);
  // A frame drawn in this step raises its failure in this step.
  if (!painter.PresentIfDue(window_.Screen())) RaiseFailure(kFailSystem);
}

void Win32Shell::SetTextColour(int window, int textColour, int, int, int, int mask) {
  ResolveWindow(window);
  ApplyTextColour(window_.Screen(), textColour, mask);
}

void Win32Shell::WaitForKey() {
  if (!window_.Exists()) throw ProgramEnd{0};
  ShowPending();
  HWND main = window_.Handle();
  const bool wasDisabled = !IsWindowEnabled(main);
  if (wasDisabled) {
    EnableWindow(main, TRUE);
    SetFocus(main);
  }
  MSG message;
  while (PeekMessageA(&message, main, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
  InvalidateRect(main, nullptr, TRUE);
  UpdateWindow(main);
  const TextScreen& screen = window_.Screen();
  const PanelPainter& painter = window_.Painter();
  // A white cell, XORed onto the black panel. Not the system's own solid
  // caret: Wine builds that one monochrome, and the window DC's black
  // background colour turns it into black, which shows nothing.
  HBITMAP caretShape = CreateCompatibleBitmap(window_.Painter().Dc(), painter.CellWidth(), painter.CellHeight());
  if (caretShape) {
    HDC shapeDc = CreateCompatibleDC(window_.Painter().Dc());
    HGDIOBJ before = SelectObject(shapeDc, caretShape);
    RECT cell{0, 0, painter.CellWidth(), painter.CellHeight()};
    FillRect(shapeDc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(shapeDc, before);
    DeleteDC(shapeDc);
  }
  CreateCaret(main, caretShape, painter.CellWidth(), painter.CellHeight());
  SetCaretPos(screen.CursorColumn() * painter.CellWidth(), screen.CursorRow() * painter.CellHeight());
  ShowCaret(main);

  for (;;) {
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) throw ProgramEnd{0};
    if (message.hwnd == main && (message.message == WM_KEYDOWN || message.message == WM_CHAR)) break;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }

  HideCaret(main);
  DestroyCaret();
  if (caretShape) DeleteObject(caretShape);
  if (wasDisabled) EnableWindow(main, FALSE);
  while (PeekMessageA(&message, main, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
}

Text Win32Shell::OpenFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                int option) {
  ShowPending();
  return ShowFileDialog(os_, {FileDialogKind::kOpen, ResolveWindow(window), title, initialFile, filter, option});
}

Text Win32Shell::SaveFileDialog(int window, const Text& title, const Text& initialFile, const Text& filter,
                                int option) {
  ShowPending();
  return ShowFileDialog(os_, {FileDialogKind::kSave, ResolveWindow(window), title, initialFile, filter, option});
}

int Win32Shell::MessageDialog(int window, const Text& caption, const Text& text, int buttons, int icon) {
  ShowPending();
  return ShowMessageDialog(ResolveWindow(window), caption, text, buttons, icon);
}

Text Win32Shell::InputDialog(int window, const Text& title, const Text& label, const Text& defaultText) {
  ShowPending();
  return ShowInputDialog(ResolveWindow(window), title, label, defaultText);
}

void Win32Shell::ShowFailureBox(const Text& report) {
  ShowPending();
  // The caption is the program file's name with its extension as ".EXE".
  char module[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  Text name = module;
  const std::size_t separator = FindLastChar(name, "\\:");
  if (separator != kNotFound) name.erase(0, separator + 1);
  const std::size_t dot = FindLastChar(name, ".");
  if (dot != kNotFound) name.erase(dot);
  const Text caption = name + ".EXE";
  MessageBoxA(nullptr, report.c_str(), caption.c_str(), MB_TASKMODAL | MB_ICONEXCLAMATION);
}

}  // namespace karawaku
