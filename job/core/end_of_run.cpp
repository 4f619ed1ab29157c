// The end of run.
#include "job/core/end_of_run.h"

#include "base/texts.h"

namespace karawaku {

void EndOfRun(Runtime& rt) {
  rt.Step(226, [] {});
  rt.Step(227, [&] {
    for (int line = 0; line < 3; ++line) rt.PanelLine("");
  });
  rt.Step(228, [&] { rt.shell.MessageDialog(kMainWindow, "", kClosingText, kButtonsOk, kIconNone); });
  rt.Step(229, [] { EndProgram(0); });
  EndProgram(0);  // reached only when a handler continued after step 229
}

}  // namespace karawaku
