// The benchmark's pilot: a console program run under the same Wine prefix as
// KARAWAKU.EXE that answers its dialogs with messages and times a run from
// the OK of a dialog to the closing box. Benchmark side; no program code.
//   bench_pilot answer TITLE BUTTON [TEXT]  wait, fill the file-name field, press, wait gone
//   bench_pilot timed TITLE TEXT            fill, press OK, wait for the closing box;
//                                           prints the seconds between
//   bench_pilot press TITLE BUTTON          press and wait until the box is gone
// Titles are exact; "-" is the closing box (a dialog with the empty title).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kFileNameField = 0x47C;  // Wine's file dialogs: a combo box with an edit inside
constexpr int kMessageText = 0xFFFF;

// A visible dialog (class #32770) with exactly this title.
HWND FindDialog(const std::wstring& title) {
  HWND window = FindWindowW(L"#32770", title == L"-" ? L"" : title.c_str());
  return window && IsWindowVisible(window) ? window : nullptr;
}

HWND WaitFor(const std::wstring& title, DWORD milliseconds, DWORD poll) {
  const DWORD end = GetTickCount() + milliseconds;
  for (;;) {
    if (HWND window = FindDialog(title)) return window;
    if (static_cast<LONG>(GetTickCount() - end) > 0) return nullptr;
    Sleep(poll);
  }
}

bool WaitGone(const std::wstring& title) {
  const DWORD end = GetTickCount() + 30000;
  while (FindDialog(title)) {
    if (static_cast<LONG>(GetTickCount() - end) > 0) return false;
    Sleep(10);
  }
  return true;
}

bool Fill(HWND dialog, const wchar_t* text) {
  HWND field = GetDlgItem(dialog, kFileNameField);
  if (HWND edit = field ? FindWindowExW(field, nullptr, L"Edit", nullptr) : nullptr) field = edit;
  if (!field) return false;
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  return true;
}

void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

int Fail(const char* what) {
  std::fprintf(stderr, "bench_pilot: %s\n", what);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const std::wstring command = argv[1], title = argv[2];
  HWND dialog = WaitFor(title, 60000, 10);
  if (!dialog) return Fail("no such dialog");
  if (command == L"answer" || command == L"press") {
    if (argc >= 5 && !Fill(dialog, argv[4])) return Fail("no file-name field");
    Press(dialog, static_cast<int>(std::wcstol(argv[3], nullptr, 0)));
    return WaitGone(title) ? 0 : Fail("the dialog stays");
  }
  if (command == L"timed") {
    if (!Fill(dialog, argv[3])) return Fail("no file-name field");
    LARGE_INTEGER rate, start, end;
    QueryPerformanceFrequency(&rate);
    QueryPerformanceCounter(&start);
    Press(dialog, IDOK);
    // A poll every 5 ms: fine enough for runs of a second and more, and
    // light on the wineserver that the program's own calls go through.
    HWND closing = WaitFor(L"-", 600000, 5);
    QueryPerformanceCounter(&end);
    if (!closing) return Fail("no closing box");
    wchar_t text[256] = {};
    GetDlgItemTextW(closing, kMessageText, text, 256);
    if (std::wcscmp(text, L"\x7D42\x4E86\x3057\x307E\x3059") != 0) return Fail("the box is not the closing box");
    std::printf("%.6f\n", static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(rate.QuadPart));
    return 0;
  }
  return 2;
}
