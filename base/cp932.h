// Code page 932 byte classes, for the code of our own that must step over
// double-byte characters (the POSIX layer's CharNextA, the panel grid). The
// second byte of a double-byte character may be 5C, the code of "\".
#pragma once

#include <cstdint>

namespace karawaku {

inline bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace karawaku
