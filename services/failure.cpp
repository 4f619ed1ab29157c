// Failure codes and the system-error table, made from the one list in
// services/failure.h.
#include "services/failure.h"

namespace karawaku {

void RaiseFailure(FailureCode code) {
  throw Failure{code, 0};
}

void RaiseSystemFailure(std::uint32_t systemError) {
  throw Failure{SystemErrorMap(systemError), systemError};
}

FailureCode SystemErrorMap(std::uint32_t systemError) {
  // Several errors give the same code.
  // NOLINTBEGIN(bugprone-branch-clone)
  switch (systemError) {
#define KARAWAKU_MAP_ROW(number, NAME, Name, code, words) \
  case number: return code;
    KARAWAKU_SYSTEM_ERRORS(KARAWAKU_MAP_ROW)
#undef KARAWAKU_MAP_ROW
    default: return kFailSystem;
  }
  // NOLINTEND(bugprone-branch-clone)
}

const char* SystemErrorName(std::uint32_t systemError) {
  switch (systemError) {
#define KARAWAKU_NAME_ROW(number, NAME, Name, code, words) \
  case number: return "ERROR_" #NAME;
    KARAWAKU_SYSTEM_ERRORS(KARAWAKU_NAME_ROW)
#undef KARAWAKU_NAME_ROW
    default: return nullptr;
  }
}

const char* SystemErrorWords(std::uint32_t systemError) {
  // Several errors have the same words.
  // NOLINTBEGIN(bugprone-branch-clone)
  switch (systemError) {
#define KARAWAKU_WORDS_ROW(number, NAME, Name, code, words) \
  case number: return words;
    KARAWAKU_SYSTEM_ERRORS(KARAWAKU_WORDS_ROW)
#undef KARAWAKU_WORDS_ROW
    default: return nullptr;
  }
  // NOLINTEND(bugprone-branch-clone)
}

const char* FailureCodeWords(FailureCode code) {
  switch (code) {
#define KARAWAKU_CODE_ROW(number, Name, words) \
  case number: return words;
    KARAWAKU_FAILURE_CODES(KARAWAKU_CODE_ROW)
#undef KARAWAKU_CODE_ROW
    default: return nullptr;
  }
}

}  // namespace karawaku
