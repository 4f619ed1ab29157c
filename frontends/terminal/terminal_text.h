// Text conversion for the terminal front end: CP932 (the job's bytes), the
// terminal's charset (the locale's) and UTF-8 (names on disk under the POSIX
// layer). Terminal side of the shell seam; the only user of iconv here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/shell.h"

namespace karawaku {

class TerminalText {
 public:
  // Takes the charset of the locale in force (setlocale has run).
  TerminalText();
  ~TerminalText();
  TerminalText(const TerminalText&) = delete;
  TerminalText& operator=(const TerminalText&) = delete;

  // Whether the charset of the locale in force has a form for Japanese.
  static bool LocaleHoldsJapanese();
  static std::string LocaleCharset();

  // For display: a character the terminal cannot show becomes one "?" per
  // cell it occupies, so the columns stay those of the grid.
  std::string ToTerminal(std::string_view cp932) const;
  // What the user typed; nullopt when a character has no CP932 form.
  std::optional<Text> FromTerminal(std::string_view typed) const;
  // Names on disk, as the POSIX layer stores them.
  std::string ToDisk(std::string_view cp932) const;
  std::string DiskToTerminal(std::string_view utf8) const;
  // A name on disk as the POSIX layer lists it: CP932, each character with
  // no exact CP932 form one "?" for each UTF-16 unit it takes.
  Text ListedForm(std::string_view utf8) const;

 private:
  struct Converter;
  std::unique_ptr<Converter> toTerminal_;
  std::unique_ptr<Converter> fromTerminal_;
  std::unique_ptr<Converter> toDisk_;
  std::unique_ptr<Converter> diskToTerminal_;
  std::unique_ptr<Converter> diskToCp932_;
  std::unique_ptr<Converter> cp932ToDisk_;
};

}  // namespace karawaku
