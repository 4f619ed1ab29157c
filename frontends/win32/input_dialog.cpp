// The one-field input dialog, built as an in-memory template for each call
// and run modally over the main window. Windows side of the shell seam.
#include <cstring>
#include <vector>

#include "base/texts.h"
#include "frontends/win32/dialogs.h"
#include "ui/dialog_rules.h"

namespace karawaku {

namespace {
constexpr int kEditId = 100;
constexpr int kLabelId = 104;
constexpr int kMaxChars = 64;
constexpr int kMaxBytes = 64;      // CP932 bytes, whatever the edit control counts
constexpr int kResultBuffer = 66;  // 65 bytes and a NUL
constexpr int kTextBuffer = 1024;  // more than the edit control takes
constexpr WORD kButtonClass = 0x0080, kEditClass = 0x0081, kStaticClass = 0x0082;

struct InputDialogData {
  char result[kResultBuffer];  // the typed text, or the CancelMark
};

// The dialog template: DLGTEMPLATE and its items, 16-bit words, items on
// 32-bit boundaries, texts as UTF-16 from the ANSI code page.
class TemplateBuilder {
 public:
  void Dialog(DWORD style, short x, short y, short cx, short cy, WORD items, const Text& title) {
    Dword(style);
    Dword(0);  // extended style
    words_.push_back(items);
    Coordinates(x, y, cx, cy);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard dialog class
    String(title);        // DS_SETFONT is not set: no font follows
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const Text& text) {
    if (words_.size() % 2) words_.push_back(0);
    Dword(style);
    Dword(0);
    Coordinates(x, y, cx, cy);
    words_.push_back(id);
    words_.push_back(0xFFFF);
    words_.push_back(classAtom);
    String(text);
    words_.push_back(0);  // no creation data
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Dword(DWORD value) {
    words_.push_back(LOWORD(value));
    words_.push_back(HIWORD(value));
  }
  void Coordinates(short x, short y, short cx, short cy) {
    for (short value : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(value));
  }
  void String(const Text& text) {
    wchar_t wide[kMaxChars + 1] = {};
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide, kMaxChars);
    if (length < 0) length = 0;
    for (int i = 0; i < length; ++i) words_.push_back(static_cast<WORD>(wide[i]));
    words_.push_back(0);
  }

  std::vector<WORD> words_;  // WORD alignment comes from the vector's storage
};

// The edit field's text, cut to at most 64 bytes at a character boundary:
// Wine's EM_LIMITTEXT counts characters, and a cut inside a character
// would join its lead byte to what follows ("\" after 8A is 浬).
Text FieldText(HWND dialog, bool* cut) {
  char text[kTextBuffer];
  const int length = GetDlgItemTextA(dialog, kEditId, text, kTextBuffer);
  const char* end = text;
  for (const char* next = text; next - text <= kMaxBytes; next = CharNextA(next)) {
    end = next;
    if (*next == '\0') break;
  }
  *cut = end - text < length;
  return Text(text, static_cast<std::size_t>(end - text));
}

// A window manager draws the caption itself, in a font of its own and beside
// an icon and three buttons, and cuts a title that does not fit: the dialog
// grows to the right until the whole title has room there.
void FitTitle(HWND dialog) {
  char title[kTextBuffer];
  const int length = GetWindowTextA(dialog, title, kTextBuffer);
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (length <= 0 || !SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
  HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
  HDC dc = GetDC(dialog);
  const HGDIOBJ before = SelectObject(dc, font);
  SIZE extent{};
  const bool measured = GetTextExtentPoint32A(dc, title, length, &extent) != 0;
  SelectObject(dc, before);
  ReleaseDC(dialog, dc);
  DeleteObject(font);
  if (!measured) return;
  // An eighth more for a bolder face than the system's; an icon and three
  // buttons, each about as wide as the caption is high; the frame.
  const int needed = extent.cx * 9 / 8 + 4 * GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
  RECT outer{};
  GetWindowRect(dialog, &outer);
  if (outer.right - outer.left >= needed) return;
  SetWindowPos(dialog, nullptr, 0, 0, needed, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK InputDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      SendDlgItemMessageA(dialog, kEditId, EM_LIMITTEXT, kMaxChars, 0);
      FitTitle(dialog);
      return TRUE;
    case WM_COMMAND: {
      auto* data = reinterpret_cast<InputDialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
      bool cut = false;
      switch (LOWORD(wParam)) {
        case kEditId:
          if (HIWORD(wParam) != EN_CHANGE) return FALSE;
          if (const Text text = FieldText(dialog, &cut); cut) {  // input stops at the limit
            SetDlgItemTextA(dialog, kEditId, text.c_str());
            SendDlgItemMessageA(dialog, kEditId, EM_SETSEL, text.size(), text.size());
          }
          return TRUE;
        case IDOK: {
          const Text text = FieldText(dialog, &cut);
          std::memcpy(data->result, text.c_str(), text.size() + 1);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:  // the button, Esc and the close box
          std::strcpy(data->result, kCancelMark.c_str());
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}
}  // namespace

Text ShowInputDialog(HWND owner, const Text& title, const Text& label, const Text& defaultText) {
  CheckInputDialog(title, label, defaultText);

  TemplateBuilder dialog;
  dialog.Dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK, 103, 48, 190, 60, 4, title);
  dialog.Item(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 21, 174, 10, kEditId, kEditClass,
              defaultText);
  dialog.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 15, 38, 40, 14, IDOK, kButtonClass, "OK");
  dialog.Item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 64, 38, 40, 14, IDCANCEL, kButtonClass,
              kCancelButton);
  dialog.Item(WS_CHILD | WS_VISIBLE, 8, 8, 174, 8, kLabelId, kStaticClass, label);

  InputDialogData data{};
  std::strcpy(data.result, kCancelMark.c_str());  // also the answer of a dialog that cannot be shown
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), dialog.Get(), owner, &InputDialogProc,
                          reinterpret_cast<LPARAM>(&data));
  return Text(data.result);
}

}  // namespace karawaku
