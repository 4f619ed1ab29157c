// The dialog rules through real calls: Win32Shell over a real MAINFORM, with
// a watcher thread that inspects each dialog and presses its buttons as a user
// would. Windows side; prints "ok"/"not ok" per check, exit status 1 on any.
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "frontends/win32/main_window.h"
#include "frontends/win32/win32_shell.h"
#include "services/failure.h"
#include "services/win32/win32_platform.h"

using namespace karawaku;

namespace {

int failures = 0;
int number = 0;

void Report(bool ok, const std::string& name, const std::string& detail = "") {
  std::printf("%s %d - %s%s%s\n", ok ? "ok" : "not ok", ++number, name.c_str(), ok ? "" : ": ",
              ok ? "" : detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

std::string Hex(const Text& text) {
  std::string out;
  char byte[4];
  for (unsigned char c : text) {
    std::snprintf(byte, sizeof byte, "%02X ", c);
    out += byte;
  }
  return "[" + out + "]";
}

// Polls ready until it holds, for at most ten seconds; whether it did.
bool WaitUntil(const std::function<bool()>& ready) {
  for (int i = 0; i < 500; ++i) {
    if (ready()) return true;
    Sleep(20);
  }
  return false;
}

// A shown dialog is ready for a user once its thread has gone back to its
// message loop (it answers a message) with nothing left to paint: the
// messages it posted itself while starting are handled by then.
bool Ready(HWND dialog) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer) &&
         !GetUpdateRect(dialog, nullptr, FALSE);
}

// Waits on its own thread for a visible dialog so titled and ready, runs
// inspect on it, then posts the button. Joined when the call under test has
// returned.
class Watcher {
 public:
  Watcher(const char* title, int button, std::function<void(HWND)> inspect = {})
      : thread_([=, this] {
          for (int i = 0; i < 500 && !stop_; ++i) {
            HWND dialog = FindWindowA("#32770", title);
            if (dialog && IsWindowVisible(dialog)) {
              seen_ = true;
              WaitUntil([&] { return stop_ || Ready(dialog); });
              if (inspect) inspect(dialog);
              PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
              return;
            }
            Sleep(20);
          }
        }) {}
  ~Watcher() {
    stop_ = true;
    thread_.join();
  }
  bool Seen() const { return seen_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  std::thread thread_;
};

// The code a call raises, 0 when it returns.
int RaisedCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

std::string ControlText(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// Arguments over their limits fail with 5 before anything is shown.
void CheckRefusals(Win32Shell& shell) {
  const Text title65(65, 't');
  struct Refusal {
    const char* name;
    std::function<void()> call;
    int code;
  } refusals[] = {
      {"open dialog, 65-byte title", [&] { shell.OpenFileDialog(0, title65, "DUMMY", "(*.*)", 1); }, 5},
      {"save dialog, 65-byte title", [&] { shell.SaveFileDialog(0, title65, "DUMMY", "(*.*)", 1); }, 5},
      {"open dialog, option 2", [&] { shell.OpenFileDialog(0, "t", "DUMMY", "(*.*)", 2); }, 5},
      {"open dialog, filter without parentheses", [&] { shell.OpenFileDialog(0, "t", "DUMMY", "abc", 1); }, 5},
      {"open dialog, 261-byte initial file", [&] { shell.OpenFileDialog(0, "t", Text(261, 'f'), "(*.*)", 1); }, 5},
      {"input dialog, 65-byte title", [&] { shell.InputDialog(0, title65, "l", "d"); }, 5},
      {"input dialog, 65-byte default", [&] { shell.InputDialog(0, "t", "l", Text(65, 'd')); }, 5},
      {"message box, button set 6", [&] { shell.MessageDialog(0, "t", "m", 6, 0); }, 5},
      {"message box, icon code 5", [&] { shell.MessageDialog(0, "t", "m", 0, 5); }, 5},
      {"message box owned by another window",
       [&] { shell.MessageDialog(static_cast<int>(reinterpret_cast<INT_PTR>(GetDesktopWindow())), "t", "m", 0, 0); },
       1002},
      {"message box owned by no window", [&] { shell.MessageDialog(0x7FFF0000, "t", "m", 0, 0); }, 1000},
      {"text colour 16", [&] { shell.SetTextColour(0, 16, 0, 0, 0, 1); }, 5},
  };
  for (const Refusal& refusal : refusals) {
    Watcher any("t", IDCANCEL);
    const int code = RaisedCode(refusal.call);
    Report(code == refusal.code && !any.Seen(), refusal.name,
           "code " + std::to_string(code) + (any.Seen() ? ", a dialog was shown" : ""));
  }
}

// The file dialogs: a cancel returns exactly the one byte 1B, DUMMY is
// confirmed in the current directory, which the dialogs leave as it was.
void CheckFileDialogs(Win32Shell& shell) {
  {
    Watcher cancel("open", IDCANCEL);
    const Text answer = shell.OpenFileDialog(0, "open", "DUMMY", "(*.*)", 1);
    Report(answer == kCancelMark && cancel.Seen(), "cancelled open dialog returns 1B", Hex(answer));
  }
  {
    Watcher cancel("save", IDCANCEL);
    const Text answer = shell.SaveFileDialog(0, "save", "DUMMY", "(*.*)", 1);
    Report(answer == kCancelMark && cancel.Seen(), "cancelled save dialog returns 1B", Hex(answer));
  }
  {
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    Text shownName;
    Watcher confirm("open", IDOK, [&](HWND dialog) { shownName = ControlText(dialog, 0x47C); });
    const Text answer = shell.OpenFileDialog(0, "open", "DUMMY", "(*.*)", 1);
    Report(answer == Text(current) + "\\DUMMY" && shownName == "DUMMY", "DUMMY confirmed in the current directory",
           answer + " / field " + shownName);
  }

  // The current directory stays as it was, whatever the dialog did to it
  // (Windows' open dialog moves it to the folder browsed to, OFN_NOCHANGEDIR
  // or not; the watcher does the same here). A subfolder in the initial file
  // is where the dialog starts, with the name alone in its field.
  {
    CreateDirectoryA("browsed", nullptr);
    char before[MAX_PATH] = {}, after[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, before);
    for (bool open : {true, false}) {
      Text shownName;
      char shownFolder[MAX_PATH] = {};
      Watcher browse(open ? "open" : "save", IDOK, [&](HWND dialog) {
        shownName = ControlText(dialog, 0x47C);
        SendMessageA(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(shownFolder));
        SetCurrentDirectoryA("browsed");
      });
      const Text answer = open ? shell.OpenFileDialog(0, "open", "browsed\\DUMMY", "(*.*)", 1)
                               : shell.SaveFileDialog(0, "save", "browsed\\DUMMY", "(*.*)", 1);
      GetCurrentDirectoryA(MAX_PATH, after);
      const Text name = open ? "open" : "save";
      Report(Text(after) == Text(before) && browse.Seen(), name + " dialog leaves the current directory as it was",
             Text(after));
      Report(Text(shownFolder) == Text(before) + "\\browsed" && shownName == "DUMMY" &&
                 answer == Text(before) + "\\browsed\\DUMMY",
             name + " dialog starts in the initial file's folder, the name alone in its field",
             Text(shownFolder) + " / field " + shownName + " / " + answer);
    }
  }
}

// Two filter entries: two file types, the first listing *.txt and *.log.
void CheckFilterList(Win32Shell& shell) {
  {
    CreateDirectoryA("filter", nullptr);
    for (const char* name : {"filter\\a.txt", "filter\\b.log", "filter\\c.dat"}) {
      CloseHandle(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    LRESULT types = -1, listed = -1;
    std::string first, second;
    Watcher look("filter", IDCANCEL, [&](HWND dialog) {
      HWND combo = GetDlgItem(dialog, 0x470);
      types = SendMessageA(combo, CB_GETCOUNT, 0, 0);
      char text[256] = {};
      SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
      first = text;
      SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
      second = text;
      // The folder view may be filled after the dialog shows: its items counted once there are any.
      WaitUntil([&] {
        HWND view = FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr);
        HWND list = view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
        listed = list ? SendMessageA(list, 0x1004 /* LVM_GETITEMCOUNT */, 0, 0) : -1;
        return listed > 0;
      });
    });
    shell.OpenFileDialog(0, "filter", "filter\\DUMMY", "テキスト(*.txt, *.log);すべて(*.*)", 1);
    Report(types == 2 && first == "テキスト(*.txt, *.log)" && second == "すべて(*.*)",
           "two filter entries, two file types", "count " + std::to_string(types));
    Report(listed == 2, "the first type lists *.txt and *.log only", "listed " + std::to_string(listed));
  }
}

// Message box: Yes 5, No 6; an empty caption stays empty.
void CheckMessageBox(Win32Shell& shell) {
  for (auto [button, expected] : {std::pair{IDYES, 5}, std::pair{IDNO, 6}}) {
    std::string caption = "?";
    Watcher press("", button, [&](HWND dialog) { caption = ControlText(dialog, 0xFFFF); });
    const int result = shell.MessageDialog(0, "", "question", 4, 1);
    Report(result == expected && caption == "question", "yes/no box returns " + std::to_string(expected),
           "result " + std::to_string(result) + ", text " + caption);
  }
}

// The input dialog: its controls as built, the limit, the answers.
void CheckInputDialog(Win32Shell& shell) {
  const Text text64(64, 'x');
  {
    LRESULT limit = 0;
    DWORD editStyle = 0, okStyle = 0, cancelStyle = 0, labelStyle = 0, dialogStyle = 0;
    std::string shownDefault, shownLabel, cancelText;
    Watcher look("input", IDOK, [&](HWND dialog) {
      limit = SendDlgItemMessageA(dialog, 100, EM_GETLIMITTEXT, 0, 0);
      dialogStyle = GetWindowLongA(dialog, GWL_STYLE);
      editStyle = GetWindowLongA(GetDlgItem(dialog, 100), GWL_STYLE);
      // A 3D-look dialog turns an edit's WS_BORDER into a client edge.
      if (GetWindowLongA(GetDlgItem(dialog, 100), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) editStyle |= WS_BORDER;
      okStyle = GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE);
      cancelStyle = GetWindowLongA(GetDlgItem(dialog, IDCANCEL), GWL_STYLE);
      labelStyle = GetWindowLongA(GetDlgItem(dialog, 104), GWL_STYLE);
      shownDefault = ControlText(dialog, 100);
      shownLabel = ControlText(dialog, 104);
      cancelText = ControlText(dialog, IDCANCEL);
      SetDlgItemTextA(dialog, 100, "");
    });
    const Text answer = shell.InputDialog(0, "input", "ラベル", text64);
    Report(answer.empty() && look.Seen(), "empty input confirmed returns the empty text", Hex(answer));
    Report(limit == 64, "edit limited to 64", std::to_string(limit));
    Report(shownDefault == text64 && shownLabel == "ラベル" && cancelText == "ｷｬﾝｾﾙ", "input dialog texts",
           shownDefault + " / " + shownLabel + " / " + cancelText);
    // WS_VISIBLE and focus bits change at run time; compare the built ones.
    const DWORD fixed = ~DWORD{WS_VISIBLE};
    Report((editStyle & 0x0FFFFFFF & fixed) == (0x50810080 & 0x0FFFFFFF & fixed) && (okStyle & 0xFFFF) == 0x0001 &&
               (cancelStyle & 0xFFFF) == 0x0000 && (labelStyle & 0xFFFF) == 0 &&
               (dialogStyle & ~(WS_VISIBLE | WS_CLIPSIBLINGS)) == 0x80C80084,  // both added when shown
           "input dialog styles",
           Hex(Text(reinterpret_cast<const char*>(&editStyle), 4)) + " " +
               Hex(Text(reinterpret_cast<const char*>(&dialogStyle), 4)));
  }
  {
    Watcher cancel("input", IDCANCEL);
    const Text answer = shell.InputDialog(0, "input", "l", "default");
    Report(answer == kCancelMark, "cancelled input dialog returns 1B", Hex(answer));
  }
}

// A closed window: the panel and the dialogs find no window.
void CheckClosedWindow(MainWindow& window, Win32Shell& shell) {
  window.Destroy();
  Report(!shell.PanelAvailable(), "no panel once the window is gone");
  Report(RaisedCode([&] { shell.PutPanelText("x"); }) == 1000, "panel text without a window is 1000");
  Report(RaisedCode([&] { shell.MessageDialog(0, "t", "m", 0, 0); }) == 1000, "message box without a window is 1000");
}

}  // namespace

int main() {
  MainWindow window;
  if (!window.Create(GetModuleHandleA(nullptr))) {
    Report(false, "main window created");
    return 1;
  }
  window.Show(SW_SHOWNORMAL);
  Win32Platform os;
  Win32Shell shell(os, window);
  CheckRefusals(shell);
  CheckFileDialogs(shell);
  CheckFilterList(shell);
  CheckMessageBox(shell);
  CheckInputDialog(shell);
  CheckClosedWindow(window, shell);
  std::printf("%d checks, %d failed\n", number, failures);
  return failures == 0 ? 0 : 1;
}
