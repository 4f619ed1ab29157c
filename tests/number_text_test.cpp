// Tests of the number text that the item writer uses for the panel and the
// work files. Portable core code; no shell or platform is involved.
#include "ui/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace karawaku {
namespace {

struct NumberCase {
  double value;
  const char* text;
};

// clang-format off
const NumberCase kCases[] = {
    // Integers, as every count, step and failure code is written.
    {0, " 0 "},
    {-0.0, " 0 "},
    {5, " 5 "},
    {12, " 12 "},
    {123, " 123 "},
    {-7, "-7 "},
    {2147483647, " 2147483647 "},
    {-32768, "-32768 "},
    {999999999999999, " 999999999999999 "},
    // From 10^15 on, the exponent form.
    {1e15, " 1D+015 "},
    {1e16, " 1D+016 "},
    {123456789012345678.0, " 1.23456789012346D+017 "},
    {-1.5e20, "-1.5D+020 "},
    {1e100, " 1D+100 "},
    {1.7976931348623157e308, " 1.79769313486232D+308 "},
    // Fractions: no leading 0, trailing zeros dropped.
    {12.5, " 12.5 "},
    {-12.5, "-12.5 "},
    {1234567.125, " 1234567.125 "},
    {0.5, " .5 "},
    {0.05, " .05 "},
    {0.1, " .1 "},
    {1.0 / 3, " .333333333333333 "},
    {2.0 / 3, " .666666666666667 "},
    {123456789012345.6, " 123456789012346 "},
    // At most 15 places after the point, else the exponent form.
    {1e-15, " .000000000000001 "},
    {1e-16, " 1D-016 "},
    {0.012345678901234, " .012345678901234 "},
    {0.0123456789012345, " 1.23456789012345D-002 "},
    {5e-324, " 4.94065645841247D-324 "},
    // Exact ties round up, not to even.
    {1234567890123445.0, " 1.23456789012345D+015 "},
    {100000000000000.5, " 100000000000001 "},
    // A carry that adds a digit moves the value into the exponent form.
    {999999999999999.5, " 1D+015 "},
    // The exact value is 2.42107249376944499985...: no tie, rounded down,
    // although the shortest text of this double ends in 5.
    {2.421072493769445, " 2.42107249376944 "},
};
// clang-format on

TEST(FormatNumber, WritesEachValueAsTheTableSays) {
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(FormatNumber(c.value), c.text) << "value " << ::testing::PrintToString(c.value);
  }
}

TEST(FormatNumber, KeepsTheItemShapeForNonFiniteValues) {
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN()), " NaN ");
  EXPECT_EQ(FormatNumber(std::numeric_limits<double>::infinity()), " Inf ");
  EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity()), "-Inf ");
}

}  // namespace
}  // namespace karawaku
