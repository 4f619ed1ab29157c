// The process entry of karawaku, the terminal front end: runs the job once
// over the POSIX system layer and the terminal shell. Reads no argument and
// no setting; the locale only decides the terminal's charset.
#include <clocale>

#include "frontends/terminal/terminal_shell.h"
#include "job/driver/program.h"
#include "services/posix/posix_platform.h"

int main() {
  using namespace karawaku;
  std::setlocale(LC_ALL, "");
  TerminalDevice device;
  TerminalText text;
  PosixPlatform os;
  TerminalShell shell(os, device, text);
  shell.Open();
  const int exitCode = Program(os, shell).Run();
  shell.Close();
  return exitCode;
}
