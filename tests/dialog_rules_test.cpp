// The dialog rules every shell applies: filters, the initial folder, limits,
// the text colours.
#include "ui/dialog_rules.h"

#include <gtest/gtest.h>

#include "tests/support/job_fixture.h"

namespace karawaku {
namespace {

// Checks the dialog rules against literal results and failure codes, without opening a dialog.
// CodeOf turns a call into its failure code, and an accepted call is expected to give 0, so
// refusals and acceptances read alike. Bytes keeps the NULs inside a literal and drops only the
// final terminator, because a filter list holds NULs at which a plain conversion to Text would
// stop.
template <std::size_t N>
Text Bytes(const char (&literal)[N]) {
  return Text(literal, N - 1);
}

class DialogRulesTest : public FolderTest {};

TEST_F(DialogRulesTest, FilterLists) {
  EXPECT_EQ(BuildFilterList("(*.*)"), Bytes("(*.*)\0*.*\0\0"));
  EXPECT_EQ(BuildFilterList("文書(*.txt, *.doc);すべて(*.*)"),
            Bytes("文書(*.txt, *.doc)\0*.txt;*.doc\0すべて(*.*)\0*.*\0\0"));
  EXPECT_EQ(BuildFilterList(""), Bytes("すべてのﾌｧｲﾙ(*.*)\0*.*\0\0"));
  EXPECT_EQ(CodeOf([&] { BuildFilterList("no patterns"); }), 5);
  EXPECT_EQ(CodeOf([&] { BuildFilterList("(*.*" + Text(508, 'x') + ")"); }), 5);  // 512 bytes
  EXPECT_EQ(CodeOf([&] { BuildFilterList("(*.*" + Text(506, 'x') + ")"); }), 0);  // 511 bytes
}

TEST_F(DialogRulesTest, InitialFolderAndFileName) {
  Platform& os = SystemPlatform();
  ChangeDirectory(Root());
  EXPECT_EQ(InitialFolder(os, "DUMMY"), Root());
  EXPECT_EQ(FileNameField("DUMMY"), "DUMMY");
  EXPECT_EQ(InitialFolder(os, "Z:\\DUMMY"), "Z:\\");
  EXPECT_EQ(FileNameField(Root() + "\\ソ"), "ソ");
  EXPECT_EQ(FileNameField("Z:\\a\\\x83\x5C"
                          "b"),
            "\x83\x5C"
            "b");  // 5C as a second byte is no separator
}

TEST_F(DialogRulesTest, LimitsAreCheckedBeforeAnythingIsShown) {
  EXPECT_EQ(CodeOf([] { CheckFileDialog(Text(65, 't'), "DUMMY", 1); }), 5);
  EXPECT_EQ(CodeOf([] { CheckFileDialog(Text(64, 't'), Text(261, 'f'), 1); }), 5);
  EXPECT_EQ(CodeOf([] { CheckFileDialog(Text(64, 't'), Text(260, 'f'), 2); }), 5);
  EXPECT_EQ(CodeOf([] { CheckFileDialog(Text(64, 't'), Text(260, 'f'), 0); }), 0);
  EXPECT_EQ(CodeOf([] { CheckMessageDialog(6, 0); }), 5);
  EXPECT_EQ(CodeOf([] { CheckMessageDialog(0, 5); }), 5);
  // 0x10004 & 0xFFFF is 4, below the refused 6 and 5.
  EXPECT_EQ(CodeOf([] { CheckMessageDialog(0x10004, 0x10004); }), 0);  // the low 16 bits count
  EXPECT_EQ(CodeOf([] { CheckInputDialog("t", "l", Text(65, 'd')); }), 5);
  EXPECT_EQ(CodeOf([] { CheckInputDialog(Text(64, 't'), Text(64, 'l'), Text(64, 'd')); }), 0);
}

// The text colour is 0 to 15; any other fails with 5 and leaves the colour,
// and without the text-colour bit in the mask nothing is set or checked.
TEST_F(DialogRulesTest, TextColoursAreZeroToFifteen) {
  struct Case {
    int colour;
    int mask;
    FailureCode code;
    int after;  // the screen's colour afterwards, from 7
  } cases[] = {{0, kMaskTextColour, 0, 0},
               {15, kMaskTextColour, 0, 15},
               {16, kMaskTextColour, 5, 7},
               {-1, kMaskTextColour, 5, 7},
               {16, 0, 0, 7},
               {3, 0, 0, 7}};
  for (const Case& c : cases) {
    TextScreen screen;
    EXPECT_EQ(CodeOf([&] { ApplyTextColour(screen, c.colour, c.mask); }), c.code) << c.colour << " mask " << c.mask;
    EXPECT_EQ(screen.Colour(), c.after) << c.colour << " mask " << c.mask;
  }
}

}  // namespace
}  // namespace karawaku
