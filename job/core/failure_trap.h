// The failure trap: each numbered job step runs inside FailureTrap::Step,
// which hands a failure to the installed handler or, without one, shows the
// failure report and ends the program.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>

#include "base/text.h"
#include "services/failure.h"
#include "ui/shell.h"

namespace karawaku {

class FailureTrap {
 public:
  using Handler = std::function<void()>;

  explicit FailureTrap(Shell& shell) : shell_(shell) {}

  // One numbered step: the yield point, the step number, then the body. A
  // failure inside goes to the handler; when the handler continues, Step
  // returns and the code after it is the next step.
  template <class Body>
  void Step(StepNumber number, Body&& body) {
    shell_.YieldPoint();
    RecordStepNumber(number);
    Run(body);
  }
  // A step without a number of its own keeps the last recorded one.
  template <class Body>
  void Step(Body&& body) {
    shell_.YieldPoint();
    Run(body);
  }

  void RecordStepNumber(StepNumber number) { step_ = number; }
  StepNumber CurrentStepNumber() const { return step_; }  // the step running, or the last one recorded
  void InstallFailureHandler(Handler handler) { handler_ = std::move(handler); }
  // Runs once, before a failure report is shown and its key awaited.
  void SetBeforeReport(std::function<void()> hook) { beforeReport_ = std::move(hook); }
  // The report's message text for the failure being reported: one line of
  // words (CP932) after the report line; empty for none.
  using ReportWords = std::function<Text()>;
  void SetReportWords(ReportWords words) { reportWords_ = std::move(words); }
  FailureCode CurrentFailureCode() const { return code_; }
  StepNumber FailureStepNumber() const { return failedStep_; }
  std::uint32_t FailureSystemError() const { return systemError_; }
  // Ends the handler; the run goes on after the failed step. Only inside a
  // handler (else 20).
  [[noreturn]] void ContinueWithNextStep();
  // The unhandled course: the report, a key, the end of the program.
  [[noreturn]] void FailureReport();
  // The same for a failure that escaped every step.
  [[noreturn]] void ReportEscaped(const Failure& failure);

 private:
  struct ContinueSignal {};

  template <class Body>
  void Run(Body& body) {
    try {
      body();
    } catch (const Failure& failure) {
      Trap(failure);
    } catch (const std::bad_alloc&) {
      Trap(Failure{kFailOutOfMemory, 0});
    } catch (const std::length_error&) {  // a container asked for more than it can hold
      Trap(Failure{kFailOutOfMemory, 0});
    }
  }
  void Trap(const Failure& failure);

  Shell& shell_;
  Handler handler_;
  std::function<void()> beforeReport_;
  ReportWords reportWords_;
  StepNumber step_ = 0;
  StepNumber failedStep_ = 0;
  FailureCode code_ = 0;
  std::uint32_t systemError_ = 0;
  bool handling_ = false;
};

}  // namespace karawaku
