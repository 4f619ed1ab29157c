// karawaku's colours: the sequence each of the sixteen text colours is
// written with, and what --color alone asks for. Terminal front end units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/terminal/panel/terminal_painter.h"
#include "frontends/terminal/tool/options.h"

namespace karawaku::test {
namespace {

// The colour numbers as the panel names them (0 black, 1 blue, 2 red,
// 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white, 8 to 15 their bright
// forms), each on black, against ANSI's foreground numbers.
TEST(TerminalColour, EachColourNumberIsItsAnsiColourOnBlack) {
  const int ansi[8] = {30, 34, 31, 35, 32, 36, 33, 37};
  for (int colour = 0; colour < 16; ++colour) {
    const int foreground = ansi[colour % 8] + (colour >= 8 ? 60 : 0);
    EXPECT_EQ(ColourSequence(colour), "\x1b[" + std::to_string(foreground) + ";40m") << colour;
  }
}

// --color alone is --color=always, as in GNU ls; the man page says so.
TEST(TerminalColour, ColorWithoutAWhenMeansAlways) {
  struct Case {
    std::vector<std::string> arguments;
    Colouring colour;
  } cases[] = {
      {{}, Colouring::kAuto},
      {{"--color"}, Colouring::kAlways},
      {{"--color=auto"}, Colouring::kAuto},
      {{"--color=never"}, Colouring::kNever},
      {{"--color=never", "--color"}, Colouring::kAlways},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = ParseOptions(c.arguments);
    ASSERT_EQ(parsed.error, "") << testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.options.colour, c.colour) << testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace karawaku::test
