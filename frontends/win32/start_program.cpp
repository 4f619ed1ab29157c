// StartProgram: the process entry of KARAWAKU.EXE. Creates and shows MAINFORM,
// then runs the job once over the real system layer and the Win32 shell.
#include "frontends/win32/main_window.h"
#include "base/texts.h"
#include "frontends/win32/win32_shell.h"
#include "job/driver/program.h"
#include "services/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  using namespace karawaku;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);  // 0x8001

  MainWindow window;
  if (!window.Create(instance)) {
    MessageBoxA(nullptr, kNoWindowText, "KARAWAKU", MB_OK | MB_ICONHAND);
    return 0;
  }
  window.Show(showCommand);

  Win32Platform os;
  Win32Shell shell(os, window);
  const int exitCode = Program(os, shell).Run();
  window.Destroy();
  return exitCode;
}
