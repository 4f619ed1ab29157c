// The command line of karawaku: one table of options, read by getopt_long
// (bundled short options, unambiguous abbreviations, options after the
// operands) and printed by --help. Terminal front end only.
#include "frontends/terminal/tool/options.h"

#include <getopt.h>

#include <cstring>
#include <set>

#include "base/texts.h"
#include "base/version.h"
#include "frontends/terminal/quoting.h"
#include "frontends/terminal/tool/tool_text.h"

namespace karawaku {

namespace {

// The id of a long-only option; a short option's id is its letter.
enum : int { kParentId = 256, kNoParentId, kRemoveId, kListId, kFailuresId, kColorId, kVersionId };

struct OptionEntry {
  const char* name;   // the long name, without "--"
  // Letters and long-only ids share one number range. The long-only ids start at 256, above the
  // letters, so the test id < 256 tells whether an option has a short form.
  int id;             // the short letter, or one of the ids above
  int argument;       // no_argument, required_argument or optional_argument
  const char* value;  // the argument's name in --help; nullptr without one
  // Kept untranslated in the table: OptionLines passes it through Tr when --help is printed, while
  // the completion scripts take it as it stands.
  const char* help;   // --help's text, "\n" between its lines; nullptr: an alias not listed
};

// The options, in the order --help lists them. The bash completion and the
// man page list the same (the terminal suite compares them).
constexpr OptionEntry kOptions[] = {
    {"parent", kParentId, optional_argument, "NAME",
     Marked("make the source folder itself (or NAME) the top folder at DEST")},
    {"no-parent", kNoParentId, no_argument, nullptr,
     Marked("make the subfolders of SOURCE directly in DEST (the default)")},
    {"remove", kRemoveId, no_argument, nullptr, Marked("remove the folders of the last replication")},
    {"yes", 'y', no_argument, nullptr, Marked("with --remove: remove without asking first")},
    {"list", kListId, no_argument, nullptr,
     Marked("print the folders the last replication recorded,\none POSIX path a line, the first made first")},
    {"failures", kFailuresId, no_argument, nullptr,
     Marked("with --list: the folders the last removal could not\ntake away, each with its reason")},
    {"null", '0', no_argument, nullptr, Marked("with --list: end each line with NUL, not newline\n(for xargs -0)")},
    {"directory", 'C', required_argument, "DIR",
     Marked("use DIR as the working folder (the history files live there)")},
    {"dry-run", 'n', no_argument, nullptr,
     Marked("show what would be made or removed; change nothing on disk,\nthe history files included")},
    {"verbose", 'v', no_argument, nullptr,
     Marked("with SOURCE DEST or --remove: list each folder made or\nremoved, one a line")},
    {"quiet", 'q', no_argument, nullptr,
     Marked("no panel, status line, -v list, summary or dry-run line;\nerrors still go to stderr")},
    {"color", kColorId, optional_argument, "WHEN",
     Marked("colours of the panel and the status line: auto (a terminal\nwithout NO_COLOR or TERM=dumb), always or "
            "never")},
    {"colour", kColorId, optional_argument, "WHEN", nullptr},
    {"help", 'h', no_argument, nullptr, Marked("show this help and exit")},
    {"version", kVersionId, no_argument, nullptr, Marked("show the version and exit")},
};

// The first entry with the id wins, so for kColorId this gives "color" and not its alias "colour".
// An id that is not in the table gives nullptr.
const OptionEntry* EntryOf(int id) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// Why getopt_long refused an option (its optopt): a letter no option has,
// an argument a long option does not take, or a long name (argument) that no
// option has or that begins several.
std::string Refusal(int refused, const std::string& argument) {
  // Cuts off an attached argument: "--yes=1" becomes "--yes". Without a "=" find gives npos and
  // the whole word stays.
  const std::string typed = argument.substr(0, argument.find('='));
  // getopt_long leaves the unknown letter in optopt for a short option, the option's own id for a
  // long one given an unwanted argument, and 0 for a long name that is unknown or ambiguous. So
  // "-x" stops here, "--yes=1" arrives as 'y' and stops at the next test, and "--ver" goes on to
  // the search.
  if (refused != 0 && EntryOf(refused) == nullptr) {
    return Format(Tr("unknown option %s"), {Quoted("-" + std::string(1, static_cast<char>(refused)))});
  }
  if (refused != 0) return Format(Tr("option %s takes no argument"), {Quoted(typed)});
  std::set<int> ids;
  std::string names;
  for (const OptionEntry& entry : kOptions) {
    // The same prefix rule as getopt_long's, run again to name the candidates: "--ver" finds
    // verbose and version. The size test keeps a bare "--", as left from "--=x", from matching the
    // whole table, and aliases are skipped as in --help.
    if (entry.help != nullptr && typed.size() > 2 && ("--" + std::string(entry.name)).starts_with(typed) &&
        ids.insert(entry.id).second) {
      // The leading blank belongs to the first name because the message has none after its colon:
      // "--ver" gives "ambiguous: --verbose, --version".
      names += (names.empty() ? " --" : ", --") + std::string(entry.name);
    }
  }
  if (ids.size() > 1) return Format(Tr("option %s is ambiguous:%s"), {Quoted(typed), names});
  return Format(Tr("unknown option %s"), {Quoted(argument)});
}

}  // namespace

// Works in two steps: the loop notes each option as it comes, and the checks after it judge the
// combination, so the order on the command line does not matter to them. A non-empty error marks a
// failure; the options noted up to then are returned with it.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  auto fail = [&](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };

  // getopt_long's view of the table: ":" first, so a missing argument is
  // told apart from an unknown option; nothing printed by getopt itself.
  std::string shortOptions = ":";
  std::vector<option> longOptions;
  longOptions.reserve(std::size(kOptions) + 1);
  for (const OptionEntry& entry : kOptions) {
    // With the flag pointer null, getopt_long returns the entry's id, which is what the switch
    // below tests. Aliases go in as well and return the id of the option they stand for.
    longOptions.push_back({entry.name, entry.argument, nullptr, entry.id});
    // Only ids below 256 have a letter, and a letter is added once. A colon after it announces a
    // required argument, so the present table gives ":y0C:nvqh".
    if (entry.id < 256 && shortOptions.find(static_cast<char>(entry.id)) == std::string::npos) {
      shortOptions += static_cast<char>(entry.id);
      if (entry.argument == required_argument) shortOptions += ':';
    }
  }
  // getopt_long finds the end of the table by this all-zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});
  std::vector<std::string> words{"karawaku"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // getopt_long wants writable char pointers and reorders them. They point into words, a copy, so
  // the caller's arguments stay as they were; words must not change from here on, because optarg
  // points into it too.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  opterr = 0;
  optind = 0;  // a fresh scan (glibc)

  bool remove = false, noParent = false;
  for (int id; (id = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr)) != -1;) {
    switch (id) {
      // After a refused long option, optind has moved past its word, so the word before it is the
      // one to quote. Inside a bundle of letters it may not have moved yet, but Refusal then goes
      // by the letter alone.
      case '?': return fail(Refusal(optopt, argv[optind - 1]));
      case ':': {
        // Named as typed: "-C" alone is not "--directory".
        const OptionEntry* entry = EntryOf(optopt);
        const std::string typed = argv[optind - 1];
        // A long option keeps its abbreviation, so "--dir" is reported as "--dir". A short one is
        // named by its letter, because the word may be a bundle: "-nC" is reported as "-C".
        const std::string named = typed.starts_with("--") ? typed.substr(0, typed.find('='))
                                                          : "-" + std::string(1, static_cast<char>(optopt));
        return fail(Format(Tr("option %s needs %s"), {Quoted(named), entry ? entry->value : "an argument"}));
      }
      // Help and version end the scan at once: what follows them is not looked at, and the
      // combination checks are skipped. A bad option before them is still refused first.
      case 'h': o.mode = Options::Mode::kHelp; return parsed;
      case kVersionId: o.mode = Options::Mode::kVersion; return parsed;
      case kParentId:
        o.parent = true;
        // An optional argument counts only when attached with "=". In "--parent photos" optarg is
        // null and photos becomes an operand.
        if (optarg != nullptr) {
          if (*optarg == '\0') return fail(Tr("the parent NAME after '--parent=' is empty"));
          // One folder name, as the rename box takes it: no way elsewhere.
          const std::string name = optarg;
          // Both separators are refused, as are the two names that mean a folder itself and the
          // one above it, so "a/b" and ".." fail while "a.b" passes.
          if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") {
            return fail(Format(Tr("the parent NAME %s is not one folder name"), {Quoted(name)}));
          }
          // Set only when a NAME was given, so a later plain --parent leaves an earlier name in
          // force: "--parent=a --parent" still means a.
          o.parentName = optarg;
        }
        break;
      case kNoParentId: noParent = true; break;
      // Held in a local and not put in o.mode yet: --list writes the mode directly, and a conflict
      // between the two could not be seen once one had overwritten the other.
      case kRemoveId: remove = true; break;
      case 'y': o.yes = true; break;
      case kListId: o.mode = Options::Mode::kList; break;
      case kFailuresId: o.failures = true; break;
      case '0': o.nullEnds = true; break;
      case 'C':
        if (*optarg == '\0') return fail(Format(Tr("option %s needs %s"), {Quoted("--directory"), "DIR"}));
        o.workDir = optarg;
        break;
      case 'n': o.dryRun = true; break;
      case 'v': o.verbose = true; break;
      case 'q': o.quiet = true; break;
      case kColorId: {
        // A plain --color means always, not auto. When the option is repeated, the last one
        // counts.
        const std::string when = optarg == nullptr ? "always" : optarg;
        if (when == "auto") {
          o.colour = Colouring::kAuto;
        } else if (when == "always") {
          o.colour = Colouring::kAlways;
        } else if (when == "never") {
          o.colour = Colouring::kNever;
        } else {
          return fail(Format(Tr("invalid argument %s for '--color' (auto, always or never)"), {Quoted(when)}));
        }
        break;
      }
    }
  }
  // By the end of the scan getopt_long has moved the operands behind the options, so they run from
  // optind to the closing null pointer, which the - 1 leaves out. "A B --parent" is reordered to
  // "--parent A B", optind is 2 and the operands are A and B.
  const std::vector<std::string> operands(argv.begin() + optind, argv.end() - 1);  // as getopt_long moved them
  const bool list = o.mode == Options::Mode::kList;

  if (o.parent && noParent) return fail(Tr("--parent and --no-parent exclude each other"));
  if (o.yes && !remove) return fail(Tr("--yes goes with --remove only"));
  if (o.failures && !list) return fail(Tr("--failures goes with --list only"));
  if (o.nullEnds && !list) return fail(Tr("-0 (--null) goes with --list only"));
  // Must come before the block below, which takes a false remove to mean --list when it names the
  // option.
  if (remove && list) return fail(Tr("--remove and --list exclude each other"));
  if (remove || list) {
    const std::string option = remove ? "--remove" : "--list";
    if (!operands.empty()) return fail(Format(Tr("%s takes no SOURCE or DEST"), {option}));
    if (o.parent || noParent) return fail(Format(Tr("%s takes no parent option"), {option}));
    // Only --remove needs its mode set here; --list set its own in the loop. The return skips the
    // operand counts, which would not suit either.
    if (remove) o.mode = Options::Mode::kRemove;
    return parsed;
  }
  // One operand can only be a SOURCE without its DEST. Above two, the third is named as the first
  // one too many. With none the mode stays as it was.
  if (operands.size() == 1) return fail(Format(Tr("missing DEST after %s"), {Quoted(operands[0])}));
  if (operands.size() > 2) return fail(Format(Tr("extra operand %s"), {Quoted(operands[2])}));
  if (operands.size() == 2) {
    o.mode = Options::Mode::kReplicate;
    o.source = operands[0];
    o.destination = operands[1];
  } else if (o.parent || noParent) {
    return fail(Tr("a parent option needs SOURCE and DEST"));
  }
  return parsed;
}

namespace {
// The option list of --help, from the table: the names in a column of 23,
// each further line of the text indented as far.
std::string OptionLines() {
  constexpr std::size_t kColumn = 23;
  std::string lines;
  for (const OptionEntry& entry : kOptions) {
    if (entry.help == nullptr) continue;
    // The letter part, as in "  -y, ", is six characters wide, and a long-only option gets six
    // blanks, so the long names start in one column.
    std::string names = entry.id < 256 ? std::string("  -") + static_cast<char>(entry.id) + ", " : "      ";
    names += std::string("--") + entry.name;
    if (entry.argument == required_argument) names += std::string("=") + entry.value;
    if (entry.argument == optional_argument) names += std::string("[=") + entry.value + "]";
    // At least two blanks part the name from its text. "  -C, --directory=DIR" has 21 characters
    // and so fills the column of 23 exactly; a longer name would push its own first line to the
    // right.
    names.resize(std::max(kColumn, names.size() + 2), ' ');
    std::string help = Tr(entry.help);
    // The insertion puts 23 blanks after the line break, and the step of 24 passes the break and
    // those blanks, so the search goes on at the first letter of the next line. This runs after
    // Tr, so a translation may break its lines elsewhere.
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += kColumn + 1) {
      help.insert(at + 1, kColumn, ' ');
    }
    lines += names + help + "\n";
  }
  return lines;
}
}  // namespace

// The option list comes from the table through OptionLines, so a new entry shows up without a
// change here. The paragraphs around it also name options, exit statuses and limits, and those
// have to be kept in step by hand. The three file names come from the caller and stay outside the
// translated texts.
std::string HelpText(const std::string& listName, const std::string& countName, const std::string& logName) {
  // Each paragraph one text of the catalogue; the names of the files and
  // the options as they are.
  return std::string(Tr(R"(Usage: karawaku [OPTION]...
       karawaku [OPTION]... SOURCE DEST [--parent[=NAME] | --no-parent]
       karawaku [OPTION]... --remove [--yes]
       karawaku [OPTION]... --list [--failures] [-0]
Replicate the folder tree of SOURCE at DEST (folders only, no file), recording
every folder made in the creation history of the working folder; or remove
the folders the last replication recorded there, the last made first; or
list them. Without SOURCE, DEST, --remove or --list the questions are asked
at prompts. Short options can be bundled (-nq), long ones abbreviated while
they stay unambiguous (--dry).
)")) + "\n" +
         Tr(R"(With SOURCE DEST or --remove the output is a tool's: a terminal shows one
status line while the run goes (count, rate, elapsed, current folder), then
the summary ("5 folders made": the folders recorded, or removed); a pipe or
a file gets the summary alone. Questions go to the terminal (without one, to
stderr), the status line to stdout or stderr, whichever is a terminal; never
into a redirected stdout. Relative SOURCE and DEST are taken from the working
folder. A DEST whose last part does not exist is made and recorded first, so
--remove takes it too. Names are the bytes on disk, quoted as ls quotes them.
These texts follow the locale (Japanese for ja_*); the prompts are Japanese.
)") + "\n" +
         OptionLines() + "\n" + Tr(R"(At the prompts: Tab completes folder names, Up/Down recall earlier answers,
Esc cancels, Ctrl-D cancels on an empty line and deletes forward otherwise.
Quotes, backslash escapes, ~ and $HOME work as in the shell; a path
beginning with a drive (Z:\srv\data) is taken literally. A typed folder that
does not exist is reported and asked again; a missing destination folder
can be created after a y/N question. That folder is not recorded in the
creation history, so a removal leaves it in place. The name 000 (or any
name beginning with 000 that is not an existing folder) starts a removal,
which shows the history and asks y/N first.
)") + "\n" +
         Tr(R"(Any depth and any number of subfolders are walked, paths up to 4095 bytes.
A source folder that cannot be read or entered is made, but nothing in it;
one whose name Windows cannot hold (a character outside CP932, an invalid
byte, one of \ : * ? " < > |, a device name such as NUL, a trailing dot or
space) is passed over with all below it. Each gets one line on stderr; the
rest is made, and the exit status is 1. A mount point in SOURCE is not
entered: one line says so, and the run goes on.
Folders get the permission bits of their source folder (as the umask lets
them); the setgid bit follows the folder they are made in, as Linux gives
it, and their times are those of the run: new folders, no metadata copied.
)") + "\n" +
         Tr("Files, in the working folder (CP932, CR LF; --list shows them readable):\n") + "  " + listName + "    " +
         Tr("the folders made by the last replication, one path per line\n") + "  " + countName + "    " +
         Tr("their number\n") + "  " + logName + "    " +
         Tr("the folders a removal could not take away, with the reason\n") + "\n" +
         Tr(R"(A run ended hard (kill -9, a power cut) before it wrote the count leaves
whole lines without their number: --list prints them, and --remove says how
many there are and asks (or takes --yes) before it removes them.
)") + "\n" +
         Tr(R"(Exit status:
  0    done, or cancelled at a question
  1    the run ended on a failure line or failure report, a removal failed
       (or, with --dry-run, would fail), a source folder could not be read or
       was passed over, no replication is recorded in the working folder for
       --remove, --list found nothing to list, or the output could not be
       written
  2    bad arguments, a refused destination, a source or destination that
       is missing or not a folder, or the input ended at a question before
       its answer
  129  the terminal hung up
  130  interrupted (Ctrl-C)
  141  the output pipe was closed by its reader (as by head); nothing is said
  143  ended by SIGTERM
)") + "\n" +
         Tr(R"(Examples:
  karawaku ~/photos /mnt/backup --parent    make /mnt/backup/photos and its tree
  karawaku -n --remove                      list what a removal would take away
  karawaku --remove --yes                   remove it, without a question
  karawaku --list -0 | xargs -0 ls -d       the folders made last, to a command
)");
}

namespace {
// A help text on one line, for a shell's description of an option.
std::string OneLine(const char* help) {
  // The breaks in the table's texts are laid out for --help's column; here each becomes one blank,
  // so the words on both sides stay apart.
  std::string line = help;
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  return line;
}

// Puts a backslash before each character found in special. Both callers list the backslash itself,
// so one already in the text stays literal. strchr would also match a NUL, but the texts come from
// C strings and hold none.
std::string Escaped(const std::string& text, const char* special) {
  std::string out;
  for (const char c : text) {
    if (std::strchr(special, c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// zsh's _arguments: one argument line an option (its short and long name exclude
// each other), the values of --color, folders for -C and the operands.
std::string ZshCompletion() {
  // In _arguments, -s lets single letters be bundled and -S ends the options at "--", which
  // matches how getopt_long reads them. Each line ends in a backslash because the whole script is
  // one command.
  std::string script =
      "#compdef karawaku\n# zsh completion for karawaku, made from its option table.\n_arguments -s -S \\\n";
  for (const OptionEntry& entry : kOptions) {
    if (entry.help == nullptr) continue;  // an alias, as --help leaves it out
    // Brackets and colons separate the parts of an _arguments specification, so those in the text
    // are escaped: "with --remove: remove" becomes "with --remove\: remove".
    const std::string help = "[" + Escaped(OneLine(entry.help), "[]:'\\") + "]";
    // The two ids with values of their own come first; other options that take an argument show
    // only its name. For --parent this is ":NAME: ", a label with nothing to complete.
    const std::string value = entry.id == kColorId            ? ":when:(auto always never)"
                              : entry.id == 'C'               ? ":folder:_files -/"
                              : entry.argument != no_argument ? std::string(":") + entry.value + ": "
                                                              : "";
    // "=" lets the argument follow in the same word or the next, while "=-" accepts it only after
    // the equals sign, as getopt_long does for an optional argument.
    const std::string tail = entry.argument == required_argument   ? "="
                             : entry.argument == optional_argument ? "=-"
                                                                   : "";
    const std::string names = "--" + std::string(entry.name) + tail;
    script += "  ";
    if (entry.id < 256) {
      const char letter = static_cast<char>(entry.id);
      // The braces stand outside the quotes, so the shell expands them into one specification for
      // each name, both with the same exclusion list: '(-y --yes)'{-y,--yes}'[...]'. The "+" lets
      // a short option's argument be attached or follow as the next word.
      script.append("'(-").append(1, letter).append(" --").append(entry.name).append(")'{-").append(1, letter);
      script.append(entry.argument == required_argument ? "+" : "").append(",").append(names).append("}'");
    } else {
      script.append("'").append(names);
    }
    // Closes the quote that both branches above left open.
    script.append(help).append(value).append("' \\\n");
  }
  // The operands' line has no backslash after it and ends the command, so it has to stay last.
  return script + "  '*:folder:_files -/'\n";
}

// fish: one complete line an option; folders for -C and the operands.
std::string FishCompletion() {
  std::string script =
      "# fish completion for karawaku, made from its option table.\n"
      "complete -c karawaku -f -a '(__fish_complete_directories)'\n";
  for (const OptionEntry& entry : kOptions) {
    if (entry.help == nullptr) continue;
    std::string line = "complete -c karawaku";
    if (entry.id < 256) line += std::string(" -s ") + static_cast<char>(entry.id);
    line += std::string(" -l ") + entry.name;
    // -x asks for an argument and turns file names off; -a gives the choices. --parent gets only
    // -f, as its NAME is free text and may be left out.
    if (entry.id == kColorId) line += " -x -a 'auto always never'";
    if (entry.id == 'C') line += " -x -a '(__fish_complete_directories)'";
    if (entry.id == kParentId) line += " -f";
    // Within fish's single quotes only the quote and the backslash need escaping, so colons and
    // brackets stay as they are here.
    script += line + " -d '" + Escaped(OneLine(entry.help), "'\\") + "'\n";
  }
  return script;
}
}  // namespace

std::string CompletionScript(std::string_view shell) {
  // Any other shell name gives an empty script, which make_completions takes as a failure before
  // it opens its output file.
  if (shell == "zsh") return ZshCompletion();
  if (shell == "fish") return FishCompletion();
  return {};
}

std::string VersionText() {
  return std::string("karawaku ") + kVersion + "\n";
}

}  // namespace karawaku
