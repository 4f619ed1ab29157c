// The end-to-end robot: a console program run under the same Wine prefix as
// KARAWAKU.EXE that finds its windows by title and drives them with messages,
// as a user would, and reads the panel's pixels. Test side; no program code.
//   robot find TITLE [SECONDS]        wait for a visible window so titled
//   robot gone TITLE [SECONDS]        wait until no visible window is so titled
//   robot settext TITLE ID TEXT       WM_SETTEXT to the control (0x47C: its edit)
//   robot press TITLE ID              post WM_COMMAND with the button id
//   robot text TITLE ID               print the control's text (UTF-8)
//   robot key | close                 post a key / WM_CLOSE to the main window
//   robot rows [CELL_HEIGHT]          per panel row: the commonest lit colour
// Titles are exact; "-" stands for the empty title. Ids are decimal or 0x hex.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

const wchar_t kMainTitle[] = L"KARAWAKU\x3000Ver.1.1";

struct Search {
  std::wstring title;
  HWND found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (search->title != title) return TRUE;
  // The empty title also matches the main window's hidden helpers; take dialogs only.
  if (search->title.empty()) {
    wchar_t type[64] = {};
    GetClassNameW(window, type, 64);
    if (std::wcscmp(type, L"#32770") != 0) return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND FindTitled(const std::wstring& title) {
  Search search{title == L"-" ? std::wstring() : title, nullptr};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitFor(const std::wstring& title, double seconds) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
  for (;;) {
    if (HWND window = FindTitled(title)) return window;
    if (static_cast<LONG>(GetTickCount() - end) > 0) return nullptr;
    Sleep(20);
  }
}

int ParseId(const wchar_t* text) { return static_cast<int>(std::wcstol(text, nullptr, 0)); }

std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  out.resize(size > 0 ? size - 1 : 0);
  return out;
}

HWND Control(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // The file dialogs' name field is a combo box; its text lives in the edit inside.
  if (control && id == 0x47C) {
    if (HWND edit = FindWindowExW(control, nullptr, L"Edit", nullptr)) return edit;
  }
  return control;
}

int Fail(const char* what, const wchar_t* title) {
  std::fprintf(stderr, "robot: %s: %s\n", what, Utf8(title).c_str());
  return 1;
}

// Per row of cells: the commonest non-black colour of the client area's pixels.
int Rows(int cellHeight) {
  HWND main = FindTitled(kMainTitle);
  if (!main) return Fail("no main window", kMainTitle);
  RECT client{};
  GetClientRect(main, &client);
  const int width = client.right, height = client.bottom;
  HDC source = GetDC(main);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP image = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(memory, image);
  BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const DWORD*>(bits);
  for (int row = 0; row * cellHeight < height && row < 35; ++row) {
    std::map<DWORD, int> counts;
    for (int y = row * cellHeight; y < (row + 1) * cellHeight && y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        DWORD pixel = pixels[y * width + x] & 0xFFFFFF;
        if (pixel != 0) ++counts[pixel];
      }
    }
    DWORD best = 0;
    int bestCount = 0;
    for (auto [pixel, count] : counts) {
      if (count > bestCount) best = pixel, bestCount = count;
    }
    if (bestCount == 0) {
      std::printf("%d none 0\n", row);
    } else {
      std::printf("%d %06lx %d\n", row, static_cast<unsigned long>(best), bestCount);
    }
  }
  DeleteObject(image);
  DeleteDC(memory);
  ReleaseDC(main, source);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring command = argv[1];
  auto seconds = [&](int at) { return argc > at ? _wtof(argv[at]) : 10.0; };
  if (command == L"find" && argc >= 3) {
    return WaitFor(argv[2], seconds(3)) ? 0 : Fail("no window", argv[2]);
  }
  if (command == L"gone" && argc >= 3) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds(3) * 1000);
    while (FindTitled(argv[2])) {
      if (static_cast<LONG>(GetTickCount() - end) > 0) return Fail("still there", argv[2]);
      Sleep(20);
    }
    return 0;
  }
  if ((command == L"settext" && argc >= 5) || (command == L"press" && argc >= 4) ||
      (command == L"text" && argc >= 4)) {
    HWND dialog = WaitFor(argv[2], 10);
    if (!dialog) return Fail("no window", argv[2]);
    const int id = ParseId(argv[3]);
    HWND control = Control(dialog, id);
    if (command == L"press") {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
      return 0;
    }
    if (!control) return Fail("no control", argv[3]);
    if (command == L"settext") {
      SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
      return 0;
    }
    wchar_t text[1024] = {};
    SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    std::printf("%s\n", Utf8(text).c_str());
    return 0;
  }
  if (command == L"key" || command == L"close") {
    HWND main = FindTitled(kMainTitle);
    if (!main) return Fail("no main window", kMainTitle);
    if (command == L"close") {
      PostMessageW(main, WM_CLOSE, 0, 0);
    } else {
      PostMessageW(main, WM_KEYDOWN, VK_SPACE, 1);
      PostMessageW(main, WM_CHAR, L' ', 1);
    }
    return 0;
  }
  if (command == L"rows") return Rows(argc >= 3 ? ParseId(argv[2]) : 12);
  return 2;
}
