// The benchmark driver: one whole program start over the core, the system
// layer (POSIX natively, Win32 under Wine) and the scripted shell (the panel
// as an in-memory grid), timed from the job's start to its end. Benchmark
// side; uses only public headers.
//   bench_native replicate SRC DST WORKDIR   SRC, DST in the Z:\ form
//   bench_native remove WORKDIR              removal mode ("000")
// Prints "seconds peak_kb start_kb exit_code".
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "job/driver/program.h"
#include "tests/doubles/scripted_shell.h"
#ifdef _WIN32
#include "services/win32/win32_platform.h"
#include "services/win32/windows_gateway.h"
#else
#include <unistd.h>

#include "services/posix/posix_platform.h"
#endif

namespace {

// VmHWM: unlike ru_maxrss it starts afresh at exec, not at the parent's peak.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace karawaku;
  const std::string command = argc > 1 ? argv[1] : "";
  const bool replicate = command == "replicate" && argc == 5;
  if (!replicate && !(command == "remove" && argc == 3)) return 2;
#ifdef _WIN32
  if (SetCurrentDirectoryA(argv[argc - 1]) == FALSE) return 3;
  Win32Platform os;
#else
  if (chdir(argv[argc - 1]) != 0) return 3;
  PosixPlatform os;
#endif
  ScriptedShell shell(os);
  if (replicate) {
    shell.AnswerOpen(std::string(argv[2]) + "\\DUMMY");
    shell.AnswerMessage(kResultNo);  // parent folder not included
    shell.AnswerSave(std::string(argv[3]) + "\\DUMMY");
  } else {
    shell.AnswerOpen("000");
  }
  shell.AnswerMessage(kResultOk);  // the closing box

  const long startKb = PeakKilobytes();
  const auto start = std::chrono::steady_clock::now();
  int code = -1;
  try {
    code = Program(os, shell).Run();
  } catch (const ScriptError& error) {
    std::fprintf(stderr, "bench_native: %s\n", error.what());
    return 4;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!shell.ScriptDone()) return 5;
  std::printf("%.6f %ld %ld %d\n", seconds, PeakKilobytes(), startKb, code);
  return code;
}
