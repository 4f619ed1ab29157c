// StartProgram: the process entry of KARAWAKU.EXE. Creates and shows MAINFORM,
// then runs the job once over the real system layer and the Win32 shell.
#include "base/texts.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/win32_shell.h"
#include "job/driver/program.h"
#include "services/win32/win32_platform.h"

namespace {
// Every text, panel line and file name of the program is CP932; under any
// other ANSI code page they would come out garbled, so nothing is touched.
// The box is a wide call: its own text must not depend on that code page.
constexpr wchar_t kNeedsJapaneseLocale[] =
    L"KARAWAKU を使うには、Windows のシステム ロケール（Unicode 対応ではないプログラムの言語）を"
    L"日本語にしてください。\n\n"
    L"KARAWAKU needs the Japanese system locale (the language for non-Unicode programs, code page 932).";
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  using namespace karawaku;
  if (GetACP() != 932) {
    MessageBoxW(nullptr, kNeedsJapaneseLocale, L"KARAWAKU", MB_OK | MB_ICONHAND);
    return 0;
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);  // 0x8001

  MainWindow window;
  if (!window.Create(instance)) {
    MessageBoxA(nullptr, kNoWindowText, "KARAWAKU", MB_OK | MB_ICONHAND);
    return 0;
  }
  window.Show(showCommand);

  Win32Platform os;
  Win32Shell shell(os, window);
  Program program(os, shell);
  window.OnEndSession([&program] { program.EndWorkFiles(); });
  const int exitCode = program.Run();
  window.Destroy();
  return exitCode;
}
