// The services one program start runs on: the platform and shell it was
// given, the failure trap, the work files, the directory services and the
// item writer. Owned by the program's entry; the job only borrows it.
#pragma once

#include "job/core/failure_trap.h"
#include "services/directory_services.h"
#include "services/platform.h"
#include "services/work_files.h"
#include "ui/item_writer.h"
#include "ui/shell.h"

namespace karawaku {

struct Runtime {
  Runtime(Platform& os_, Shell& shell_)
      : os(os_), shell(shell_), trap(shell_), files(os_), dirs(os_), writer(shell_, files) {}

  Platform& os;
  Shell& shell;
  FailureTrap trap;
  WorkFiles files;
  DirectoryServices dirs;
  ItemWriter writer;

  // One numbered step, or a step that keeps the last number (FailureTrap::Step).
  template <class Body>
  void Step(StepNumber number, Body&& body) {
    trap.Step(number, body);
  }
  template <class Body>
  void Step(Body&& body) {
    trap.Step(body);
  }

  // Writes one line to the panel: the items back to back, the last ending it.
  template <class... Items>
  void PanelLine(const Items&... items);
};

[[noreturn]] inline void EndProgram(std::int16_t exitCode) {
  throw ProgramEnd{exitCode};
}

namespace detail {
inline void WriteItem(ItemWriter& writer, const Text& text, SeparatorCode separator) {
  writer.WriteTextItem(text, separator);
}
inline void WriteItem(ItemWriter& writer, const char* text, SeparatorCode separator) {
  writer.WriteTextItem(text, separator);
}
inline void WriteItem(ItemWriter& writer, double number, SeparatorCode separator) {
  writer.WriteNumberItem(number, separator);
}
}  // namespace detail

template <class... Items>
void Runtime::PanelLine(const Items&... items) {
  writer.SelectPanelOutput(kMainWindow);
  std::size_t left = sizeof...(items);
  (detail::WriteItem(writer, items, --left == 0 ? EndLine : NoSeparator), ...);
}

}  // namespace karawaku
