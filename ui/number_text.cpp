// The number text of the item writer. Portable: std::to_chars gives the same
// exact digits under every compiler, unlike the C runtime's printf.
#include "ui/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace karawaku {

namespace {

constexpr int kSignificant = 15;
constexpr int kLastPlainExponent = 14;
// A double's exact decimal expansion has at most 767 significant digits, so
// this many after the first prints it without any rounding.
constexpr int kExactPrecision = 766;

}  // namespace

Text FormatNumber(double value) {
  // NaN and infinity never come from the job; they keep the shape of a
  // number item all the same: " NaN ", " Inf ", "-Inf ".
  if (std::isnan(value)) return " NaN ";
  if (std::isinf(value)) return value < 0 ? "-Inf " : " Inf ";
  if (value == 0) return " 0 ";  // -0.0 too

  // The exact value as "d.ddd...e+XX"; keep 16 digits and the exponent.
  char exact[kExactPrecision + 16];
  const auto printed = std::to_chars(exact, exact + sizeof exact, std::fabs(value),
                                     std::chars_format::scientific, kExactPrecision);
  char digits[kSignificant + 1];
  digits[0] = exact[0];
  for (int i = 1; i <= kSignificant; ++i) digits[i] = exact[i + 1];
  const char* mark = exact + 2 + kExactPrecision;  // 'e'
  int exponent = 0;
  std::from_chars(mark + 2, printed.ptr, exponent);
  if (mark[1] == '-') exponent = -exponent;

  // Round half up on the 16th digit, then drop trailing zeros.
  if (digits[kSignificant] >= '5') {
    int i = kSignificant - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      ++exponent;
    }
  }
  int count = kSignificant;
  while (count > 1 && digits[count - 1] == '0') --count;
  const std::string_view significant(digits, count);

  Text text(1, value < 0 ? '-' : ' ');
  const bool plain = exponent <= kLastPlainExponent && (exponent >= 0 || -exponent + count - 2 < kSignificant);
  if (plain && exponent >= 0) {
    const int whole = exponent + 1;
    if (count <= whole) {
      text += significant;
      text.append(whole - count, '0');
    } else {
      text += significant.substr(0, whole);
      text += '.';
      text += significant.substr(whole);
    }
  } else if (plain) {
    text += '.';
    text.append(-exponent - 1, '0');
    text += significant;
  } else {
    text += significant[0];
    if (count > 1) {
      text += '.';
      text += significant.substr(1);
    }
    const int magnitude = std::abs(exponent);
    const char tail[] = {'D', exponent < 0 ? '-' : '+', static_cast<char>('0' + magnitude / 100),
                         static_cast<char>('0' + magnitude / 10 % 10), static_cast<char>('0' + magnitude % 10)};
    text.append(tail, sizeof tail);
  }
  text += ' ';
  return text;
}

}  // namespace karawaku
