// The tool's own texts, from the message catalogues of the user's locale
// (gettext, domain "karawaku"): the English text is the key and the text
// shown where no catalogue has it. Terminal front end, tool mode only; the
// interactive panel keeps the job's CP932 texts.
#pragma once

#include <libintl.h>

#include <cstdint>
#include <string>

#include "base/text.h"

namespace karawaku {

inline constexpr char kTextDomain[] = "karawaku";

// The catalogue's text for english (marked for xgettext by the name Tr).
inline const char* Tr(const char* english) {
  return ::dgettext(kTextDomain, english);
}
// The form for count: one or many in English, each language's own forms in
// its catalogue (TrCount:1,2).
inline const char* TrCount(const char* one, const char* many, std::uint64_t count) {
  return ::dngettext(kTextDomain, one, many, static_cast<unsigned long>(count));
}

// format with each "%s" replaced, in order, by the next of values; "%%" is
// "%". A catalogue's text keeps its own order of the values by "%1$s",
// "%2$s".
std::string Format(const char* format, std::initializer_list<std::string> values);

}  // namespace karawaku
