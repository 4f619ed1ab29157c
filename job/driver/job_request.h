// A job a front end asks for by its own arguments instead of the dialogs:
// the same steps run, each dialog's answer is taken from the request, and
// what only the user can decide is put to the front end as a typed question
// with its facts. Job side; no shell.
#pragma once

#include <cstdint>
#include <optional>

#include "base/text.h"

namespace karawaku {

struct JobRequest {
  enum class Kind { kReplication, kRemoval };
  Kind kind = Kind::kReplication;
  // kReplication: the source and destination folders as full paths (the
  // folder a file dialog would have been left in), and the parent question.
  Text source, destination;
  bool makeDestination = false;    // destination does not exist yet: made and recorded first
  bool parent = false;             // Yes to the parent question
  std::optional<Text> parentName;  // the rename box's answer; nullopt: the proposal as it stands
};

// What a removal of the working folder's history would take.
struct RemovalFacts {
  enum class History {
    kNone,          // no list file: nothing recorded
    kCounted,       // the count and the lines it takes
    kCountMissing,  // no count (the run was killed before it wrote one): the list's whole lines
    kUnreadable,    // a history the removal refuses; the run reports it
  };
  History history = History::kNone;
  double count = 0;  // the folders it takes
  Text first, last;  // the first and the last of them, as recorded
};

// The questions of a requested job, answered by the front end.
class RequestQuestions {
 public:
  virtual ~RequestQuestions() = default;
  // What is asked for, at the first question (after the start-up steps, so
  // a working folder the job refuses is said first). May end the program.
  virtual JobRequest Request() = 0;
  // Before a removal; false: nothing is removed and the program ends.
  virtual bool ConfirmRemoval(const RemovalFacts& facts) = 0;
  // The destination is the source or inside it; the program ends after it
  // with kRequestRefused.
  virtual void RefuseNestedDestination() = 0;
};

inline constexpr std::int16_t kRequestRefused = 2;  // the exit code of a refused request

}  // namespace karawaku
