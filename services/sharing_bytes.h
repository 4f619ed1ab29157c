// The bytes through which both system layers keep the Win32 sharing rules
// between their opens: one-byte locks far beyond any file's end. The POSIX
// layer takes them as open file description locks; the Win32 layer as
// byte-range locks beside the share mode, which Wine also sets as record
// locks on the Unix file. The two kinds conflict, so karawaku and
// KARAWAKU.EXE under Wine see each other's opens and deletes.
#pragma once

#include <cstdint>

namespace karawaku {

// An open holds the byte of each access it has and of each access it does
// not share; a delete holds kDeleting while it deletes. A newcomer takes its
// own bytes first, then looks for another holder of a byte it conflicts
// with: a denial of an access it asks for, an access it does not share, a
// delete, or, for a delete, any access.
enum ShareByte : std::uint64_t { kHasRead, kHasWrite, kDeniesRead, kDeniesWrite, kDeleting, kShareByteCount };
// The first of them: the largest 64-bit file offset minus 8.
inline constexpr std::uint64_t kShareBytes = 0x7FFFFFFFFFFFFFF7u;

}  // namespace karawaku
