// Text conversion for the terminal front end, over iconv.
// Terminal side of the shell seam.
#include "frontends/terminal/terminal_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

#include "base/cp932.h"
#include "base/texts.h"

namespace karawaku {

namespace {
// CharLength and Run compare source with these constants by address, not by spelling. A Converter
// that may run leniently must therefore be built with kCp932 or kUtf8 itself, not with an equal
// string.
constexpr const char* kCp932 = "CP932";
constexpr const char* kUtf8 = "UTF-8";

// Bytes of the character that starts at in, for skipping one that has no
// mapping: CP932 lead bytes and UTF-8 lead bytes say how many follow.
std::size_t CharLength(const char* source, const unsigned char* in, std::size_t left) {
  std::size_t length = 1;
  if (source == kCp932) {
    length = IsCp932LeadByte(*in) ? 2 : 1;
  } else if (source == kUtf8) {
    length = *in >= 0xF0 ? 4 : *in >= 0xE0 ? 3 : *in >= 0xC0 ? 2 : 1;
  }
  // A character cut off at the end of the text counts only the bytes that are there: a lone CP932
  // lead byte gives 1, not 2, so the skip cannot run past the input.
  return length < left ? length : left;
}
}  // namespace

struct TerminalText::Converter {
  Converter(const char* to, const char* from) : source(from), cd(::iconv_open(to, from)) {}
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
  }

  // Whole-text conversion. Lenient: an unmapped character becomes "?" per
  // byte of a CP932 character, one "?" otherwise; strict: nullopt.
  std::optional<std::string> Run(std::string_view text, bool lenient) const {
    // Without a converter for the pair, lenient text passes through unchanged and strict text has
    // no form. A lenient run thus never yields nullopt, which lets ToTerminal, ToDisk and
    // DiskToTerminal dereference the result unchecked.
    if (cd == reinterpret_cast<iconv_t>(-1)) return lenient ? std::optional<std::string>(text) : std::nullopt;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, outPtr - buffer);
      // E2BIG only says the 256-byte buffer is full; its bytes are saved above and iconv goes on
      // from where in now points. Other errors, an incomplete last character included, are handled
      // below.
      if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      if (!lenient) return std::nullopt;
      const std::size_t skip = CharLength(source, reinterpret_cast<unsigned char*>(in), inLeft);
      out.append(source == kCp932 ? skip : 1, '?');
      in += skip;
      inLeft -= skip;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A stateful charset such as ISO-2022-JP needs a closing sequence to return to its initial
    // state; iconv writes it when given no input.
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    return out;
  }

  const char* source;
  iconv_t cd;
};

std::string TerminalText::LocaleCharset() {
  const char* charset = ::nl_langinfo(CODESET);
  return charset == nullptr || *charset == '\0' ? "ANSI_X3.4-1968" : charset;
}

bool TerminalText::LocaleHoldsJapanese() {
  const Converter probe(LocaleCharset().c_str(), kCp932);
  return probe.Run(kCharsetProbe, false).has_value();
}

TerminalText::TerminalText() {
  const std::string name = LocaleCharset();
  const char* charset = name.c_str();
  toTerminal_ = std::make_unique<Converter>(charset, kCp932);
  fromTerminal_ = std::make_unique<Converter>(kCp932, charset);
  toDisk_ = std::make_unique<Converter>(kUtf8, kCp932);
  diskToTerminal_ = std::make_unique<Converter>(charset, kUtf8);
  diskToCp932_ = std::make_unique<Converter>(kCp932, kUtf8);
  cp932ToDisk_ = std::make_unique<Converter>(kUtf8, kCp932);
}

// Defined here because unique_ptr needs the complete Converter to destroy it, and the header only
// declares that type.
TerminalText::~TerminalText() = default;

std::string TerminalText::ToTerminal(std::string_view cp932) const {
  return *toTerminal_->Run(cp932, true);
}

std::optional<Text> TerminalText::FromTerminal(std::string_view typed) const {
  return fromTerminal_->Run(typed, false);
}

std::string TerminalText::ToDisk(std::string_view cp932) const {
  return *toDisk_->Run(cp932, true);
}

std::string TerminalText::DiskToTerminal(std::string_view utf8) const {
  return *diskToTerminal_->Run(utf8, true);
}

Text TerminalText::ListedForm(std::string_view utf8) const {
  Text listed;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length =
        CharLength(kUtf8, reinterpret_cast<const unsigned char*>(utf8.data() + at), utf8.size() - at);
    const std::string_view character = utf8.substr(at, length);
    const std::optional<std::string> cp932 = diskToCp932_->Run(character, false);
    // Exact only when it comes back the same: iconv maps some characters one way.
    if (cp932 && cp932ToDisk_->Run(*cp932, false) == std::optional<std::string>(character)) {
      listed += *cp932;
    } else {
      listed.append(length == 4 ? 2 : 1, '?');  // a UTF-16 surrogate pair for four bytes
    }
    at += length;
  }
  return listed;
}

}  // namespace karawaku
