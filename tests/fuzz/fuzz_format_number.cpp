// libFuzzer target, test side: FormatNumber over arbitrary doubles, read
// back by a parser of its own: the sign position (space or "-"), the plain
// form or the D-exponent form chosen by the exponent rule, at most 15
// significant digits without trailing zeros, one space after, and a value
// within half a unit of the 15th digit of the input.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "ui/number_text.h"

using namespace karawaku;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

void Check(double value) {
  const std::string text = FormatNumber(value);
  const char* shown = text.c_str();
  if (std::isnan(value) || std::isinf(value)) return;  // never from the job; only no crash
  if (text.size() < 3 || text.back() != ' ') fuzz::Fail("[%s]: no trailing space", shown);
  if (text[0] != (value < 0 ? '-' : ' ')) fuzz::Fail("[%s] for %.17g: sign position", shown, value);
  const std::string body = text.substr(1, text.size() - 2);
  if (value == 0) {
    if (body != "0") fuzz::Fail("[%s] for zero", shown);
    return;
  }
  // Digits, the position of the point, the exponent.
  std::string digits;
  int point = -1;  // digits before the point
  int exponent = 0;
  bool exponentForm = false;
  std::size_t at = 0;
  for (; at < body.size() && (IsDigit(body[at]) || body[at] == '.'); ++at) {
    if (body[at] == '.') {
      if (point >= 0) fuzz::Fail("[%s]: two points", shown);
      point = static_cast<int>(digits.size());
    } else {
      digits += body[at];
    }
  }
  if (at < body.size()) {
    exponentForm = true;
    if (body.size() - at != 5 || body[at] != 'D' || (body[at + 1] != '+' && body[at + 1] != '-') ||
        !IsDigit(body[at + 2]) || !IsDigit(body[at + 3]) || !IsDigit(body[at + 4])) {
      fuzz::Fail("[%s]: not D, a sign and three digits", shown);
    }
    exponent = std::atoi(body.c_str() + at + 2) * (body[at + 1] == '-' ? -1 : 1);
    if (digits.empty() || digits[0] == '0' || (point >= 0 && point != 1) || (point == 1 && digits.size() == 1)) {
      fuzz::Fail("[%s]: exponent form mantissa", shown);
    }
  }
  if (digits.empty()) fuzz::Fail("[%s]: no digits", shown);
  if (point == static_cast<int>(digits.size())) fuzz::Fail("[%s]: point without digits after it", shown);
  // Significant digits: no leading zeros before them, none trailing after a point.
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) fuzz::Fail("[%s]: only zeros", shown);
  // A plain number below 1 starts with the point (.05); any other has no
  // leading zero.
  if (!exponentForm && first != 0 && point != 0) fuzz::Fail("[%s]: leading zero", shown);
  std::string significant = digits.substr(first);
  const bool fraction = point >= 0;
  if (fraction && significant.back() == '0') fuzz::Fail("[%s]: trailing zero after the point", shown);
  while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
  if (significant.size() > 15) fuzz::Fail("[%s]: %zu significant digits", shown, significant.size());
  // The decimal exponent of the first digit.
  const int e =
      exponentForm ? exponent : (point < 0 ? static_cast<int>(digits.size()) : point) - 1 - static_cast<int>(first);
  // The form the rule calls for.
  const int count = static_cast<int>(significant.size());
  const bool plain = e <= 14 && (e >= 0 || -e + count - 2 < 15);
  if (plain == exponentForm)
    fuzz::Fail("[%s] for %.17g: the %s form for exponent %d", shown, value, exponentForm ? "exponent" : "plain", e);
  // The value, within half a unit of the 15th significant digit.
  std::string scientific = significant.substr(0, 1) + "." + significant.substr(1) + "e" + std::to_string(e);
  const long double read = std::strtold(scientific.c_str(), nullptr);
  const long double input = std::fabs(static_cast<long double>(value));
  const long double half = 0.5L * std::pow(10.0L, e - 14);
  // Slack for the reading itself: a few units of the long double.
  const long double slack = half * 1e-15L + 4 * input * LDBL_EPSILON;
  if (std::fabs(read - input) > half + slack) fuzz::Fail("[%s] for %.17g: off by more than %Lg", shown, value, half);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double value = 0;
  if (size >= sizeof value) {
    std::memcpy(&value, data, sizeof value);
  } else if (size > 0) {
    // Short inputs as decimal texts: numbers near the edges of the forms.
    value = std::strtod(std::string(reinterpret_cast<const char*>(data), size).c_str(), nullptr);
  }
  Check(value);
  return 0;
}
