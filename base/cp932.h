// Code page 932 byte classes and its character rule, for the code of our own
// that must step over double-byte characters (path scans, the POSIX layer's
// CharNextA, the panel grid). The second byte of a double-byte character may
// be 5C, the code of "\".
#pragma once

#include <cstdint>

namespace karawaku {

inline bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The character after the one at text, as Win32's CharNextA steps under code
// page 932: a lead byte and its second byte are one character, a lead byte
// before the terminating NUL is one byte alone; text itself at its NUL.
inline const char* Cp932CharNext(const char* text) {
  if (*text == '\0') return text;
  if (IsCp932LeadByte(static_cast<unsigned char>(*text)) && text[1] != '\0') return text + 2;
  return text + 1;
}

}  // namespace karawaku
