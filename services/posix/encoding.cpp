// POSIX layer: UTF-8 on disk and UTF-16, the way Wine reads and writes names.
#include <algorithm>
#include <cstring>

#include "base/cp932.h"
#include "services/posix/internal.h"

namespace karawaku {
namespace posix {

namespace {

// c's bytes at out; the byte after them.
char* PutUtf8(char32_t c, char* out) {
  // Writes up to four bytes with no bounds check, so the caller must leave room. The lead byte
  // carries the top bits and each later byte six more: U+3042 becomes E3 81 82.
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out(text.size() * 3, '\0');  // the most a unit takes (a pair: 4 for 2)
  char* at = out.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A surrogate without its partner fails this test and goes out alone as three bytes, which
    // still fits the bound above.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    at = PutUtf8(c, at);
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    // Counts the continuation bytes the lead byte announces; -1 marks a byte that cannot start a
    // character.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // The sign is tested first, so -1 never enters the unsigned sum; a sequence cut off by the end
    // of the text is invalid.
    bool valid = extra >= 0 && i + extra < n;
    for (int k = 1; valid && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        valid = false;
      else
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 would decode to 0, below 0x80), values past Unicode's end and
    // encoded surrogates. An invalid lead never reaches the table, so the index is never -1.
    if (valid && (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      out += u'\uFFFD';
      // Skips one byte only, so a good character after a broken one survives: E3 81 41 gives two
      // U+FFFD and then "A".
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += extra + 1;
  }
  return out;
}

}  // namespace posix

// iconv_open reports failure as -1, which is kept here: Run then refuses every conversion and the
// destructor skips the close. Naming the byte order keeps a byte order mark out of the output.
PosixPlatform::Converters::Converters()
    : toWide(::iconv_open("UTF-16LE", "CP932")), toAnsi(::iconv_open("CP932", "UTF-16LE")) {}

PosixPlatform::Converters::~Converters() {
  if (toWide != reinterpret_cast<iconv_t>(-1)) ::iconv_close(toWide);
  if (toAnsi != reinterpret_cast<iconv_t>(-1)) ::iconv_close(toAnsi);
}

namespace {

// Whole-string conversion; false when any byte sequence has no mapping.
bool Run(iconv_t cd, const char* in, std::size_t inSize, std::string* out) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out->assign(inSize * 2 + 8, '\0');
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out->data();
  std::size_t inLeft = inSize;
  std::size_t outLeft = out->size();
  // iconv also succeeds when it substituted a character irreversibly, so callers that need an
  // exact result convert back and compare.
  if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  if (::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
  out->resize(out->size() - outLeft);
  return true;
}

}  // namespace

// Looks up one character of one or two bytes, converting it on first use. In the table 0 means not
// asked yet and kNoForm means asked without an exact form, so failures are remembered too.
std::uint16_t PosixPlatform::Converters::WideOf(const char* bytes, std::size_t length) {
  if (wideOf.empty()) wideOf.assign(0x10000, 0);
  const auto lead = static_cast<unsigned char>(bytes[0]);
  // Lead byte high: 82 A0 is entry 0x82A0, while a single byte uses its own value.
  const std::size_t code = length == 2 ? (lead << 8 | static_cast<unsigned char>(bytes[1])) : lead;
  std::uint16_t& known = wideOf[code];
  if (known != 0) return known;
  // Only a character that comes back as the same bytes names one thing.
  std::string unit, back;
  // CP932 has several codes for some characters; only the code that the way back yields passes.
  // The size test limits the result to one UTF-16 unit.
  const bool exact = Run(toWide, bytes, length, &unit) && unit.size() == 2 &&
                     Run(toAnsi, unit.data(), unit.size(), &back) && back == std::string(bytes, length);
  std::uint16_t wide = kNoForm;
  if (exact) std::memcpy(&wide, unit.data(), 2);
  return known = (wide == 0 ? kNoForm : wide);
}

// The reverse of WideOf, with its own table and the same meaning of 0 and kNoForm. One unit is
// asked at a time, so half of a surrogate pair has no form.
std::uint16_t PosixPlatform::Converters::AnsiOf(char16_t unit) {
  if (ansiOf.empty()) ansiOf.assign(0x10000, 0);
  std::uint16_t& known = ansiOf[unit];
  if (known != 0) return known;
  std::string bytes, back;
  const bool exact = Run(toAnsi, reinterpret_cast<const char*>(&unit), 2, &bytes) && !bytes.empty() &&
                     bytes.size() <= 2 && Run(toWide, bytes.data(), bytes.size(), &back) &&
                     back == std::string(reinterpret_cast<const char*>(&unit), 2);
  std::uint16_t code = kNoForm;
  if (exact) {
    code = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 2) code = static_cast<std::uint16_t>(code << 8 | static_cast<unsigned char>(bytes[1]));
  }
  return known = (code == 0 ? kNoForm : code);
}

bool PosixPlatform::Converters::ToWide(const char* ansi, std::u16string* wide) {
  // Bytes below 80 are ASCII in CP932 both ways: no conversion needed.
  const std::size_t size = std::strlen(ansi);
  if (std::all_of(ansi, ansi + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    wide->assign(ansi, ansi + size);
    return true;
  }
  wide->assign(size, u'\0');  // a unit a byte at most
  char16_t* out = wide->data();
  for (const char* at = ansi; *at != '\0';) {
    // Steps by whole characters, because a trail byte can be below 80 and look like ASCII: 83 5C
    // is one character, not a backslash at the end.
    const char* const next = Cp932CharNext(at);
    if (static_cast<unsigned char>(*at) < 0x80) {
      *out++ = static_cast<char16_t>(*at);
    } else {
      const std::uint16_t unit = WideOf(at, static_cast<std::size_t>(next - at));
      // On failure the output is left partly filled, so callers must not use it.
      if (unit == kNoForm) return false;
      *out++ = static_cast<char16_t>(unit);
    }
    at = next;
  }
  wide->resize(static_cast<std::size_t>(out - wide->data()));
  return true;
}

// Returns 0 when the name is usable. The length limit counts UTF-16 units after conversion, not
// CP932 bytes, and the caller chooses the error for an empty name.
std::uint32_t PosixPlatform::Converters::WideName(const char* name, std::uint32_t emptyError, std::u16string* wide) {
  if (!ToWide(name, wide)) return kErrorInvalidName;
  if (wide->size() > longestName) return kErrorFilenameExcedRange;
  if (wide->empty()) return emptyError;
  return 0;
}

posix::DiskPath PosixPlatform::Converters::Resolve(const char* name, std::uint32_t emptyError) {
  std::u16string wide;
  // A refused name returns its error with an empty path, before any path is built from it.
  if (const std::uint32_t error = WideName(name, emptyError, &wide)) return {{}, error};
  return posix::ToDiskPath(posix::FullPathWide(wide));
}

bool PosixPlatform::Converters::ToAnsiExact(const std::u16string& wide, std::string* ansi) {
  if (std::all_of(wide.begin(), wide.end(), [](char16_t unit) { return unit < 0x80; })) {
    ansi->assign(wide.begin(), wide.end());
    return true;
  }
  ansi->clear();
  for (const char16_t unit : wide) {
    if (unit < 0x80) {
      *ansi += static_cast<char>(unit);
      continue;
    }
    const std::uint16_t code = AnsiOf(unit);
    if (code == kNoForm) return false;
    // Codes above FF are two bytes, lead first; the others are written as one.
    if (code > 0xFF) *ansi += static_cast<char>(code >> 8);
    *ansi += static_cast<char>(code & 0xFF);
  }
  return true;
}

std::string PosixPlatform::Converters::ToAnsi(const std::u16string& wide) {
  std::string ansi;
  if (ToAnsiExact(wide, &ansi)) return ansi;
  // The failed exact attempt may have left a converted prefix, which would otherwise appear twice.
  ansi.clear();
  for (char16_t unit : wide) {
    std::string one;
    // Retries unit by unit so that one unmappable character does not spoil the rest. Surrogates
    // are not tried, so a pair becomes two question marks.
    if ((unit < 0xD800 || unit > 0xDFFF) && ToAnsiExact(std::u16string(1, unit), &one)) {
      ansi += one;
      continue;
    }
    ansi += '?';
  }
  return ansi;
}

}  // namespace karawaku
