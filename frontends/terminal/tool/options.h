// The command line of karawaku: what the arguments ask for, or why they are
// refused. One table of options gives the parsing (getopt_long) and the
// option list of --help. Terminal front end only; KARAWAKU.EXE reads no
// argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karawaku {

enum class Colouring { kAuto, kAlways, kNever };

struct Options {
  enum class Mode { kAsk, kReplicate, kRemove, kList, kHelp, kVersion };
  Mode mode = Mode::kAsk;                 // kAsk: the questions at the prompts
  std::string source, destination;        // kReplicate, as given (locale charset)
  bool parent = false;                    // the source folder itself is the top folder
  std::optional<std::string> parentName;  // --parent=NAME; nullopt: the source folder's name
  bool yes = false;                       // no question before a removal
  bool dryRun = false;                    // nothing on disk changes
  bool quiet = false;                     // no panel lines on the output
  bool verbose = false;                   // with SOURCE DEST or --remove: each folder made or removed listed
  bool failures = false;                  // kList: the removal-failure log instead of the history
  bool nullEnds = false;                  // kList: each record ends in NUL, not LF
  std::string workDir;                    // -C; empty: the current folder
  Colouring colour = Colouring::kAuto;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the arguments are usable
};

ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// --help in the locale's language, with the names of the history files as
// shown; --version. Each ends in a newline.
std::string HelpText(const std::string& listName, const std::string& countName, const std::string& logName);
std::string VersionText();
// The completion of "zsh" or "fish", from the option table; empty for
// another shell.
std::string CompletionScript(std::string_view shell);

}  // namespace karawaku
