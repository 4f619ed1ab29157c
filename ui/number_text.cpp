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

// A magnitude's leading significant digits, without trailing zeros, and the
// power of ten of the first: d.ddd × 10^exponent.
struct Decimal {
  char digits[kSignificant + 1];
  int count;
  int exponent;
  std::string_view Digits() const { return std::string_view(digits, count); }
};

// 15 significant digits of the exact value, rounded half up on the 16th.
Decimal Significant(double magnitude) {
  char exact[kExactPrecision + 16];  // "d.ddd...e+XX"
  const auto printed =
      std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::scientific, kExactPrecision);
  Decimal decimal;
  decimal.digits[0] = exact[0];
  for (int i = 1; i <= kSignificant; ++i) decimal.digits[i] = exact[i + 1];
  const char* mark = exact + 2 + kExactPrecision;  // 'e'
  decimal.exponent = 0;
  std::from_chars(mark + 2, printed.ptr, decimal.exponent);
  if (mark[1] == '-') decimal.exponent = -decimal.exponent;

  char* digits = decimal.digits;
  if (digits[kSignificant] >= '5') {
    int i = kSignificant - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      ++decimal.exponent;
    }
  }
  decimal.count = kSignificant;
  while (decimal.count > 1 && digits[decimal.count - 1] == '0') --decimal.count;
  return decimal;
}

// Every digit in its place: "123", "1.5", ".0025".
void AppendPlain(Text& text, const Decimal& decimal) {
  const std::string_view significant = decimal.Digits();
  if (decimal.exponent < 0) {
    text += '.';
    text.append(-decimal.exponent - 1, '0');
    text += significant;
    return;
  }
  const int whole = decimal.exponent + 1;
  if (decimal.count <= whole) {
    text += significant;
    text.append(whole - decimal.count, '0');
  } else {
    text += significant.substr(0, whole);
    text += '.';
    text += significant.substr(whole);
  }
}

// The first digit, the rest after a point, and D with a signed three-digit
// exponent: "1.5D+20".
void AppendScientific(Text& text, const Decimal& decimal) {
  const std::string_view significant = decimal.Digits();
  text += significant[0];
  if (decimal.count > 1) {
    text += '.';
    text += significant.substr(1);
  }
  const int exponent = decimal.exponent;
  const int magnitude = std::abs(exponent);
  const char tail[] = {'D', exponent < 0 ? '-' : '+', static_cast<char>('0' + magnitude / 100),
                       static_cast<char>('0' + magnitude / 10 % 10), static_cast<char>('0' + magnitude % 10)};
  text.append(tail, sizeof tail);
}

}  // namespace

Text FormatNumber(double value) {
  // NaN and infinity never come from the job; they keep the shape of a
  // number item all the same: " NaN ", " Inf ", "-Inf ".
  if (std::isnan(value)) return " NaN ";
  if (std::isinf(value)) return value < 0 ? "-Inf " : " Inf ";
  if (value == 0) return " 0 ";  // -0.0 too

  const Decimal decimal = Significant(std::fabs(value));
  const int exponent = decimal.exponent;
  const bool plain = exponent <= kLastPlainExponent && (exponent >= 0 || -exponent + decimal.count - 2 < kSignificant);
  Text text(1, value < 0 ? '-' : ' ');
  if (plain) {
    AppendPlain(text, decimal);
  } else {
    AppendScientific(text, decimal);
  }
  text += ' ';
  return text;
}

}  // namespace karawaku
