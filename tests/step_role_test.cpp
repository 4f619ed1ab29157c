// What the job says a step works on, checked against what the steps do: the
// paths their system calls take, and the path each failure concerns.
#include "job/core/step_role.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/job_fixture.h"

namespace karawaku {
namespace {

// Tags each call of the seam with the step running at that moment and the
// path the job says that step works on.
class StepTaggingPlatform : public ForwardingPlatform {
 public:
  struct Call {
    std::string path;  // the call's name or pattern argument
    StepNumber step;   // the step running
    Text subjectPath;  // SubjectPath of that step's role, at that moment
  };

  StepTaggingPlatform(Platform& next, const std::unique_ptr<Program>& program)
      : ForwardingPlatform(next), program_(program) {}

  const std::vector<Call>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

#define KARAWAKU_TAG_CALL(Result, Name, Parameters, Arguments, Path, Refusal) \
  Result Name Parameters override {                                           \
    Tag(Path);                                                                \
    return ForwardingPlatform::Name Arguments;                                \
  }
#define KARAWAKU_PASS_QUERY(...)
  KARAWAKU_PLATFORM_CALLS(KARAWAKU_TAG_CALL, KARAWAKU_PASS_QUERY)
#undef KARAWAKU_TAG_CALL
#undef KARAWAKU_PASS_QUERY

 private:
  void Tag(const char* path) {
    if (path == nullptr || program_ == nullptr) return;
    const StepNumber step = program_->Services().trap.CurrentStepNumber();
    calls_.push_back({path, step, SubjectPath(program_->Job(), RoleOfStep(step).subject)});
  }

  const std::unique_ptr<Program>& program_;
  std::vector<Call> calls_;
};

class StepRoleTest : public JobTest {
 protected:
  StepRoleTest() : tagging(fault, program) { through = &tagging; }

  // Every call on a path of the list ran in a step whose subject is that
  // path.
  void ExpectSubjectsOfCalls(const std::set<std::string>& named) {
    std::set<std::string> met;
    for (const auto& call : tagging.Calls()) {
      if (!named.contains(call.path)) continue;
      met.insert(call.path);
      EXPECT_EQ(call.subjectPath, call.path) << "at step " << call.step;
    }
    EXPECT_EQ(met, named);
  }

  // The role of the step that failed last, and the path it names.
  StepRole FailedRole() { return RoleOfStep(program->Services().trap.FailureStepNumber()); }
  Text FailedSubjectPath() { return SubjectPath(Job(), FailedRole().subject); }

  // A removal of one recorded folder, the count file holding count.
  void ScriptRemovalWithCount(const Text& count) {
    WriteFile(Path("作成歴1.TXT"), "Z:\\x\r\n\x1a");
    WriteFile(Path("作成歴2.TXT"), count);
    shell.AnswerOpen(Path("x") + "\\000");
  }

  StepTaggingPlatform tagging;
};

// A replication under a typed parent folder over an old history, then its
// removal with one folder gone and an old removal log: every call on the
// working folder's files and on the parent folder.
TEST_F(StepRoleTest, ACallOnAPathTheJobNamesRunsInAStepThatNamesIt) {
  MakeFolders({"src\\A", "src\\B", "out"});
  WriteFile(Path("作成歴1.TXT"), "Z:\\old\r\n\x1a");
  WriteFile(Path("作成歴2.TXT"), " 1 \r\n\x1a");
  WriteFile(Path("削除ｴﾗｰ.TXT"), "old\r\n\x1a");
  std::set<std::string> named = {Path("作成歴1.TXT"), Path("作成歴2.TXT")};
  const Text typed = "p";
  AnswerReplication(Path("src"), Path("out"), &typed);
  EXPECT_EQ(RunJob(), 0);
  ASSERT_EQ(ListFolders(Path("out")), (std::vector<Text>{"p", "p\\A", "p\\B"}));
  named.insert(Path("out\\p"));  // made here; removed below, a folder of the history
  ExpectSubjectsOfCalls(named);

  named.erase(Path("out\\p"));
  named.insert(Path("削除ｴﾗｰ.TXT"));
  tagging.ClearCalls();
  RemoveTree(Path("out\\p\\B"));
  shell = ScriptedShell(fault);
  shell.AnswerOpen(Path("x") + "\\000");
  shell.AnswerMessage(kResultOk);
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ReadFile(Path("削除ｴﾗｰ.TXT")).find("old"), Text::npos);
  ExpectSubjectsOfCalls(named);
}

// Failures that no system call makes: names, the parent name's length, the
// history's content. Each failed step names the path and the work it failed
// on.
TEST_F(StepRoleTest, AFailureWithoutACallNamesWhatItsStepWorksOn) {
  struct Case {
    const char* what;
    std::function<void()> script;
    Text path;  // relative to the test folder
    StepWork work;
  };
  const Text longName(65, 'n');
  MakeFolders({"out", "long\\" + longName});
  ASSERT_TRUE(test::MakeHostFolders(test::HostPath(Path("src")) + "/nul"));
  // clang-format off
  const Case cases[] = {
      {"a source folder ending in a dot",
       [this] { shell.AnswerOpen(Path("x.") + "\\DUMMY"); },
       "x.", StepWork::kTakeFolderPath},
      {"a destination ending in a space",
       [this] {
         shell.AnswerOpen(Path("src") + "\\DUMMY");
         shell.AnswerMessage(kResultNo);
         shell.AnswerSave(Path("y ") + "\\DUMMY");
       },
       "y ", StepWork::kTakeFolderPath},
      {"a proposal over 64 bytes",
       [this] {
         shell.AnswerOpen(Path("long\\" + Text(65, 'n')) + "\\DUMMY");
         shell.AnswerMessage(kResultYes);
       },
       "long\\" + longName, StepWork::kAskParentName},
      {"a typed parent name of two folders",
       [this] {
         const Text typed = "a\\b";
         AnswerReplication(Path("src"), Path("out"), &typed);
       },
       "out\\a\\b", StepWork::kMakeFolder},
      {"a count file of a stopped run",
       [this] { ScriptRemovalWithCount("\x1a"); },
       "作成歴2.TXT", StepWork::kReadCount},
      {"a count of 0",
       [this] { ScriptRemovalWithCount(" 0 \r\n\x1a"); },
       "作成歴2.TXT", StepWork::kCheckCount},
      {"a count two above the lines",
       [this] { ScriptRemovalWithCount(" 3 \r\n\x1a"); },
       "作成歴1.TXT", StepWork::kReadListLine},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell = ScriptedShell(fault);
    c.script();
    EXPECT_EQ(RunJob(), 0);
    EXPECT_NE(program->Services().trap.CurrentFailureCode(), FailureCode{0});
    EXPECT_EQ(FailedSubjectPath(), Path(c.path));
    EXPECT_EQ(FailedRole().work, c.work);
  }

  // A found name that is no folder name: the folder the call would make is
  // known to the call alone.
  shell = ScriptedShell(fault);
  AnswerReplication(Path("src"), Path("out"));
  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(DescribedRows().back(), "  145 行でエラー 55 発生");
  EXPECT_EQ(FailedRole().subject, StepSubject::kNone);
  EXPECT_EQ(FailedRole().work, StepWork::kMakeFolder);
  EXPECT_TRUE(test::RemoveHostTree(test::HostPath(Path("src")) + "/nul"));  // not by its Win32 name
}

// The working folder is the subject of the step that takes it.
TEST_F(StepRoleTest, AWorkingFolderEndingInADotNamesItself) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows starts no program in a folder whose name ends in a dot";
#endif
  const std::string folder = test::HostPath(Root()) + "/w.";
  ASSERT_TRUE(test::MakeHostFolders(folder));
  ASSERT_TRUE(test::SetCurrentHostFolder(folder));
  shell = ScriptedShell(fault);
  EXPECT_EQ(RunJobInCurrentDirectory(), 0);
  EXPECT_EQ(FailedSubjectPath(), Path("w."));
  EXPECT_EQ(FailedRole().work, StepWork::kTakeFolderPath);
  EXPECT_TRUE(test::RemoveHostTree(folder));
}

}  // namespace
}  // namespace karawaku
