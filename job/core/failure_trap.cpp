// The failure trap and the failure report.
#include "job/core/failure_trap.h"

#include <cstdio>

#include "base/texts.h"

namespace karawaku {

void FailureTrap::Trap(const Failure& failure) {
  code_ = failure.code;
  systemError_ = failure.systemError;
  failedStep_ = step_;
  // A failure inside a handler, or after one went on without continuing, is
  // never handed to a handler.
  if (handling_) {
    handling_ = false;
    FailureReport();
  }
  if (!handler_) FailureReport();
  handling_ = true;
  try {
    handler_();
  } catch (const ContinueSignal&) {
    return;
  }
  // A handler that returns has nothing more to do: the same as continuing.
  handling_ = false;
  code_ = 0;
}

void FailureTrap::ContinueWithNextStep() {
  if (!handling_) RaiseFailure(kFailNoFailureToContinue);
  handling_ = false;
  code_ = 0;
  throw ContinueSignal{};
}

void FailureTrap::ReportEscaped(const Failure& failure) {
  code_ = failure.code;
  systemError_ = failure.systemError;
  failedStep_ = step_;
  FailureReport();
}

void FailureTrap::FailureReport() {
  if (beforeReport_) {
    const std::function<void()> hook = std::move(beforeReport_);
    beforeReport_ = nullptr;
    try {
      hook();
    } catch (const Failure&) {
    }
  }
  char line[64];
  std::snprintf(line, sizeof line, kFailureReportFormat, static_cast<unsigned>(failedStep_), static_cast<int>(code_));
  // The words come from the job; without them the report is its line alone.
  Text words;
  try {
    if (reportWords_) words = reportWords_();
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }
  // A failure while the report is shown is dropped; the program ends anyway.
  try {
    if (shell_.PanelAvailable()) {
      shell_.PutPanelText(line);
      if (!words.empty()) shell_.PutPanelText("\r\n" + words);
      shell_.PutPanelText(kPressAnyKey);
      shell_.WaitForKey();
      shell_.PutPanelText("\r\n");
    } else {
      shell_.ShowFailureBox(words.empty() ? Text(line) : line + ("\n" + words));
    }
  } catch (const Failure&) {
  }
  throw ProgramEnd{0};
}

}  // namespace karawaku
