// The process entry of karawaku, the terminal front end: reads the command
// line, runs the job once over the POSIX system layer and the terminal
// shell, and turns the way it ended into an exit code and, after a failure,
// one line in words on stderr.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/texts.h"
#include "frontends/terminal/failure_words.h"
#include "frontends/terminal/history_listing.h"
#include "frontends/terminal/options.h"
#include "frontends/terminal/terminal_shell.h"
#include "frontends/terminal/tracking_platform.h"
#include "frontends/terminal/typed_path.h"
#include "job/driver/program.h"
#include "services/posix/posix_platform.h"

namespace karawaku {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitHangUp = 128 + SIGHUP;
constexpr int kExitInterrupt = 128 + SIGINT;
constexpr int kExitBrokenPipe = 128 + SIGPIPE;
constexpr int kExitTerminated = 128 + SIGTERM;

void Complain(const std::string& what) {
  std::fprintf(stderr, "karawaku: %s\n", what.c_str());
}

// --help and --version: stdout unwritable (a full disk) is a failure, as
// for any filter, not a silent success.
int Print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    Complain(std::string("write error: ") + std::strerror(errno));
    return kExitFailure;
  }
  return 0;
}

// The file or the name a step works on, for a failure that no failed call
// names; empty where the step works on none, or the failure is not about it
// (the output, memory).
std::string Concerned(const FailureTrap& trap, const JobState& job, const TypedPaths& paths, const TerminalText& text) {
  const FailureCode code = trap.CurrentFailureCode();
  if (code == kFailNoWindow || code == kFailOutOfMemory || code == kFailNoItemMemory) return {};
  // clang-format off
  switch (trap.FailureStepNumber()) {
    case 64:
      if (code == kFailBadFileName) return text.ToTerminal(job.ParentSegment.substr(1));
      return paths.Shown(job.DestinationRoot + job.ParentSegment);
    case 5:
      return paths.Shown(job.WorkDir);
    case 19: case 41: case 74:
      return paths.Shown(job.SourceRoot);
    case 51:
      return paths.Shown(job.DestinationRoot);
    case 180: case 181: case 184: case 187: case 193: case 200: case 202:
      return paths.Shown(job.HistoryListFile);
    case 95: case 182: case 185: case 194: case 195: case 198:
      return paths.Shown(job.HistoryCountFile);
    default:
      return {};
  }
  // clang-format on
}

std::string Counted(double count, const char* what) {
  return CountOf(static_cast<std::uint64_t>(count), "folder", "folders") + " " + what;
}

// A folder the walk went on past, in words.
// cause: the errno behind the listing's failure, 0 when not known.
std::string NoticeLine(const WalkNotice& notice, const TypedPaths& paths, int cause) {
  const std::string folder = "'" + paths.Shown(notice.folder) + "'";
  if (notice.kind == WalkNotice::Kind::kUnread) {
    return "cannot read " + folder + ": " + SystemReason(notice.systemError, cause);
  }
  std::string why;
  switch (notice.fault) {
    case NameFault::kDots: why = "a name of dots only, which Windows takes for another folder"; break;
    case NameFault::kDevice: why = "a device name on Windows"; break;
    case NameFault::kEnd: why = "the name ends in a dot or a space, which Windows drops"; break;
    default: why = "a character no Windows name holds (one outside CP932, or \\ / : * ? \" < > |)"; break;
  }
  return "passed over " + folder + ": " + why;
}

// Where the terminal's charset cannot hold Japanese: UTF-8 instead, said once.
void SettleCharset(bool asks) {
  if (TerminalText::LocaleHoldsJapanese()) return;
  const std::string was = TerminalText::LocaleCharset();
  for (const char* utf8 : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, utf8) != nullptr) {
      if (asks) Complain("the locale's charset " + was + " cannot hold Japanese; reading and writing UTF-8");
      return;
    }
  }
  if (asks) Complain("the locale's charset " + was + " cannot hold Japanese; Japanese input is refused");
}

bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term && std::strcmp(term, "dumb") == 0;
}

TerminalStyle StyleOf(const Options& options, const TerminalDevice& device) {
  TerminalStyle style;
  const char* noColour = std::getenv("NO_COLOR");
  style.cursor = device.ShowsOutput() && !DumbTerminal();
  style.colour = options.colour == Colouring::kAlways ||
                 (options.colour == Colouring::kAuto && style.cursor && !(noColour && *noColour));
  style.statusLine = device.HasStatusLine() && !DumbTerminal();
  style.quiet = options.quiet;
  style.verbose = options.verbose;
  style.confirmRemoval = !options.yes;
  style.dryRun = options.dryRun;
  return style;
}

int Main(const std::vector<std::string>& arguments) {
  std::setlocale(LC_ALL, "");
  const ParsedOptions parsed = ParseOptions(arguments);
  const Options& options = parsed.options;
  const bool asks =
      parsed.error.empty() && (options.mode == Options::Mode::kAsk || options.mode == Options::Mode::kRemove);
  SettleCharset(asks);
  TerminalText text;  // literals here are CP932; what is shown goes through it
  if (!parsed.error.empty()) {
    Complain(parsed.error + " (see karawaku --help)");
    return kExitUsage;
  }
  if (options.mode == Options::Mode::kHelp) return Print(text.ToTerminal(HelpText()));
  if (options.mode == Options::Mode::kVersion) return Print(VersionText());
  if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) {
    Complain("cannot use '" + options.workDir + "' as the working folder: " + std::strerror(errno));
    return kExitUsage;
  }
  if (options.mode == Options::Mode::kList) {
    PosixPlatform system;
    const HistoryListing listing = ListHistory(system, text, options.failures, options.nullEnds);
    if (!listing.error.empty()) Complain(listing.error);
    return listing.error.empty() ? Print(listing.text) : kExitFailure;
  }

  TerminalDevice device;
  PosixPlatform system(kTerminalPathLimit);
  TrackingPlatform os(system, options.dryRun);
  const TerminalStyle style = StyleOf(options, device);
  device.SetPlain(!style.cursor, !device.AsksOnTerminal() || DumbTerminal(), style.colour);
  TerminalShell shell(os, device, text, style);
  if (options.mode == Options::Mode::kReplicate) {
    shell.AnswerWith({false, options.source, options.destination, options.parent, options.parentName});
  } else if (options.mode == Options::Mode::kRemove) {
    shell.AnswerWith({true, {}, {}, false, {}});
  }
  shell.Open();
  Program program(os, shell);
  if (options.dryRun) program.Job().RemovalLogHint = kDryRunLogHint;  // the dry run writes no log
  // Linux's trees: any depth and width, Linux's path limit; a folder whose
  // name Windows cannot hold is passed over with a line, and the run goes on.
  const TypedPaths shown(os, text);
  program.Job().Walk = {0, 0, kTerminalPathLimit, true, [&](const WalkNotice& notice) {
                          // The listing that failed is the latest failed call.
                          const TrackingPlatform::FailedCall& call = os.LastFailure();
                          const int cause = call.error == notice.systemError ? call.cause : 0;
                          shell.Complain(NoticeLine(notice, shown, cause));
                        }};
  const int ended = program.Run();
  shell.Close();
  // Each folder the removal could not take, with the system's reason.
  const TypedPaths paths(os, text);
  for (const TrackingPlatform::FailedCall& removal : os.FailedRemovals()) {
    Complain(std::string(options.dryRun ? "would not remove '" : "cannot remove '") + paths.Shown(removal.path) +
             "': " + SystemReason(removal.error, removal.cause));
  }

  if (device.EndSignal() == SIGHUP) return kExitHangUp;
  if (device.EndSignal() == SIGTERM) return kExitTerminated;
  if (device.EndSignal() != 0) return kExitInterrupt;
  // The output went away: a closed pipe ends quietly, as a filter killed by
  // SIGPIPE; any other write error is said.
  if (device.WriteError() == EPIPE) return kExitBrokenPipe;
  if (device.WriteError() != 0) {
    Complain(std::string("write error: ") + std::strerror(device.WriteError()));
    return kExitFailure;
  }
  // A question the input never answered (2), nothing to remove (1).
  if (ended != 0) return ended;
  if (options.dryRun) Complain("dry run: nothing on disk was changed");
  const FailureTrap& trap = program.Services().trap;
  if (trap.CurrentFailureCode() != 0) {
    // The run ended on its failure line or the failure report: what failed
    // and why, named by the failed call when it gave the failure's error.
    const TrackingPlatform::FailedCall& call = os.LastFailure();
    FailureFacts facts;
    facts.stop = program.Job().Stopped.stop;
    facts.lines = program.Job().Stopped.lines;
    facts.code = trap.CurrentFailureCode();
    facts.step = trap.FailureStepNumber();
    facts.systemError = trap.FailureSystemError();
    if (facts.systemError != 0 && call.verb != nullptr && call.error == facts.systemError) {
      facts.verb = call.verb;
      facts.cause = call.cause;
      if (!call.path.empty()) facts.subject = paths.Shown(call.path);
    }
    if (facts.subject.empty()) facts.subject = Concerned(trap, program.Job(), paths, text);
    Complain(FailureLine(facts));
    if (const std::string advice = AdviceLine(facts); !advice.empty()) Complain(advice);
    return kExitFailure;
  }
  // Folders not read or passed over: the rest was made, as rsync's partial
  // transfer.
  const double unread = program.Job().UnreadFolderCount;
  const double passedOver = program.Job().PassedOverCount;
  if (unread > 0 || passedOver > 0) {
    std::string line = unread > 0 ? Counted(unread, "could not be read") : "";
    if (passedOver > 0) line += (line.empty() ? "" : ", ") + Counted(passedOver, "passed over");
    Complain(line);
    return kExitFailure;
  }
  const double failedRemovals = program.Job().RemovalFailureCount;
  if (failedRemovals > 0) {
    const std::string count = CountOf(static_cast<std::uint64_t>(failedRemovals), "folder", "folders");
    Complain(options.dryRun ? count + " would not be removed"
                            : count + " could not be removed; see " + text.ToTerminal(kRemovalLogName + 1));
    return kExitFailure;
  }
  return 0;
}

}  // namespace
}  // namespace karawaku

int main(int argc, char** argv) {
  return karawaku::Main(std::vector<std::string>(argv + 1, argv + argc));
}
