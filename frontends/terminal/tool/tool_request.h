// The request the tool's arguments make: SOURCE and DEST as the folders the
// job starts from, the parent option, or a removal; or the words why the
// arguments cannot make one (exit code 2).
#pragma once

#include <string>
#include <variant>

#include "frontends/terminal/terminal_text.h"
#include "frontends/terminal/tool/options.h"
#include "job/driver/job_request.h"
#include "services/platform.h"

namespace karawaku {

struct RequestRefusal {
  std::string words;
};

// The request of options (mode kReplicate or kRemove), its folders resolved
// from the current folder with every link on their way.
std::variant<JobRequest, RequestRefusal> RequestOf(const Options& options, Platform& os, const TerminalText& text);

}  // namespace karawaku
