// The path text rules on their own: CP932 scans for separators, folder-name
// faults and device names, with no platform behind them.
#include "services/path_text.h"

#include <gtest/gtest.h>

namespace karawaku {
namespace {

// Second bytes that are ASCII: ソ 83 5C and 表 95 5C ("\"), ポ 83 7C ("|").
constexpr char kSo[] = "\x83\x5C";
constexpr char kHyo[] = "\x95\x5C";
constexpr char kPo[] = "\x83\x7C";

// Positions are byte offsets, not character counts. In the row with both separators, a is byte 0,
// the first "\" 1, ソ 2 and 3, 表 4 and 5, and the last "\" 6, hence 1 and 6. A plain byte search
// would stop at a second byte 5C.
TEST(PathText, SeparatorScansStepOverDoubleByteCharacters) {
  const std::string so = kSo;
  const std::string hyo = kHyo;
  struct Case {
    std::string text;
    std::size_t first;  // FindFirstChar(text, "\\:")
    std::size_t last;   // FindLastChar(text, "\\:")
  } cases[] = {
      {"a\\b\\c", 1, 3},
      {"Z:" + so, 1, 1},
      {so + hyo, kNotFound, kNotFound},
      {so + "\\" + hyo, 2, 2},
      {"a\\" + so + hyo + "\\", 1, 6},
      {"a\\\x83", 1, 1},  // a lead byte at the end is a character of its own
      {"", kNotFound, kNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindFirstChar(c.text, "\\:"), c.first) << c.text;
    EXPECT_EQ(FindLastChar(c.text, "\\:"), c.last) << c.text;
  }
  // The start offset is itself looked at, and the answer still counts from the start of the text:
  // from 2, the "b", the next "\" is at 3.
  EXPECT_EQ(FindFirstChar("a\\b\\c", "\\", 2), 3u);
  // Offset 3 is the lead byte of the second ソ. A start at 4 would land on its second byte, a bare
  // 5C to a scan that begins there.
  EXPECT_EQ(FindFirstChar(so + "\\" + so + "\\", "\\", 3), 5u) << "from a character start";

  // The answer is where the last character before end starts, so a double-byte one gives its lead
  // byte: in "a表" with end 3 that is 1. An end past the text, such as 9, counts as the end of the
  // text; end 0 and an empty text have no such character.
  struct Before {
    std::string text;
    std::size_t end;
    std::size_t last;  // LastCharBefore(text, end)
  } befores[] = {
      {"ab", 2, 1},         {"a" + hyo, 3, 1}, {so, 2, 0},         {hyo + "\\", 3, 2},
      {"ab", 0, kNotFound}, {"a" + so, 9, 1},  {"", 1, kNotFound},
  };
  for (const Before& c : befores) EXPECT_EQ(LastCharBefore(c.text, c.end), c.last) << c.text << " before " << c.end;
}

// Where two faults fit, the table fixes which one is reported: "Com1 " and "LPT9." are devices
// before they are bad endings, and "." is dots, not an ending. An empty name has no fault, so a
// caller that needs a name must check for that itself.
TEST(PathText, FolderNameFaults) {
  const std::string so = kSo;
  const std::string hyo = kHyo;
  struct Case {
    std::string name;
    NameFault fault;
  } cases[] = {
      {"", NameFault::kNone},           {"a", NameFault::kNone},          {so, NameFault::kNone},
      {hyo + so, NameFault::kNone},     {kPo, NameFault::kNone},          {" a", NameFault::kNone},
      {".a", NameFault::kNone},         {"a.b", NameFault::kNone},        {"a b", NameFault::kNone},
      {"a\\b", NameFault::kCharacter},  {"a/b", NameFault::kCharacter},   {"a:", NameFault::kCharacter},
      {"*", NameFault::kCharacter},     {"?", NameFault::kCharacter},     {"\"", NameFault::kCharacter},
      {"<", NameFault::kCharacter},     {">", NameFault::kCharacter},     {"|", NameFault::kCharacter},
      {"a\x1F", NameFault::kCharacter}, {"a\x83", NameFault::kCharacter}, {so + "\\", NameFault::kCharacter},
      {".", NameFault::kDots},          {"..", NameFault::kDots},         {"...", NameFault::kDots},
      {"a.", NameFault::kEnd},          {"a ", NameFault::kEnd},          {so + ".", NameFault::kEnd},
      {hyo + " ", NameFault::kEnd},     {"a. ", NameFault::kEnd},         {"CON", NameFault::kDevice},
      {"con.txt", NameFault::kDevice},  {"nul .txt", NameFault::kDevice}, {"CONIN$", NameFault::kDevice},
      {"CONOUT$", NameFault::kDevice},  {"Com1 ", NameFault::kDevice},    {"LPT9.", NameFault::kDevice},
      {"CON" + so, NameFault::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderNameFault(c.name), c.fault) << "name [" << c.name << "]";
    // Both functions must agree on each row, the empty name included, which therefore passes as
    // one folder name.
    EXPECT_EQ(IsOneFolderName(c.name), c.fault == NameFault::kNone) << "name [" << c.name << "]";
  }
}

// The names Win32 opens as a device in any folder, which a delete refuses
// and the walk passes over, beside names that only look like one.
TEST(DeviceNames, TheStemDecidesInAnyCase) {
  // The rows fix the stem as the text before the first dot or colon, less its trailing spaces:
  // "COM1  .x.y" gives COM1. A space inside, as in "CON x", or in front keeps the name an ordinary
  // one.
  struct Case {
    const char* name;
    bool device;
  } cases[] = {
      {"CON", true},      {"con", true},      {"Nul.txt", true},  {"PRN  ", true},      {"AUX:", true},
      {"COM1", true},     {"lpt9.log", true}, {"CONIN$", true},   {"conout$", true},    {"CONIN$.txt", true},
      {"CONOUT$ ", true}, {"CONIN$:", true},  {"nul .txt", true}, {"COM1  .x.y", true}, {"CON.", true},
      {"COM0", false},    {"LPT10", false},   {"CONS", false},    {"CONIN", false},     {"CONOUT", false},
      {"CONIN$$", false}, {"xCON", false},    {"CON x", false},   {" CON", false},      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDeviceName(c.name), c.device) << "name [" << c.name << "]";
}

// Each part between separators counts, "/" included, but the parts "." and ".." are exempt and a
// closing separator adds no part. The rows with ソ show that its 5C does not split a name while a
// dot right after it still counts.
TEST(PathText, NamesEndingInDotOrSpaceAnywhereInAPath) {
  const std::string so = kSo;
  struct Case {
    std::string path;
    bool held;
  } cases[] = {
      {"Z:\\a\\b", false},
      {"Z:\\a.\\b", true},
      {"Z:\\a \\b", true},
      {"Z:\\a\\b.", true},
      {"Z:\\.\\..\\b", false},
      {"a/b /c", true},
      {"Z:\\" + so, false},
      {"Z:\\" + so + ".", true},
      {"Z:\\" + so + ".\\b", true},
      {"Z:\\" + so + "\\b", false},
      {"", false},
      {"Z:\\a\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsNameEndingInDotOrSpace(c.path), c.held) << "path [" << c.path << "]";
}

// The needle may match only from a character start: ソ followed by x holds the bytes 5C 78, yet
// "\x" is not found there. Second bytes are compared unfolded, since 41 and 61 after 83 are two
// different characters and not one letter in two cases.
TEST(PathText, FindIgnoringAsciiCaseFoldsOnlySingleByteLetters) {
  const std::string so = kSo;
  struct Case {
    std::string haystack;
    std::string needle;
    std::size_t at;
  } cases[] = {
      {"Z:\\Work\\Data", "\\work\\", 2},
      {"Z:\\WORK", "z:\\work", 0},
      {"\x83\x41", "\x83\x61", kNotFound},  // ア is not ヂ: second bytes exactly
      {so + "x", "\\x", kNotFound},         // its 5C is a second byte, no "\"
      {so, "\x83", kNotFound},              // half a character matches nothing
      {"a" + so + "\\" + so, "\\" + so, 3},
      {"ab", "abc", kNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(FindIgnoringAsciiCase(c.haystack, c.needle), c.at) << c.haystack;
}

}  // namespace
}  // namespace karawaku
