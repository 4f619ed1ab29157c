// The words of karawaku's failure lines on stderr, from the error list
// (services/failure.h) and the table of stops (job/core/stop_words.h).
// Terminal front end.
#include "frontends/terminal/failure_words.h"

#include <cstring>

#include "frontends/terminal/tool/tool_text.h"

namespace karawaku {

std::string SystemReason(std::uint32_t error, int cause) {
  // strerror already answers in the locale's language, so its words skip Tr.
  if (cause != 0) return std::strerror(cause);
  if (const char* words = SystemErrorWords(error)) return Tr(words);
  return Format(Tr("system error %s"), {std::to_string(error)});
}

// The stop's reason goes first, being what the job made of the failure; the last sentence keeps
// the line worded when neither table has an entry.
std::string CodeReason(const FailureFacts& facts) {
  if (const char* reason = FactsOf(facts.stop).reason) return Tr(reason);
  if (const char* words = FailureCodeWords(facts.code)) return Tr(words);
  return Tr("a failure this program has no words for");
}

// Adds the quotation marks itself, so the subject must come without them.
std::string FailureLine(const FailureFacts& facts) {
  const std::string quoted = facts.subject.empty() ? std::string() : "'" + facts.subject + "'";
  std::string line;
  if (facts.systemError != 0 && facts.verb != nullptr) {
    const std::string reason = SystemReason(facts.systemError, facts.cause);
    line = quoted.empty() ? Format(Tr("cannot %s: %s"), {Tr(facts.verb), reason})
                          : Format(Tr("cannot %s %s: %s"), {Tr(facts.verb), quoted, reason});
  } else {
    // A system error with no verb lands here too: with subject /x/a it reads "'/x/a': " and the
    // system's reason.
    const std::string reason =
        facts.systemError != 0 ? SystemReason(facts.systemError, facts.cause) : CodeReason(facts);
    line = quoted.empty() ? reason : quoted + ": " + reason;
  }
  return line + Format(Tr(" (step %s, error %s)"), {std::to_string(facts.step), std::to_string(facts.code)});
}

std::string AdviceLine(const FailureFacts& facts) {
  // An unknown count (-1) or an empty list (0) falls through to the stop's general advice, and the
  // cast below never sees a negative number. With 3 lines the advice says 3 twice, once per
  // placeholder.
  if (facts.stop == Stop::kNoCount && facts.lines > 0) {
    const auto lines = static_cast<std::uint64_t>(facts.lines);
    const std::string count = std::to_string(lines);
    return Format(TrCount("the list holds %s whole line: write %s into the count file, then remove again",
                          "the list holds %s whole lines: write %s into the count file, then remove again", lines),
                  {count, count});
  }
  const char* advice = FactsOf(facts.stop).advice;
  // A null advice must not reach Tr or std::string; the caller takes the empty string as nothing
  // to print.
  return advice == nullptr ? std::string() : Tr(advice);
}

}  // namespace karawaku
