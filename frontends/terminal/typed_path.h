// A typed location (a POSIX path or the Z:\ form) as the full Z:\ path the
// Windows program would record (drive Z: is "/", as under Wine). Terminal
// side of the shell seam; paths are resolved by the Platform.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_text.h"
#include "services/platform.h"
#include "ui/shell.h"

namespace karawaku {
// The longest path karawaku takes (bytes of a folder path, characters of a
// system call's name): Linux's PATH_MAX without its NUL. KARAWAKU.EXE keeps
// Windows' 260.
inline constexpr std::size_t kTerminalPathLimit = 4095;
}  // namespace karawaku

namespace karawaku {

// A typed line as the shell would take one word: quotes, backslash escapes,
// a leading ~ and $NAME or ${NAME} (outside single quotes). A line that
// begins with a drive (Z:\srv) is taken literally, but for quotes around
// it. nullopt when a quote is left open.
std::optional<std::string> ShellWord(const std::string& typed);

class TypedPaths {
 public:
  TypedPaths(Platform& os, const TerminalText& text) : os_(os), text_(text) {}

  // The working folder's full path; empty when it has none of at most
  // kTerminalPathLimit bytes.
  Text WorkingFolder() const;
  // The full path of what was typed, relative to folder (a full path);
  // nullopt when it has no CP932 form or cannot be resolved.
  std::optional<Text> Resolve(const std::string& typed, const Text& folder) const;
  bool IsFolder(const Text& full) const;
  // Why full is no folder: 0 when it is one, ENOTDIR when something else is
  // there, else the errno of looking it up.
  int NotFolderCause(const Text& full) const;
  bool IsFile(const Text& full) const;
  // The folder and the name of a full path ("Z:\" keeps its separator).
  Text FolderOf(const Text& full) const;
  Text NameOf(const Text& full) const;
  // folder, a separator unless it ends in one, and name.
  Text Join(const Text& folder, const Text& name) const;
  bool EndsWithSeparator(const Text& path) const;
  // A chosen file name with every link on its way resolved: the history
  // names the folders themselves (the removal passes no link, and could not
  // undo folders recorded through one), and the walk, which follows no link,
  // lists a source named through one.
  Text WithoutLinks(const Text& chosen) const;
  // A full path as the POSIX path's own bytes; a name the walk listed with
  // no CP932 form ("?" for each character), or with a "\" in it, is found
  // by listing the folder that holds it.
  std::string Found(const Text& full) const;
  // For a message: the bytes on disk quoted (quoting.h), so no name writes
  // an escape sequence or splits the line; ShownBody without the first and
  // last quote, for a message that puts its own around it.
  std::string Shown(const Text& full) const;
  std::string ShownBody(const Text& full) const;
  // One path a line (-v, --list): quoted on a terminal as ls quotes, the
  // bytes as they are elsewhere.
  std::string Listed(const Text& full, bool terminal) const;
  // For the prompts: the path in the terminal's charset, as typed back.
  std::string Readable(const Text& full) const;
  // Tab completion: the folders whose path begins with what was typed, as
  // whole lines in the same form, each ending in its separator.
  std::vector<std::string> CompleteFolders(const std::string& typed, const Text& folder) const;

 private:
  // The POSIX path of a full path on drive Z:, UTF-8; nullopt for other drives.
  std::optional<std::string> DiskPath(const Text& full) const;

  Platform& os_;
  const TerminalText& text_;
};

}  // namespace karawaku
