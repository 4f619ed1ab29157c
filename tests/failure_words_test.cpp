// The words of karawaku's failure lines: every failure code the job can
// raise says why in English and names what it concerns where that is known;
// the errno the POSIX layer kept wins over the Win32 number's words. Native
// only: the terminal front end's own unit.
#include "frontends/terminal/failure_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "services/platform.h"

namespace karawaku::test {
namespace {

// Every code of the list, and every code the system-error map gives.
std::set<FailureCode> RaisedCodes() {
  std::set<FailureCode> codes;
#define KARAWAKU_ADD_CODE(number, Name, words) codes.insert(kFail##Name);
  KARAWAKU_FAILURE_CODES(KARAWAKU_ADD_CODE)
#undef KARAWAKU_ADD_CODE
  for (std::uint32_t error = 1; error < 20000; ++error) codes.insert(SystemErrorMap(error));
  return codes;
}

// Without the quoted names, a line holds nothing but ASCII.
bool EnglishOnly(std::string line, const std::string& subject) {
  if (!subject.empty()) {
    for (std::size_t at; (at = line.find(subject)) != std::string::npos;) line.erase(at, subject.size());
  }
  for (const unsigned char c : line) {
    if (c >= 0x80) return false;
  }
  return true;
}

constexpr FailureCode kUnknownCode = 9999;

std::string CodeReasonAt(FailureCode code, StepNumber step) {
  FailureFacts facts;
  facts.code = code;
  facts.step = step;
  return CodeReason(facts);
}

TEST(FailureWords, EveryCodeSaysWhyInEnglish) {
  const std::string unknown = CodeReasonAt(kUnknownCode, 0);
  for (const FailureCode code : RaisedCodes()) {
    for (const StepNumber step : {StepNumber{0}, StepNumber{145}}) {
      const std::string reason = CodeReasonAt(code, step);
      EXPECT_FALSE(reason.empty()) << code;
      EXPECT_NE(reason, unknown) << "code " << code << " at " << step << " has only the words of an unknown code";
      EXPECT_TRUE(EnglishOnly(reason, "")) << code << ": " << reason;
    }
  }
}

// A failure line names what it concerns, keeps to one language outside the
// name, and ends with the step and the code; without a subject it quotes
// nothing.
TEST(FailureWords, TheLineNamesWhatItConcernsWhenThatIsKnown) {
  const std::string subject = "/tmp/x/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";  // UTF-8 ソフト
  for (const FailureCode code : RaisedCodes()) {
    for (const std::uint32_t error : {0u, 5u}) {
      for (const char* verb : {static_cast<const char*>(nullptr), "create"}) {
        const std::string where = "code " + std::to_string(code) + ", error " + std::to_string(error);
        FailureFacts facts{code, 145, error, 0, verb, subject};
        const std::string named = FailureLine(facts);
        EXPECT_NE(named.find("'" + subject + "'"), std::string::npos) << where << ": " << named;
        EXPECT_TRUE(EnglishOnly(named, subject)) << where << ": " << named;
        const std::string tail = "(step 145, error " + std::to_string(code) + ")";
        EXPECT_TRUE(named.ends_with(tail)) << where << ": " << named;
        facts.subject.clear();
        const std::string bare = FailureLine(facts);
        EXPECT_EQ(bare.find('\''), std::string::npos) << where << ": " << bare;
        EXPECT_TRUE(bare.ends_with(tail)) << where << ": " << bare;
        EXPECT_GT(bare.size(), tail.size() + 1) << where << ": no words before the step";
      }
    }
  }
}

// Every error the map lists, and those the layers give that it does not,
// has words of its own, not only its number.
TEST(FailureWords, EverySystemErrorTheLayersGiveHasWords) {
  std::set<std::uint32_t> errors = {kErrorInvalidHandle, kErrorGenFailure, kErrorNegativeSeek, kErrorDirNotEmpty,
                                    kErrorFilenameExcedRange};
  for (std::uint32_t error = 1; error < 20000; ++error) {
    if (SystemErrorMap(error) != kFailSystem) errors.insert(error);
  }
  for (const std::uint32_t error : errors) {
    const std::string reason = SystemReason(error);
    EXPECT_EQ(reason.find(std::to_string(error)), std::string::npos) << error << ": " << reason;
    EXPECT_TRUE(EnglishOnly(reason, "")) << error << ": " << reason;
  }
}

// Errors that mean different things to the user are told apart: refused,
// in use by another program, locked by one, or a read-only disk.
TEST(FailureWords, RefusalsOfDifferentKindsHaveDifferentWords) {
  constexpr std::uint32_t kErrorLockViolation = 33;
  const std::uint32_t kinds[] = {kErrorAccessDenied, kErrorSharingViolation, kErrorLockViolation, kErrorWriteProtect};
  std::set<std::string> words;
  for (const std::uint32_t error : kinds) words.insert(SystemReason(error));
  EXPECT_EQ(words.size(), std::size(kinds)) << testing::PrintToString(words);
}

// The errno the POSIX layer kept gives the words: a read-only file system
// is said so, although the Win32 number is "access denied".
TEST(FailureWords, TheKeptErrnoGivesTheReason) {
  EXPECT_EQ(SystemReason(kErrorAccessDenied, EROFS), std::strerror(EROFS));
  EXPECT_EQ(SystemReason(kErrorAccessDenied), std::strerror(EACCES));
  EXPECT_EQ(SystemReason(kErrorPathNotFound, ENOTDIR), std::strerror(ENOTDIR));
  const FailureFacts facts{kFailAccessDenied, 145, kErrorAccessDenied, EROFS, "create", "/mnt/ro/a"};
  EXPECT_EQ(FailureLine(facts), "cannot create '/mnt/ro/a': Read-only file system (step 145, error 75)");
}

// Errors that mean different things are not worded alike: another program
// holding a file is not a permission, a mount point or an immutable folder
// is not a full folder.
TEST(FailureWords, ErrorsThatDifferAreWordedApart) {
  EXPECT_EQ(SystemReason(kErrorSharingViolation), "Used by another program");
  EXPECT_EQ(SystemReason(kErrorLockViolation), "Locked by another program");
  EXPECT_EQ(SystemReason(kErrorAccessDenied), "Permission denied");
  EXPECT_EQ(SystemReason(kErrorBusy, EBUSY), std::strerror(EBUSY));
  EXPECT_EQ(SystemReason(kErrorPrivilegeNotHeld, EPERM), std::strerror(EPERM));
  EXPECT_EQ(SystemReason(kErrorBusy), "Device or resource busy");
  EXPECT_EQ(SystemReason(kErrorPrivilegeNotHeld), "Operation not permitted");
  EXPECT_EQ(SystemReason(kErrorDirNotEmpty), "Directory not empty");
}

// The stop the job read gives the reason where no system error says more,
// and a line of what to do.
TEST(FailureWords, TheStopGivesTheReasonAndWhatToDo) {
  FailureFacts facts{kFailPastEnd,
                     195,
                     0,
                     0,
                     nullptr,
                     "/w/\x8D\xEC\x90\xAC\x97\xF0"
                     "2.TXT"};
  EXPECT_EQ(FailureLine(facts),
            "'/w/\x8D\xEC\x90\xAC\x97\xF0"
            "2.TXT': ends before what it should hold (step 195, error 54)");
  EXPECT_EQ(AdviceLine(facts), "");
  facts.stop = Stop::kNoCount;
  EXPECT_EQ(FailureLine(facts),
            "'/w/\x8D\xEC\x90\xAC\x97\xF0"
            "2.TXT': holds no count; the replication stopped before it wrote one "
            "(step 195, error 54)");
  EXPECT_EQ(AdviceLine(facts), FactsOf(Stop::kNoCount).advice);
  facts.lines = 2;
  EXPECT_EQ(AdviceLine(facts), "the list holds 2 whole lines: write 2 into the count file, then remove again");
  facts.lines = 1;
  EXPECT_EQ(AdviceLine(facts), "the list holds 1 whole line: write 1 into the count file, then remove again");
  for (int stop = static_cast<int>(Stop::kFileInTheWay); stop <= static_cast<int>(kLastStop); ++stop) {
    if (static_cast<Stop>(stop) == Stop::kOther) continue;  // the code's own words, nothing to add
    const StopFacts& row = FactsOf(static_cast<Stop>(stop));
    EXPECT_EQ(static_cast<int>(row.stop), stop) << "a stop without its row";
    ASSERT_NE(row.advice, nullptr) << stop;
    EXPECT_TRUE(EnglishOnly(row.advice, "")) << row.advice;
    if (row.reason != nullptr) {
      EXPECT_TRUE(EnglishOnly(row.reason, "")) << row.reason;
    }
    EXPECT_NE(std::string(row.words), "") << stop;
  }
}

}  // namespace
}  // namespace karawaku::test
