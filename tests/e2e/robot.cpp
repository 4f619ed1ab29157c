// The end-to-end robot: a console program run under the same Wine prefix as
// KARAWAKU.EXE that finds its windows by title and drives them with messages,
// as a user would, and reads the panel's pixels. Test side; no program code.
//   robot find TITLE [SECONDS]        wait for a visible window so titled
//   robot gone TITLE [SECONDS]        wait until no visible window is so titled
//   robot settext TITLE ID TEXT       WM_SETTEXT to the control (0x47C: its edit)
//   robot press TITLE ID              post WM_COMMAND with the button id
//   robot text TITLE ID               print the control's text (UTF-8)
//   robot key | close                 post a key / WM_CLOSE to the main window
//   robot geometry                    the main window: left top width height, client width height
//   robot resize WIDTH HEIGHT         size the main window so that its client area is so
//                                     large (as a user dragging its border); prints it
//   robot size TITLE [ID]             the window's (or its control's) outer width and height
//   robot manifest EXE                print the program file's application manifest
//   robot cell ROW COLUMN [SAMPLES]   lit pixels of that panel cell at their most over
//                                     SAMPLES looks 50 ms apart (30), and the caret's
//                                     rectangle as the system reports it
//   robot ink TITLE ID                pixels of the control that differ from its
//                                     commonest colour (what its text covers, the
//                                     caret's blink left out)
//   robot endsession                  log-off: WM_QUERYENDSESSION, WM_ENDSESSION
//   robot settle [SECONDS]            wait until the screen is drawn: no visible window
//                                     with a part left to paint, and two looks at the
//                                     screen 100 ms apart the same
//   robot idle [SECONDS]              wait until the main window's thread takes a
//                                     message, i.e. waits in its message loop
//   robot rows [CELL_HEIGHT]          per panel row: the commonest lit colour
//   robot rowtext ROW TEXT [COLUMN]   does the row show exactly TEXT, drawn here
//                                     in the panel's font, white on black? (the
//                                     cell at COLUMN, the text cursor's, not compared)
// Titles are exact; "-" stands for the empty title. Ids are decimal or 0x hex.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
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

int ParseId(const wchar_t* text) {
  return static_cast<int>(std::wcstol(text, nullptr, 0));
}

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

// A 32-bit top-down bitmap selected into a memory DC.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP image = nullptr;
  const DWORD* pixels = nullptr;
  int width = 0, height = 0;
  Canvas(HDC like, int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(like);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    image = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, image);
    pixels = static_cast<const DWORD*>(bits);
  }
  ~Canvas() {
    DeleteDC(dc);
    DeleteObject(image);
  }
  DWORD At(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

// The main window's client area as it is on the screen.
struct Capture : Canvas {
  Capture(HDC source, const RECT& client) : Canvas(source, client.right, client.bottom) {
    BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
    GdiFlush();
  }
};

// Draws text as the panel does, in the same font, and compares the lit
// pixels with those of one row of the window.
int RowText(int row, const wchar_t* text, int skipColumn) {
  HWND main = FindTitled(kMainTitle);
  if (!main) return Fail("no main window", kMainTitle);
  RECT client{};
  GetClientRect(main, &client);
  HDC source = GetDC(main);
  Capture screen(source, client);
  LOGFONTW face{};
  face.lfHeight = 12;
  face.lfWeight = FW_NORMAL;
  face.lfCharSet = DEFAULT_CHARSET;
  face.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::wcscpy(face.lfFaceName, L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF");  // ＭＳ ゴシック
  HFONT font = CreateFontIndirectW(&face);
  SIZE cell{};
  Canvas expected(source, client.right, 64);
  SelectObject(expected.dc, font);
  GetTextExtentPoint32W(expected.dc, L".", 1, &cell);
  RECT all{0, 0, client.right, 64};
  FillRect(expected.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetBkMode(expected.dc, TRANSPARENT);
  SetTextColor(expected.dc, RGB(255, 255, 255));
  TabbedTextOutW(expected.dc, 0, 0, text, static_cast<int>(std::wcslen(text)), 0, nullptr, 0);
  GdiFlush();
  int differ = 0, lit = 0;
  for (int y = 0; y < cell.cy && row * cell.cy + y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if (x / cell.cx == skipColumn) continue;
      const bool want = expected.At(x, y) != 0;
      const bool have = screen.At(x, row * cell.cy + y) != 0;
      lit += have;
      differ += want != have;
    }
  }
  std::printf("cell %ldx%ld, %d lit, %d differ\n", cell.cx, cell.cy, lit, differ);
  DeleteObject(font);
  ReleaseDC(main, source);
  return differ == 0 && lit > 0 ? 0 : 1;
}

// Per row of cells: the commonest non-black colour of the client area's pixels.
int Rows(int cellHeight) {
  HWND main = FindTitled(kMainTitle);
  if (!main) return Fail("no main window", kMainTitle);
  RECT client{};
  GetClientRect(main, &client);
  const int width = client.right, height = client.bottom;
  HDC source = GetDC(main);
  Capture screen(source, client);
  const DWORD* pixels = screen.pixels;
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
  ReleaseDC(main, source);
  return 0;
}

// The text cursor blinks: the cell is sampled over three blink periods and
// the most lit pixels seen at once are reported.
int Cell(int row, int column, int samples) {
  HWND main = FindTitled(kMainTitle);
  if (!main) return Fail("no main window", kMainTitle);
  RECT client{};
  GetClientRect(main, &client);
  HDC source = GetDC(main);
  int most = 0;
  for (int sample = 0; sample < samples; ++sample) {
    Capture screen(source, client);
    int lit = 0;
    for (int y = row * 12; y < (row + 1) * 12 && y < screen.height; ++y) {
      for (int x = column * 6; x < (column + 1) * 6 && x < screen.width; ++x) lit += screen.At(x, y) != 0;
    }
    if (lit > most) most = lit;
    Sleep(50);
  }
  ReleaseDC(main, source);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &gui);
  std::printf("%d %ld %ld %ld %ld\n", most, gui.rcCaret.left, gui.rcCaret.top, gui.rcCaret.right, gui.rcCaret.bottom);
  return 0;
}

// True while a visible window or one of its visible children has a part
// that its thread has not painted yet.
BOOL CALLBACK FindUnpainted(HWND window, LPARAM context) {
  if (!IsWindowVisible(window)) return TRUE;
  if (GetUpdateRect(window, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(context) = true;
    return FALSE;
  }
  EnumChildWindows(window, FindUnpainted, context);
  return !*reinterpret_cast<bool*>(context);
}

bool Unpainted() {
  bool found = false;
  EnumWindows(FindUnpainted, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Waits until the screen shows what the windows drew: nothing left to paint,
// then the same pixels in two looks 100 ms apart (a blinking caret may take
// a few tries). Only the rectangle area of the screen is compared.
bool Settle(const RECT& area, double seconds) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
  HDC source = GetDC(nullptr);
  const int width = area.right - area.left, height = area.bottom - area.top;
  Canvas before(source, width, height), now(source, width, height);
  bool have = false, settled = false;
  while (!settled && static_cast<LONG>(GetTickCount() - end) <= 0) {
    if (Unpainted()) {
      have = false;
    } else {
      BitBlt(now.dc, 0, 0, width, height, source, area.left, area.top, SRCCOPY);
      GdiFlush();
      settled = have && std::memcmp(before.pixels, now.pixels, sizeof(DWORD) * width * height) == 0;
      BitBlt(before.dc, 0, 0, width, height, now.dc, 0, 0, SRCCOPY);
      GdiFlush();
      have = true;
    }
    if (!settled) Sleep(100);
  }
  ReleaseDC(nullptr, source);
  return settled;
}

RECT ScreenArea(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

// What the screen shows of the control's client area. An edit field's caret
// blinks over the text: the fewest pixels seen over two blink periods are
// the text's alone.
int Ink(HWND control) {
  if (!Settle(ScreenArea(control), 10)) return Fail("the control's new text was not drawn", L"");
  RECT client{};
  GetClientRect(control, &client);
  POINT origin{0, 0};
  ClientToScreen(control, &origin);
  HDC source = GetDC(nullptr);
  Canvas screen(source, client.right, client.bottom);
  const UINT blink = GetCaretBlinkTime();
  const int samples = blink == INFINITE ? 1 : static_cast<int>(2 * blink / 50) + 2;
  int fewest = screen.width * screen.height;
  for (int sample = 0; sample < samples; ++sample) {
    if (sample > 0) Sleep(50);
    BitBlt(screen.dc, 0, 0, client.right, client.bottom, source, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    std::map<DWORD, int> counts;
    for (int y = 0; y < screen.height; ++y) {
      for (int x = 0; x < screen.width; ++x) ++counts[screen.At(x, y)];
    }
    int most = 0;
    for (auto [pixel, count] : counts) most = count > most ? count : most;
    const int ink = screen.width * screen.height - most;
    if (ink < fewest) fewest = ink;
  }
  std::printf("%d\n", fewest);
  ReleaseDC(nullptr, source);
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
  if ((command == L"settext" && argc >= 5) || (command == L"press" && argc >= 4) || (command == L"text" && argc >= 4)) {
    // A deadline for a machine under load, not a wait: the window is taken as soon as it is there.
    HWND dialog = WaitFor(argv[2], 60);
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
  if (command == L"geometry") {
    HWND main = FindTitled(kMainTitle);
    if (!main) return Fail("no main window", kMainTitle);
    RECT outer{}, client{};
    GetWindowRect(main, &outer);
    GetClientRect(main, &client);
    std::printf("%ld %ld %ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                client.right, client.bottom);
    return 0;
  }
  if (command == L"resize" && argc >= 4) {
    HWND main = FindTitled(kMainTitle);
    if (!main) return Fail("no main window", kMainTitle);
    RECT outer{}, client{};
    GetWindowRect(main, &outer);
    GetClientRect(main, &client);
    const int width = outer.right - outer.left + ParseId(argv[2]) - client.right;
    const int height = outer.bottom - outer.top + ParseId(argv[3]) - client.bottom;
    // Sent to the program's thread: returns once a message processing there took it.
    SetWindowPos(main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(main, &client);
    std::printf("%ld %ld\n", client.right, client.bottom);
    return 0;
  }
  if (command == L"size" && argc >= 3) {
    HWND window = FindTitled(argv[2]);
    if (!window) return Fail("no such window", argv[2]);
    if (argc >= 4) window = GetDlgItem(window, ParseId(argv[3]));
    if (!window) return Fail("no such control", argv[3]);
    RECT outer{};
    GetWindowRect(window, &outer);
    std::printf("%ld %ld\n", outer.right - outer.left, outer.bottom - outer.top);
    return 0;
  }
  if (command == L"manifest" && argc >= 3) {
    HMODULE program = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = program ? FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    if (!found) return Fail("no manifest", argv[2]);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    std::fwrite(bytes, 1, SizeofResource(program, found), stdout);
    return 0;
  }
  if (command == L"endsession") {
    HWND main = FindTitled(kMainTitle);
    if (!main) return Fail("no main window", kMainTitle);
    DWORD_PTR agreed = 0, ended = 0;
    SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &agreed);
    if (!agreed) return Fail("the session end was refused", kMainTitle);
    SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &ended);
    return 0;
  }
  if (command == L"settle") {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return Settle(screen, seconds(2)) ? 0 : Fail("the screen did not settle", L"");
  }
  if (command == L"idle") {
    HWND main = FindTitled(kMainTitle);
    if (!main) return Fail("no main window", kMainTitle);
    DWORD_PTR answer = 0;
    const UINT wait = static_cast<UINT>(seconds(2) * 1000);
    if (!SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, wait, &answer))
      return Fail("the main window took no message", kMainTitle);
    return 0;
  }
  if (command == L"cell" && argc >= 4)
    return Cell(ParseId(argv[2]), ParseId(argv[3]), argc >= 5 ? ParseId(argv[4]) : 30);
  if (command == L"ink" && argc >= 4) {
    // A deadline for a machine under load, not a wait: the window is taken as soon as it is there.
    HWND dialog = WaitFor(argv[2], 60);
    HWND control = dialog ? Control(dialog, ParseId(argv[3])) : nullptr;
    if (!control) return Fail("no control", argv[3]);
    return Ink(control);
  }
  if (command == L"rowtext" && argc >= 4) return RowText(ParseId(argv[2]), argv[3], argc >= 5 ? ParseId(argv[4]) : -1);
  if (command == L"rows") return Rows(argc >= 3 ? ParseId(argv[2]) : 12);
  return 2;
}
