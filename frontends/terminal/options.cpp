// The command line of karawaku.
// Terminal front end only.
#include "frontends/terminal/options.h"

#include "base/texts.h"
#include "base/version.h"

namespace karawaku {

namespace {
// The value of "--name=VALUE" or "--name VALUE"; nullopt when missing.
std::optional<std::string> ValueOf(const std::vector<std::string>& arguments, std::size_t& at,
                                   const std::string& name) {
  // The caller has already matched the name here, so only the spelling is still open: the value is
  // either joined by '=' or is the next argument.
  const std::string& argument = arguments[at];
  // For "--directory=/srv" the name has 11 characters, so the value starts at 12 and is "/srv".
  // "--directory=" yields an empty string, not nullopt; ParseOptions refuses both.
  if (argument.size() > name.size() && argument[name.size()] == '=') return argument.substr(name.size() + 1);
  if (at + 1 >= arguments.size()) return std::nullopt;
  // Moving the caller's index consumes the value, so the loop in ParseOptions does not take it for
  // an operand. It is taken whatever it looks like: "-C -n" names a folder "-n".
  return arguments[++at];
}

// The '=' is part of the prefix, so "--directoryx" does not match and ends as an unknown option.
bool Named(const std::string& argument, const std::string& name) {
  return argument == name || argument.starts_with(name + "=");
}
}  // namespace

// One pass sets the plain switches and collects the operands; the rules between options are
// checked after it, so their order on the command line does not matter. Element 0 is parsed like
// the rest, so the program's name must not be in the list.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  std::vector<std::string> operands;
  bool remove = false, noParent = false, onlyOperands = false;
  // Returns a copy of parsed with the error filled in. Options read before the error stay set in
  // it, so a caller has to look at error first.
  auto fail = [&](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& a = arguments[at];
    // The empty test must come before a[0] is compared. An empty argument and a lone "-" count as
    // operands.
    if (onlyOperands || a.empty() || a[0] != '-' || a == "-") {
      operands.push_back(a);
    } else if (a == "--") {
      // The "--" itself is dropped; after it even "-x" is an operand, which lets a folder have
      // such a name.
      onlyOperands = true;
    } else if (a == "-h" || a == "--help") {
      // Help and version return at once: "-h --bogus" shows the help, while "--bogus -h" has
      // already failed.
      o.mode = Options::Mode::kHelp;
      return parsed;
    } else if (a == "--version") {
      o.mode = Options::Mode::kVersion;
      return parsed;
    } else if (a == "--remove") {
      // Only noted here, because the operands and parent options that clash with it may still
      // follow.
      remove = true;
    } else if (a == "-y" || a == "--yes") {
      o.yes = true;
    } else if (a == "-n" || a == "--dry-run") {
      o.dryRun = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "--no-parent") {
      // Kept outside the options, as it changes no setting; it serves only the clash checks after
      // the loop.
      noParent = true;
    } else if (a == "--parent") {
      // The name can only be joined by '='. In "--parent photos" the word photos becomes an
      // operand.
      o.parent = true;
    } else if (a.starts_with("--parent=")) {
      o.parent = true;
      // "--parent=" has 9 characters, so "--parent=photos" leaves "photos".
      o.parentName = a.substr(9);
    } else if (a == "-C" || Named(a, "--directory") || (a.starts_with("-C") && a.size() > 2)) {
      std::optional<std::string> dir;
      if (a.starts_with("-C") && a.size() > 2) {
        // The joined short form takes all behind the two letters: "-C/srv" gives "/srv".
        dir = a.substr(2);
      } else {
        // ValueOf may advance the index, but a still refers to the option's own element, so the
        // message below names the option and not its value.
        dir = ValueOf(arguments, at, a == "-C" ? "-C" : "--directory");
      }
      if (!dir || dir->empty()) return fail("option '" + a + "' needs a folder");
      // When the option is repeated, the last folder wins.
      o.workDir = *dir;
    } else if (a == "--color" || a.starts_with("--color=") || a == "--colour" || a.starts_with("--colour=")) {
      const std::size_t equals = a.find('=');
      // A bare "--color" means always. "--color=" gives an empty word, which matches no choice and
      // is refused.
      const std::string when = equals == std::string::npos ? "always" : a.substr(equals + 1);
      if (when == "auto") {
        o.colour = Colouring::kAuto;
      } else if (when == "always") {
        o.colour = Colouring::kAlways;
      } else if (when == "never") {
        o.colour = Colouring::kNever;
      } else {
        return fail("invalid argument '" + when + "' for '--color' (auto, always or never)");
      }
    } else {
      // Short switches cannot be bundled: "-nq" equals no branch above and ends here.
      return fail("unknown option '" + a + "'");
    }
  }
  if (o.parent && noParent) return fail("--parent and --no-parent exclude each other");
  if (remove) {
    // These checks come before the operand counts, so a removal with a single operand gets this
    // message and not the one about DEST.
    if (!operands.empty()) return fail("--remove takes no SOURCE or DEST");
    if (o.parent || noParent) return fail("--remove takes no parent option");
    o.mode = Options::Mode::kRemove;
    return parsed;
  }
  if (operands.size() == 1) return fail("missing DEST after '" + operands[0] + "'");
  // Names the first operand too many, the third one.
  if (operands.size() > 2) return fail("extra operand '" + operands[2] + "'");
  if (operands.size() == 2) {
    o.mode = Options::Mode::kReplicate;
    o.source = operands[0];
    o.destination = operands[1];
  } else if (o.parent || noParent) {
    // Reached with no operands at all: the parent options only have a meaning for a replication
    // given on the command line.
    return fail("a parent option needs SOURCE and DEST");
  }
  // Without operands the mode keeps its initial value, while the folder, colour and other switches
  // still apply.
  return parsed;
}

// The option list is written by hand, so a change in ParseOptions needs one here too. The "+ 1" on
// each file name is pointer arithmetic that skips its first character.
std::string HelpText() {
  // CP932, as all the terminal shows: the history names come from the texts.
  return std::string(R"(Usage: karawaku [OPTION]...
       karawaku [OPTION]... SOURCE DEST [--parent[=NAME] | --no-parent]
       karawaku [OPTION]... --remove [--yes]
Replicate the folder tree of SOURCE at DEST (folders only, no file), recording
every folder made in the creation history of the working folder; or remove
the folders the last replication recorded there, the last made first.
Without SOURCE, DEST or --remove the questions are asked at prompts.

      --parent[=NAME]  make the source folder itself (or NAME) the top folder at DEST
      --no-parent      make the subfolders of SOURCE directly in DEST (the default)
      --remove         remove the folders of the last replication
  -y, --yes            remove without asking first
  -C, --directory=DIR  use DIR as the working folder (the history files live there)
  -n, --dry-run        show what would be made or removed; change nothing on disk,
                       the history files included
  -q, --quiet          no progress lines; errors still go to stderr
      --color[=WHEN]   colours: auto (a terminal without NO_COLOR or TERM=dumb),
                       always or never
  -h, --help           show this help and exit
      --version        show the version and exit

At the prompts: Tab completes folder names, Up/Down recall earlier answers,
Esc cancels, Ctrl-D cancels on an empty line and deletes forward otherwise.
Quotes, backslash escapes, ~ and $HOME work as in the shell; a path
beginning with a drive (Z:\srv\data) is taken literally. A typed folder that
does not exist is reported and asked again; a missing destination folder
can be created after a y/N question. That folder is not recorded in the
creation history, so a removal leaves it in place. The name 000 (or any
name beginning with 000 that is not an existing folder) starts a removal,
which shows the history and asks y/N first.

Any depth and any number of subfolders are walked, paths up to 4095 bytes.
A source folder that cannot be read, or whose name Windows cannot hold (a
character outside CP932, an invalid byte, one of \ : * ? " < > |, a device
name such as NUL, a trailing dot or space), gets one line on stderr and is
passed over; the rest is made, and the exit status is 1.

Files, in the working folder (CP932, CR LF):
  )") + (kHistoryListName + 1) +
         R"(    the folders made by the last replication, one path per line
  )" + (kHistoryCountName + 1) +
         R"(    their number
  )" + (kRemovalLogName + 1) +
         R"(    the folders a removal could not take away, with the reason

Exit status:
  0    done, or cancelled at a question
  1    the run ended on a failure line or failure report, a removal failed
       (or, with --dry-run, would fail), a source folder could not be read or
       was passed over, or the output could not be written
  2    bad arguments, a refused destination or a missing folder
  129  the terminal hung up
  130  interrupted (Ctrl-C)
  141  the output pipe was closed by its reader (as by head); nothing is said
  143  ended by SIGTERM

Examples:
  karawaku ~/photos /mnt/backup --parent    make /mnt/backup/photos and its tree
  karawaku -n --remove                      list what a removal would take away
  karawaku --remove --yes                   remove it, without a question
)";
}

std::string VersionText() {
  return std::string("karawaku ") + kVersion + "\n";
}

}  // namespace karawaku
