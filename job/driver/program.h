// One program start: the runtime and the job over a platform and a shell,
// run from the first step to the end of the program.
#pragma once

#include "job/driver/job_driver.h"

namespace karawaku {

class Program {
 public:
  Program(Platform& os, Shell& shell) : runtime_(os, shell), job_(runtime_) {}

  // Runs the job; every road ends here with the exit code, the work files
  // closed with their end-of-file mark.
  int Run();
  // The end of the files, on every road and at log-off: the history
  // settled (its count written when due), then every file closed.
  void EndWorkFiles();

  JobState& Job() { return job_.State(); }
  JobDriver& Driver() { return job_; }
  Runtime& Services() { return runtime_; }

 private:
  Runtime runtime_;
  JobDriver job_;
};

}  // namespace karawaku
