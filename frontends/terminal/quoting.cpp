// Names quoted for a terminal.
#include "frontends/terminal/quoting.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace karawaku {

namespace {
// ASCII that a shell reads as itself anywhere in a word.
bool IsPlainAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("%+,-./:=@_^", c) != nullptr;
}

// The escape of one byte inside $'...'.
std::string Escaped(unsigned char c) {
  switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: break;
  }
  char octal[8];
  std::snprintf(octal, sizeof octal, "\\%03o", c);
  return octal;
}

// One character of bytes at at: its length, and whether it is printed as
// is; an invalid or incomplete sequence is one byte, never printed.
struct Piece {
  std::size_t length;
  bool printable;
};

Piece PieceAt(std::string_view bytes, std::size_t at, std::mbstate_t& state) {
  const auto c = static_cast<unsigned char>(bytes[at]);
  if (c < 0x80) return {1, c >= 0x20 && c != 0x7F};
  wchar_t wide;
  const std::size_t length = std::mbrtowc(&wide, bytes.data() + at, bytes.size() - at, &state);
  if (length == 0 || length > bytes.size() - at) {
    state = {};
    return {1, false};
  }
  return {length, std::iswprint(static_cast<wint_t>(wide)) != 0};
}

bool NeedsQuotes(std::string_view bytes) {
  if (bytes.empty() || bytes[0] == '~' || bytes[0] == '#') return true;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < bytes.size();) {
    const Piece piece = PieceAt(bytes, at, state);
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (!piece.printable || (c < 0x80 && !IsPlainAscii(c))) return true;
    at += piece.length;
  }
  return false;
}

// 'quoted'$'\n''parts': always opened with a quote and closed with one,
// so an escape at an end stands between two quotes.
std::string AlwaysQuoted(std::string_view bytes) {
  std::string out = "'";
  bool quoted = true;  // within '...'
  std::mbstate_t state{};
  for (std::size_t at = 0; at < bytes.size();) {
    const Piece piece = PieceAt(bytes, at, state);
    if (piece.printable) {
      if (!quoted) out += "'";
      quoted = true;
      if (bytes[at] == '\'') {
        out += "'\\''";
      } else {
        out.append(bytes.substr(at, piece.length));
      }
      at += piece.length;
      continue;
    }
    if (quoted) out += "'$'";
    if (!quoted) out.pop_back();  // the $'...' before it goes on
    quoted = false;
    for (std::size_t byte = 0; byte < piece.length; ++byte)
      out += Escaped(static_cast<unsigned char>(bytes[at + byte]));
    out += "'";
    at += piece.length;
  }
  out += quoted ? "'" : "''";
  return out;
}

// A single quote among printable characters none of which a shell reads
// within double quotes: "it's", as coreutils writes it.
bool FitsDoubleQuotes(std::string_view bytes) {
  if (bytes.find('\'') == std::string_view::npos || bytes.find_first_of("\"$`\\!") != std::string_view::npos) {
    return false;
  }
  std::mbstate_t state{};
  for (std::size_t at = 0; at < bytes.size();) {
    const Piece piece = PieceAt(bytes, at, state);
    if (!piece.printable) return false;
    at += piece.length;
  }
  return true;
}
}  // namespace

std::string ShellQuoted(std::string_view bytes, bool always) {
  if (!always && !NeedsQuotes(bytes)) return std::string(bytes);
  if (FitsDoubleQuotes(bytes)) return "\"" + std::string(bytes) + "\"";
  std::string out = AlwaysQuoted(bytes);
  // Without the '' that AlwaysQuoted keeps at an end after an escape.
  if (out.size() > 2 && out.ends_with("''") && !out.ends_with("\\''")) out.resize(out.size() - 2);
  if (out.size() > 2 && out.starts_with("''$")) out.erase(0, 2);
  return out;
}

std::string QuotedBody(std::string_view bytes) {
  const std::string quoted = AlwaysQuoted(bytes);
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace karawaku
