// karawaku --list: the history of the working folder for people and for
// other commands, as the POSIX paths' own bytes (quoted as ls quotes them
// on a terminal). Terminal front end;
// the files are read by the job's history reader.
#pragma once

#include <string>

#include "frontends/terminal/terminal_text.h"
#include "services/platform.h"

namespace karawaku {

struct HistoryListing {
  std::string text;    // the lines, each ending in LF (NUL with nullEnds)
  std::string error;   // why there is nothing to list; empty when text is the listing
  std::string notice;  // a line for stderr before the listing; empty: none
};

// The folders the last replication recorded in the current folder, the first
// made first; with failures the records of the last removal's failure log,
// each as "PATH: REASON". terminal: each path quoted for a terminal.
HistoryListing ListHistory(Platform& os, const TerminalText& text, bool failures, bool nullEnds, bool terminal);

}  // namespace karawaku
