// Failure codes and the system-error table. Services raise a FailureCode and
// never return an error value; the job's failure trap catches what they raise.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>

namespace karawaku {

using FailureCode = std::int16_t;
using StepNumber = std::uint16_t;

// Codes raised by this program's services.
enum : FailureCode {
  kFailBadArgument = 5,
  kFailOverflow = 6,
  kFailOutOfMemory = 7,
  kFailIndexOutOfRange = 9,
  kFailLineTooLong = 15,
  kFailNoFailureToContinue = 20,
  kFailSystem = 27,
  kFailBadFileNumber = 50,
  kFailBadFileMode = 51,
  kFailAlreadyOpen = 52,
  kFailPastEnd = 54,
  kFailBadFileName = 55,
  kFailNotOpen = 57,
  kFailBadNumberField = 58,
  kFailNotFound = 63,
  kFailExists = 64,
  kFailAccessDenied = 75,
  kFailNoItemMemory = 89,
  kFailNoWindow = 1000,
  kFailWrongWindow = 1002,
};

// What RaiseFailure throws; the job's FailureTrap catches it (and a front end
// that reads the work files ahead of the job, to say what the job will do).
struct Failure {
  FailureCode code;
  std::uint32_t systemError;  // the Win32 error behind a mapped code, else 0
};

[[noreturn]] void RaiseFailure(FailureCode code);
// Raises the code that the system error maps to.
[[noreturn]] void RaiseSystemFailure(std::uint32_t systemError);
// The system-error table; 27 for an error it does not list.
FailureCode SystemErrorMap(std::uint32_t systemError);

}  // namespace karawaku
