// The process entry of karawaku, the terminal front end: reads the command
// line, runs the job once over the POSIX system layer and the terminal
// shell, and turns the way it ended into an exit code and, after a failure,
// one line in words on stderr.
#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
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
#include "frontends/terminal/panel/panel_shell.h"
#include "frontends/terminal/quoting.h"
#include "frontends/terminal/terminal_shell.h"
#include "frontends/terminal/tool/history_listing.h"
#include "frontends/terminal/tool/options.h"
#include "frontends/terminal/tool/tool_shell.h"
#include "frontends/terminal/tool/tool_text.h"
#include "frontends/terminal/tracking_platform.h"
#include "frontends/terminal/typed_path.h"
#include "job/core/step_role.h"
#include "job/driver/program.h"
#include "services/posix/posix_platform.h"
#include "services/posix/work_folder.h"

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
    Complain(Format(Tr("write error: %s"), {std::strerror(errno)}));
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
  const StepNumber failed = trap.FailureStepNumber();
  const StepSubject subject = RoleOfStep(failed).subject;
  // A parent name that is no folder name is told as typed, not as a path.
  if (subject == StepSubject::kParentFolder && code == kFailBadFileName) {
    return QuotedBody(text.ToTerminal(job.ParentSegment.substr(1)));
  }
  const Text path = SubjectPath(job, subject);
  return path.empty() ? std::string() : paths.ShownBody(path);
}

// count in words by one of the forms one and many ("%s folder ...").
std::string Counted(double count, const char* one, const char* many) {
  const auto whole = static_cast<std::uint64_t>(count);
  return Format(TrCount(one, many, whole), {std::to_string(whole)});
}

// A folder the walk went on past, in words.
// cause: the errno behind the listing's failure, 0 when not known.
std::string NoticeLine(const WalkNotice& notice, const TypedPaths& paths, int cause) {
  const std::string folder = paths.Shown(notice.folder);
  if (notice.kind == WalkNotice::Kind::kUnread) {
    return Format(Tr("cannot read %s: %s"), {folder, SystemReason(notice.systemError, cause)});
  }
  if (notice.kind == WalkNotice::Kind::kTooLong) {
    return Format(Tr("passed over %s: its path would be longer than the %s bytes a path may hold"),
                  {folder, std::to_string(notice.limit)});
  }
  std::string why;
  switch (notice.fault) {
    case NameFault::kDots: why = Tr("a name of dots only, which Windows takes for another folder"); break;
    case NameFault::kDevice: why = Tr("a device name on Windows"); break;
    case NameFault::kEnd: why = Tr("the name ends in a dot or a space, which Windows drops"); break;
    default: why = Tr("a character no Windows name holds (one outside CP932, or \\ / : * ? \" < > |)"); break;
  }
  return Format(Tr("passed over %s: %s"), {folder, why});
}

// Where the terminal's charset cannot hold Japanese: UTF-8 instead, said once.
void SettleCharset(bool asks) {
  if (TerminalText::LocaleHoldsJapanese()) return;
  const std::string was = TerminalText::LocaleCharset();
  for (const char* utf8 : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, utf8) != nullptr) {
      if (asks) Complain(Format(Tr("the locale's charset %s cannot hold Japanese; reading and writing UTF-8"), {was}));
      return;
    }
  }
  if (asks) Complain(Format(Tr("the locale's charset %s cannot hold Japanese; Japanese input is refused"), {was}));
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

// The walk's course on Linux's trees: any depth and width, Linux's path
// limit; a folder whose name Windows cannot hold is passed over with a line
// said by complain, and the run goes on.
template <class Complain>
WalkSetting LinuxWalk(TrackingPlatform& os, const TypedPaths& shown, Complain complain) {
  return {0, 0, kTerminalPathLimit, true, [&os, &shown, complain](const WalkNotice& notice) {
            // The listing that failed is the latest failed call.
            const TrackingPlatform::FailedCall& call = os.LastFailure();
            const int cause = call.error == notice.systemError ? call.cause : 0;
            complain(NoticeLine(notice, shown, cause));
          }};
}

// What the walk's listings pass over without a word, told by complain: a
// folder that can be listed but not entered (counted in unentered with the
// folders not read), and a mount point, which the walk does not enter.
template <class Complain>
void WatchWalk(TrackingPlatform& os, const TypedPaths& shown, Complain complain, double& unentered) {
  TrackingPlatform::WalkListener listener;
  listener.nothingListed = [&shown, complain, &unentered](const std::string& pattern) {
    const std::string folder = shown.Found(shown.FolderOf(pattern));
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0) return;
    const int cause = errno;
    complain(Format(Tr("cannot enter %s: %s"), {Quoted(folder), std::strerror(cause)}));
    unentered += 1;
  };
  listener.linkedFolder = [&shown, complain](const std::string& path) {
    const std::string folder = shown.Found(path);
    struct stat info;
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      complain(Format(Tr("passed over %s: a mount point"), {Quoted(folder)}));
    }
  };
  os.OnWalkListing(std::move(listener));
}

// How the job ended, as an exit code and the lines on stderr that say why:
// the folders a removal could not take, a signal, the output gone, the
// failure, the folders passed over.
int Outcome(const Options& options, const TerminalDevice& device, TrackingPlatform& os, Program& program,
            const TerminalText& text, int ended, double unentered) {
  // Each folder the removal could not take, with the system's reason.
  const TypedPaths paths(os, text);
  for (const TrackingPlatform::FailedCall& removal : os.FailedRemovals()) {
    Complain(Format(options.dryRun ? Tr("would not remove %s: %s") : Tr("cannot remove %s: %s"),
                    {paths.Shown(removal.path), SystemReason(removal.error, removal.cause)}));
  }

  if (device.EndSignal() == SIGHUP) return kExitHangUp;
  if (device.EndSignal() == SIGTERM) return kExitTerminated;
  if (device.EndSignal() != 0) return kExitInterrupt;
  // The output went away: a closed pipe ends quietly, as a filter killed by
  // SIGPIPE; any other write error is said.
  if (device.WriteError() == EPIPE) return kExitBrokenPipe;
  if (device.WriteError() != 0) {
    Complain(Format(Tr("write error: %s"), {std::strerror(device.WriteError())}));
    return kExitFailure;
  }
  // A question the input never answered (2), nothing to remove (1).
  if (ended != 0) return ended;
  if (options.dryRun && !options.quiet) Complain(Tr("dry run: nothing on disk was changed"));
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
      // A file where a folder goes: the layer answers 267 by its own rule
      // after mkdir said EEXIST; the words are the system's.
      if (call.error == kErrorDirectory && call.cause == 0 && std::strcmp(call.verb, "create") == 0) {
        facts.cause = EEXIST;
      }
      if (!call.path.empty()) facts.subject = paths.ShownBody(call.path);
    }
    if (facts.subject.empty()) facts.subject = Concerned(trap, program.Job(), paths, text);
    Complain(FailureLine(facts));
    if (const std::string advice = AdviceLine(facts); !advice.empty()) Complain(advice);
    return kExitFailure;
  }
  // Folders not read or passed over: the rest was made, as rsync's partial
  // transfer.
  const double unread = program.Job().UnreadFolderCount + unentered;
  const double passedOver = program.Job().PassedOverCount;
  if (unread > 0 || passedOver > 0) {
    std::string line = unread > 0 ? Counted(unread, "%s folder could not be read", "%s folders could not be read") : "";
    if (passedOver > 0) {
      line += (line.empty() ? "" : ", ") + Counted(passedOver, "%s folder passed over", "%s folders passed over");
    }
    Complain(line);
    return kExitFailure;
  }
  const double failedRemovals = program.Job().RemovalFailureCount;
  if (failedRemovals > 0) {
    Complain(options.dryRun
                 ? Counted(failedRemovals, "%s folder would not be removed", "%s folders would not be removed")
                 : Format(TrCount("%s folder could not be removed; see %s", "%s folders could not be removed; see %s",
                                  static_cast<std::uint64_t>(failedRemovals)),
                          {std::to_string(static_cast<std::uint64_t>(failedRemovals)),
                           text.ToTerminal(kRemovalLogName + 1)}));
    return kExitFailure;
  }
  return 0;
}

// The job on shell, over the Linux walk and its watch; close ends the shell
// before the outcome is said.
template <class Close>
int RunJob(Program& program, TerminalShell& shell, const Options& options, TerminalDevice& device, TrackingPlatform& os,
           const TerminalText& text, Close close) {
  if (options.dryRun) program.Job().RemovalLogHint = kDryRunLogHint;  // the dry run writes no log
  const TypedPaths shown(os, text);
  const auto complain = [&shell](const std::string& line) { shell.Complain(line); };
  program.Job().Walk = LinuxWalk(os, shown, complain);
  double unentered = 0;
  WatchWalk(os, shown, complain, unentered);
  const int ended = program.Run();
  close();
  return Outcome(options, device, os, program, text, ended, unentered);
}

// No argument says what to do: the panel and its dialogs.
int RunPanel(const Options& options, TerminalDevice& device, TrackingPlatform& os, const TerminalText& text,
             const TerminalStyle& style) {
  PanelShell shell(os, device, text, style);
  shell.Open();
  Program program(os, shell);
  return RunJob(program, shell, options, device, os, text, [&shell] { shell.Close(); });
}

// SOURCE DEST or --remove: the job on the request the arguments make.
int RunTool(const Options& options, TerminalDevice& device, TrackingPlatform& os, const TerminalText& text,
            const TerminalStyle& style) {
  ToolShell shell(os, device, text, style, options);
  Program program(os, shell);
  program.Driver().AskOf(shell);
  return RunJob(program, shell, options, device, os, text, [&] { shell.Close(program.Job()); });
}

// The tool's catalogues: beside the program in a build folder, else where
// they were installed.
void OpenCatalogues() {
  std::string folder = KARAWAKU_LOCALEDIR;
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    const std::string program(self, static_cast<std::size_t>(length));
    const std::string beside = program.substr(0, program.rfind('/') + 1) + "locale";
    if (::access(beside.c_str(), F_OK) == 0) folder = beside;
  }
  ::bindtextdomain(kTextDomain, folder.c_str());
}

int Main(const std::vector<std::string>& arguments) {
  std::setlocale(LC_ALL, "");
  OpenCatalogues();
  const ParsedOptions parsed = ParseOptions(arguments);
  const Options& options = parsed.options;
  const bool asks =
      parsed.error.empty() && (options.mode == Options::Mode::kAsk || options.mode == Options::Mode::kRemove);
  SettleCharset(asks);
  TerminalText text;  // literals here are CP932; what is shown goes through it
  if (!parsed.error.empty()) {
    Complain(Format(Tr("%s (see karawaku --help)"), {parsed.error}));
    return kExitUsage;
  }
  if (options.mode == Options::Mode::kHelp) {
    return Print(HelpText(text.ToTerminal(kHistoryListName + 1), text.ToTerminal(kHistoryCountName + 1),
                          text.ToTerminal(kRemovalLogName + 1)));
  }
  if (options.mode == Options::Mode::kVersion) return Print(VersionText());
  if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) {
    Complain(Format(Tr("cannot use %s as the working folder: %s"), {Quoted(options.workDir), std::strerror(errno)}));
    return kExitUsage;
  }
  if (const std::string busy = options.mode == Options::Mode::kAsk ? "" : WorkFolderRefusal(); !busy.empty()) {
    Complain(busy);
    return kExitFailure;
  }
  if (options.mode == Options::Mode::kList) {
    PosixPlatform system;
    const bool terminal = ::isatty(STDOUT_FILENO) != 0 && !options.nullEnds;
    const HistoryListing listing = ListHistory(system, text, options.failures, options.nullEnds, terminal);
    if (!listing.notice.empty()) Complain(listing.notice);
    if (!listing.error.empty()) Complain(listing.error);
    return listing.error.empty() ? Print(listing.text) : kExitFailure;
  }

  TerminalDevice device;
  PosixPlatform system(kTerminalPathLimit);
  TrackingPlatform os(system, options.dryRun);
  const TerminalStyle style = StyleOf(options, device);
  device.SetPlain(!style.cursor, !device.AsksOnTerminal() || DumbTerminal(), style.colour);
  return options.mode == Options::Mode::kAsk ? RunPanel(options, device, os, text, style)
                                             : RunTool(options, device, os, text, style);
}

}  // namespace
}  // namespace karawaku

int main(int argc, char** argv) {
  return karawaku::Main(std::vector<std::string>(argv + 1, argv + argc));
}
