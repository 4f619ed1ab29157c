// The history of a working folder as a front end lists it: the folders the
// last replication recorded and the records of the last removal's failure
// log. Read through the work files and the removal's count rule, so the list
// is what a removal would take. Job side; no shell.
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"
#include "job/driver/job_request.h"
#include "services/platform.h"

namespace karawaku {

// The folders the creation history of folder (a full path, no "\" at its
// end) records, in the order they were made, as many as a removal reads;
// empty for a count below 1, nullopt when there is no list file. A history
// the removal could not read raises its Failure.
std::optional<std::vector<Text>> ReadRecordedFolders(Platform& os, const Text& folder);

// What a removal of the history of folder would take, for the question
// before it: the count's lines, or where the count is missing (a run killed
// before it wrote one) the list's whole lines, each ended by CR as the
// removal reads lines. A cut last line is no folder. Raises nothing.
RemovalFacts ReadRemovalFacts(Platform& os, const Text& folder);

// The whole lines of the list of folder, the first made first: what the
// history holds when its count is missing. nullopt when it cannot be read;
// a line the removal could not read raises its Failure.
std::optional<std::vector<Text>> ReadWholeLines(Platform& os, const Text& folder);

struct RemovalFailureRecord {
  Text reason;  // as logged: kReasonNotEmpty, kReasonNotFound or kReasonUnknown; empty for a foreign line
  Text path;    // the folder as the history held it (a full path)
};

// Every record of the removal-failure log of folder, in the order logged;
// nullopt when there is no log.
std::optional<std::vector<RemovalFailureRecord>> ReadRemovalFailures(Platform& os, const Text& folder);

}  // namespace karawaku
