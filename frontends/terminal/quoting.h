// Names as a shell would read them back, in the style coreutils uses for a
// terminal (ls's shell-escape quoting): bytes the locale cannot print, or
// that would move the cursor or end a line, become $'\n' or $'\033' outside
// the single quotes; a single quote becomes '\''. No name can write an
// escape sequence or split a line. Terminal front end.
#pragma once

#include <string>
#include <string_view>

namespace karawaku {

// bytes as is where nothing in them needs quoting ("/srv/data"), else
// quoted: 'two words', 'new'$'\n''line'. always: quoted even then.
std::string ShellQuoted(std::string_view bytes, bool always = false);
// Quoted always, for a message: '/srv/data'.
inline std::string Quoted(std::string_view bytes) {
  return ShellQuoted(bytes, true);
}
// The quoted form less its first and last single quote, for a message that
// puts its own quotes around a name: "'" + QuotedBody(b) + "'" is
// ShellQuoted(b, true) (with '' closing one that ends in an escape).
std::string QuotedBody(std::string_view bytes);

}  // namespace karawaku
