// The history read for listing (job/driver/recorded_history): the lines a
// removal would take, in the order they were made, CP932 names whose second
// byte is 5C kept whole, and the records of the removal-failure log.
#include "job/driver/recorded_history.h"

#include <gtest/gtest.h>

#include "tests/support/folder_test.h"

namespace karawaku {
namespace {

class RecordedHistoryTest : public FolderTest {
 protected:
  void WriteHistory(const std::vector<Text>& lines, const Text& count) {
    Text list;
    for (const Text& line : lines) list += line + "\r\n";
    WriteFile(Path("作成歴1.TXT"), list + "\x1a");
    WriteFile(Path("作成歴2.TXT"), count);
  }
};

TEST_F(RecordedHistoryTest, TheLinesARemovalTakesTheFirstMadeFirst) {
  const std::vector<Text> made{Path("ソフト"), Path("ソフト\\表 1"), Path("a b"), Path("c")};
  // (count, the lines listed): the count less one bounds the list, as for the removal.
  const std::vector<std::pair<Text, std::vector<Text>>> cases{
      {" 4 \r\n\x1a", made},
      {" 2.5 \r\n\x1a", {made[0], made[1]}},
      {" 1 \r\n\x1a", {made[0]}},
      {" 0 \r\n\x1a", {}},
  };
  for (const auto& [count, listed] : cases) {
    WriteHistory(made, count);
    EXPECT_EQ(ReadRecordedFolders(system(), Root()), listed) << "count " << count;
  }
}

TEST_F(RecordedHistoryTest, NoListFileIsNoHistoryAndAShortListFails) {
  EXPECT_EQ(ReadRecordedFolders(system(), Root()), std::nullopt);
  WriteHistory({Path("a")}, " 3 \r\n\x1a");  // two lines read from a list of one and its end mark
  EXPECT_EQ(CodeOf([&] { ReadRecordedFolders(system(), Root()); }), kFailPastEnd);
  RemoveFile(Path("作成歴2.TXT"));
  EXPECT_EQ(CodeOf([&] { ReadRecordedFolders(system(), Root()); }), kFailNotFound);
}

// A list without a count is read as the removal reads lines for the count
// the question proposes: a line ended by CR, an empty one too, is a line;
// a cut last one is none. So the count written undoes the last folder too.
TEST_F(RecordedHistoryTest, AListWithoutACountIsReadAsTheRemovalReadsIt) {
  WriteFile(Path("作成歴1.TXT"), Path("a") + "\r\n\r\n" + Path("b") + "\r\n" + Path("c"));
  const RemovalFacts facts = ReadRemovalFacts(system(), Root());
  EXPECT_EQ(facts.history, RemovalFacts::History::kCountMissing);
  EXPECT_EQ(facts.count, 3);
  EXPECT_EQ(facts.first, Path("a"));
  EXPECT_EQ(facts.last, Path("b"));
  EXPECT_EQ(ReadWholeLines(system(), Root()), (std::vector<Text>{Path("a"), "", Path("b")}));
}

TEST_F(RecordedHistoryTest, TheFailureLogRecordsWithTheirReasons) {
  EXPECT_EQ(ReadRemovalFailures(system(), Root()), std::nullopt);
  WriteFile(Path("削除ｴﾗｰ.TXT"), "ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り : " + Path("ソフト\\表") + "\r\n 該当ﾌｫﾙﾀﾞ無し : " + Path("a b") +
                                     "\r\n　　　原因不明 : " + Path("c") + "\r\nforeign line\r\n\x1a");
  const std::optional<std::vector<RemovalFailureRecord>> records = ReadRemovalFailures(system(), Root());
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 4u);
  const std::vector<std::pair<Text, Text>> expected{{"ﾌｧｲﾙ/ﾌｫﾙﾀﾞ有り", Path("ソフト\\表")},
                                                    {" 該当ﾌｫﾙﾀﾞ無し", Path("a b")},
                                                    {"　　　原因不明", Path("c")},
                                                    {"", "foreign line"}};
  for (std::size_t at = 0; at < expected.size(); ++at) {
    EXPECT_EQ((std::pair{(*records)[at].reason, (*records)[at].path}), expected[at]) << "record " << at;
  }
}

}  // namespace
}  // namespace karawaku
