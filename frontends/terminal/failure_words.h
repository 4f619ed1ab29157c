// The words of karawaku's failure lines on stderr: the system's reason for a
// Win32 error (the errno's own where the POSIX layer kept it), a reason for
// each failure code, and the line that names what failed. Terminal front
// end; the words are English, the names they quote as they are.
#pragma once

#include <cstdint>
#include <string>

#include "job/core/stop_words.h"
#include "services/failure.h"

namespace karawaku {

// What is known of the failure that ended the run.
struct FailureFacts {
  FailureCode code = 0;
  StepNumber step = 0;
  std::uint32_t systemError = 0;  // the Win32 error behind the code; 0: none
  int cause = 0;                  // the errno behind systemError; 0: not known
  const char* verb = nullptr;     // the failed call behind systemError ("create", ...); nullptr: none
  std::string subject;            // the folder, file or name it concerns, as shown; empty: not known
  Stop stop = Stop::kNone;        // what the job read the failure as
  std::int64_t lines = -1;        // kNoCount: the list's whole lines; -1: not known
};

// The reason for a Win32 error number (the error list's words); with the
// errno behind it, the errno's words.
std::string SystemReason(std::uint32_t error, int cause = 0);
// Why the failure's code was raised where no system error says more: the
// stop's reason where the job read one, else the code's words.
std::string CodeReason(const FailureFacts& facts);
// "cannot create '/x/a': Read-only file system (step 145, error 75)", or
// "'/x/作成歴2.TXT': holds no number (step 195, error 58)", or without the
// quoted name when nothing is known to name.
std::string FailureLine(const FailureFacts& facts);
// What to do, from the stop's row; empty when the row says nothing more.
std::string AdviceLine(const FailureFacts& facts);

}  // namespace karawaku
