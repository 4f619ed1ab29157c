// The fault sweep: a replication job (with and without the parent folder,
// with and without an earlier history) and a removal job, each run once to
// log its system calls, then again for every call failed with each of a set
// of system errors: once, and from that call on for every later call of its
// kind. Every run is held against the reference model of
// tests/support/sweep_model.h: the calls that change the disk, in order, the
// lines and their colours, the dialogs, the folders and every file left on
// disk; no call names a path outside the test folder. Reads are the model's
// own business: they decide which call a fault meets, not what is compared.
// Test side, above the seam: FaultPlatform over the platform of this build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "base/texts.h"
#include "job/driver/program.h"
#include "tests/doubles/fault_platform.h"
#include "tests/doubles/scripted_shell.h"
#include "tests/support/folder_test.h"
#include "tests/support/listing.h"
#include "tests/support/sweep_model.h"

namespace karawaku {
namespace {

using model::Outcome;
using model::World;

constexpr std::uint32_t kSweptErrors[] = {2, 3, 5, 32, 80, 112, 145, 183, 206, 9999};
// From then on: one error for each road a failure takes (63, 75, 64, 27).
constexpr std::uint32_t kPersistentErrors[] = {3, 5, 183, 9999};

// Every n-th call is swept: all of them natively, a slice under Wine;
// KARAWAKU_SWEEP_STRIDE sets it.
#ifdef _WIN32
constexpr bool kWindowsSharing = true;
#else
constexpr bool kWindowsSharing = false;  // an open without access takes no lock: the delete is done at once
#endif

std::size_t Stride() {
  if (const char* text = std::getenv("KARAWAKU_SWEEP_STRIDE")) return std::max(1, std::atoi(text));
#ifdef _WIN32
  return 17;
#else
  return 1;
#endif
}

// The scripted shell, with every panel line kept in full with its colour
// (the screen itself holds only the last rows).
class TranscriptShell : public ScriptedShell {
 public:
  using ScriptedShell::ScriptedShell;

  void PutPanelText(std::string_view text) override {
    ScriptedShell::PutPanelText(text);
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        lines.push_back({line_, line_.empty() ? -1 : lineColour_});
        line_.clear();
        continue;
      }
      if (line_.empty()) lineColour_ = colour_;
      line_ += c;
    }
  }
  void SetTextColour(int window, int textColour, int background, int drawing, int attribute, int mask) override {
    ScriptedShell::SetTextColour(window, textColour, background, drawing, attribute, mask);
    if (mask & kMaskTextColour) colour_ = textColour;
  }

  std::vector<model::Line> lines;

 private:
  Text line_;
  int colour_ = 7;
  int lineColour_ = 7;
};

struct Actual {
  int exitCode = -1;
  Outcome outcome;
  std::vector<model::Call> calls;
  std::uint32_t injected = 0;  // calls failed
};

// The calls of a run that can change the disk.
std::vector<model::Call> Changing(const std::vector<model::Call>& calls) {
  std::vector<model::Call> changing;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(changing), [](const auto& c) { return c.changes; });
  return changing;
}

std::string Describe(const std::vector<model::Line>& lines) {
  std::ostringstream out;
  for (const auto& line : lines) out << "  [" << line.colour << "] " << line.text << "\n";
  return out.str();
}

// Whether text (a panel line, or a line of the report) is the words of a stop.
bool IsStopWords(const Text& text) {
  const Text bare = text.starts_with(' ') ? text.substr(1) : text;
  if (bare.starts_with(kStopNoCountLead)) return true;  // the missing count with the list's lines
  for (int stop = static_cast<int>(Stop::kFileInTheWay); stop <= static_cast<int>(kLastStop); ++stop) {
    if (bare.starts_with(FactsOf(static_cast<Stop>(stop)).words)) return true;
  }
  return false;
}

// The lines alike, a line the model marks as words matching any stop's words
// in the same colour (and the subject, when the panel put it on a row of its
// own: the words then end in the separator).
bool SameLines(const std::vector<model::Line>& expected, const std::vector<model::Line>& made) {
  std::size_t m = 0;
  for (const model::Line& e : expected) {
    if (m == made.size()) return false;
    if (e.text != model::kWordsLine) {
      if (!(e == made[m++])) return false;
      continue;
    }
    const model::Line& words = made[m++];
    if (words.colour != e.colour || !IsStopWords(words.text)) return false;
    if (words.text.ends_with(kStopSeparator) && m < made.size()) ++m;
  }
  return m == made.size();
}

// The first difference between what the model expects and what the run did.
// The source's folders and files are left out of both sides.
std::string Difference(const model::Model& expected, const Actual& actual, const Text& root, const Text& source) {
  Outcome e = expected.Result();
  if (!source.empty()) {
    const Text inside = source + "\\";
    std::erase_if(e.folders, [&](const Text& f) { return f == source || f.starts_with(inside); });
    std::erase_if(e.files, [&](const auto& file) { return file.first.starts_with(inside); });
  }
  const Outcome& a = actual.outcome;
  std::ostringstream out;
  if (actual.exitCode != 0) out << "exit code " << actual.exitCode << "\n";
  const std::vector<model::Call> expectedChanges = Changing(expected.Calls());
  const std::vector<model::Call> madeChanges = Changing(actual.calls);
  if (expectedChanges != madeChanges) {
    std::size_t i = 0;
    while (i < expectedChanges.size() && i < madeChanges.size() && expectedChanges[i] == madeChanges[i]) ++i;
    auto name = [](const std::vector<model::Call>& calls, std::size_t at) {
      return at < calls.size() ? std::string(SystemCallName(calls[at].call)) + " " + calls[at].path : "(none)";
    };
    out << "disk-changing calls differ at " << i << ": expected " << name(expectedChanges, i) << ", made "
        << name(madeChanges, i) << "\n";
  }
  for (const model::Call& call : actual.calls) {
    // The guard looks at what each folder above the destination is, up to
    // its root.
    if (call.call == SystemCall::kGetFileIdentityA) continue;
    if (!call.path.empty() && !call.path.starts_with(root + "\\")) {
      out << SystemCallName(call.call) << " outside the test folder: " << call.path << "\n";
      break;
    }
  }
  if (!SameLines(e.lines, a.lines)) out << "lines, expected:\n" << Describe(e.lines) << "made:\n" << Describe(a.lines);
  if (e.dialogs != a.dialogs) out << "dialogs " << e.dialogs << " expected, " << a.dialogs << " shown\n";
  if (e.keyWaits != a.keyWaits) out << "key waits " << e.keyWaits << " expected, " << a.keyWaits << "\n";
  for (const Text& folder : e.folders) {
    if (!a.folders.count(folder)) out << "folder missing: " << folder << "\n";
  }
  for (const Text& folder : a.folders) {
    if (!e.folders.count(folder)) out << "folder not expected: " << folder << "\n";
  }
  for (const auto& [path, bytes] : e.files) {
    auto it = a.files.find(path);
    if (it == a.files.end())
      out << "file missing: " << path << "\n";
    else if (it->second != bytes)
      out << "file " << path << " holds [" << it->second << "], expected [" << bytes << "]\n";
  }
  for (const auto& [path, bytes] : a.files) {
    if (!e.files.count(path)) out << "file not expected: " << path << "\n";
  }
  return out.str();
}

class FaultSweep : public FolderTest {
 protected:
  // The disk below the test folder, with the listings of the source folders;
  // without the source's own folders and files when skipSource.
  World Snapshot(const Text& source, bool skipSource = false) {
    World world;
    world.folders.insert(Root());
    for (const FindData& entry : test::FindAll(system(), Path("*"))) {
      const Text path = Path(entry.name);
      if (entry.name == "." || entry.name == "..") continue;
      if (!(entry.attributes & kAttributeDirectory)) {
        world.files[path] = ReadFile(path);
        continue;
      }
      if (skipSource && path == source) continue;
      world.folders.insert(path);
      for (const Text& relative : ListFolders(path)) world.folders.insert(path + "\\" + relative);
      for (const Text& relative : ListFiles(path))
        world.files[path + "\\" + relative] = ReadFile(path + "\\" + relative);
    }
    if (source.empty() || skipSource) return world;
    for (const Text& folder : world.folders) {
      if (folder != source && folder.compare(0, source.size() + 1, source + "\\") != 0) continue;
      world.listings[folder] = test::FindAll(system(), folder + "\\*.*");
    }
    return world;
  }

  // world without the source's folders and files.
  static World WithoutSource(World world, const Text& source) {
    const Text inside = source + "\\";
    std::erase_if(world.folders, [&](const Text& f) { return f == source || f.starts_with(inside); });
    std::erase_if(world.files, [&](const auto& file) { return file.first.starts_with(inside); });
    return world;
  }

  // Puts the folders and files of world back: what a run made is removed.
  void Restore(const World& world, const Outcome& left) {
    for (auto it = left.folders.rbegin(); it != left.folders.rend(); ++it) {
      if (!world.folders.count(*it)) RemoveTree(*it);
    }
    for (const auto& [path, bytes] : left.files) {
      if (!world.files.count(path)) RemoveFile(path);
    }
    for (const auto& [path, bytes] : world.files) {
      auto it = left.files.find(path);
      if (it == left.files.end() || it->second != bytes) WriteFile(path, bytes);
    }
    for (const Text& folder : world.folders) {
      if (!left.folders.count(folder)) MakeFolders({folder.substr(Root().size() + 1)});
    }
  }

  // One program start with the calls of fault failed. The source's own
  // folders and files are left out of its outcome; the sweep checks them
  // once at its end (the disk-changing calls, all checked, touch none).
  Actual Run(const Text& source, const std::function<void(ScriptedShell&)>& script, const model::Fault& failing) {
    Actual actual;
    ChangeDirectory(Root());
    {
      FaultPlatform fault(system());
      if (failing.nth != 0) {
        fault.FailCall(failing.call, failing.nth, failing.error,
                       failing.fromThenOn ? FaultPlatform::Repeat::kFromThenOn : FaultPlatform::Repeat::kOnce);
      }
      {
        TranscriptShell shell(fault);
        script(shell);
        {
          Program program(fault, shell);
          try {
            actual.exitCode = program.Run();
          } catch (const ScriptError& e) {
            ADD_FAILURE() << "unexpected dialog: " << e.what();
          }
        }
        actual.outcome.lines = shell.lines;
        actual.outcome.dialogs = shell.Calls().size();
        actual.outcome.keyWaits = shell.KeyWaits();
      }
      for (const CallRecord& record : fault.Log()) actual.calls.push_back({record.call, record.path, record.changes});
      actual.injected = fault.InjectedCount();
    }  // the injector closes what a failed close left open
    const World after = Snapshot(source, true);
    actual.outcome.folders = after.folders;
    actual.outcome.files = after.files;
    return actual;
  }

  // The baseline, then every (stride-th) call of it failed with every error
  // once and with a few from then on.
  template <class Replay>
  void Sweep(const char* name, const Text& source, const std::function<void(ScriptedShell&)>& script, Replay replay) {
    const World world = Snapshot(source);
    Actual baseline = Run(source, script, model::Fault{});
    model::Model plain(world, model::Fault{}, kWindowsSharing);
    replay(plain);
    const World bare = WithoutSource(world, source);
    const std::string baselineDifference = Difference(plain, baseline, Root(), source);
    ASSERT_EQ(baselineDifference, "") << name << ": the run without faults";
    Restore(bare, baseline.outcome);

    const std::size_t stride = Stride();
    std::size_t runs = 0, injected = 0, mismatches = 0;
    auto check = [&](const model::Fault& fault, std::size_t at) {
      Actual actual = Run(source, script, fault);
      model::Model expected(world, fault, kWindowsSharing);
      replay(expected);
      std::string difference = Difference(expected, actual, Root(), source);
      if (actual.injected == 0) difference += "the call was not failed\n";
      ++runs;
      injected += actual.injected;
      if (!difference.empty() && ++mismatches <= 10) {
        ADD_FAILURE() << name << ": call " << at << " (" << SystemCallName(fault.call) << " #" << fault.nth << " "
                      << baseline.calls[at].path << ") failed with " << fault.error
                      << (fault.fromThenOn ? " from then on" : " once") << ":\n"
                      << difference;
      }
      Restore(bare, actual.outcome);
    };
    std::uint32_t seen[kSystemCallCount] = {};
    for (std::size_t at = 0; at < baseline.calls.size(); ++at) {
      const SystemCall call = baseline.calls[at].call;
      const std::uint32_t nth = ++seen[static_cast<int>(call)];
      if (at % stride != 0) continue;
      for (std::uint32_t error : kSweptErrors) check({call, nth, error, false}, at);
      for (std::uint32_t error : kPersistentErrors) check({call, nth, error, true}, at);
    }
    const World end = Snapshot(source);
    EXPECT_EQ(end.folders, world.folders) << name << ": the folders after the sweep";
    EXPECT_EQ(end.files, world.files) << name << ": the files after the sweep";
    EXPECT_EQ(mismatches, 0u);
    std::printf("[  SWEEP   ] %s: %zu calls, stride %zu, %zu runs, %zu faults injected, %zu mismatches\n", name,
                baseline.calls.size(), stride, runs, injected, mismatches);
  }
};

// The source tree below src, each folder after the one holding it; names
// with a second byte 5C (ソ 83 5C, 表 95 5C, 能 94 5C, 十 8F 5C, 申 90 5C).
const std::vector<Text> kTree = {"A",
                                 "A\\a1",
                                 "A\\a2",
                                 "A\\a2\\deep",
                                 "b",
                                 "b\\x",
                                 "b\\y",
                                 "ソフト",
                                 "ソフト\\表",
                                 "ソフト\\能力",
                                 "ソフト\\能力\\十",
                                 "表",
                                 "表\\申請",
                                 "表\\ソ",
                                 "表\\ソ\\ソ",
                                 "ｱｲ",
                                 "C",
                                 "C\\z",
                                 "C\\z\\z2",
                                 "C\\z\\z2\\z3",
                                 "v1.2",
                                 "D",
                                 "D\\d1",
                                 "D\\d2",
                                 "D\\d3",
                                 "D\\d4",
                                 "D\\d5"};

struct ReplicationCase {
  const char* name;
  bool parent;
  bool history;  // an earlier run's history in the working directory
  friend void PrintTo(const ReplicationCase& c, std::ostream* out) { *out << c.name; }
};

class ReplicationSweep : public FaultSweep, public ::testing::WithParamInterface<ReplicationCase> {};

TEST_P(ReplicationSweep, EveryCallFailedWithEveryError) {
  const ReplicationCase& c = GetParam();
  for (const Text& folder : kTree) MakeFolders({"src\\" + folder});
  WriteFile(Path("src\\keep.txt"), "source file");
  WriteFile(Path("src\\A\\ソ.txt"), "\x83\x5C");
  // An existing folder at the destination: passed over in yellow, walked into.
  MakeFolders({c.parent ? "out\\src\\表" : "out\\表"});
  if (c.history) {
    WriteFile(Path("作成歴1.TXT"), "Z:\\old\\1\r\n\x1a");
    WriteFile(Path("作成歴2.TXT"), " 1 \r\n\x1a");
  }
  const Text source = Path("src");
  auto script = [&](ScriptedShell& shell) {
    shell.AnswerOpen(source + "\\DUMMY");
    shell.AnswerMessage(c.parent ? kResultYes : kResultNo);
    if (c.parent) shell.AnswerInput("src");
    shell.AnswerSave(Path("out") + "\\DUMMY");
    shell.AnswerMessage(kResultOk);
  };
  const model::ReplicationJob job{Root(), source, Path("out"), c.parent ? "\\src" : ""};
  Sweep(c.name, source, script, [&](model::Model& m) { m.Replicate(job); });
}

INSTANTIATE_TEST_SUITE_P(Jobs, ReplicationSweep,
                         ::testing::Values(ReplicationCase{"plain", false, false},
                                           ReplicationCase{"parent", true, false},
                                           ReplicationCase{"plain_after_history", false, true},
                                           ReplicationCase{"parent_after_history", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RemovalCase {
  const char* name;
  bool olderLog;  // a removal-failure file of an earlier run
  friend void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }
};

class RemovalSweep : public FaultSweep, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalSweep, EveryCallFailedWithEveryError) {
  const RemovalCase& c = GetParam();
  // The history of a replication of the source tree into out, plus one
  // folder gone since and one that now holds a file of the user.
  std::vector<Text> created = {"out\\src"};
  for (const Text& folder : kTree) created.push_back("out\\src\\" + folder);
  std::vector<Text> existing;
  for (const Text& folder : created) {
    if (folder != "out\\src\\b\\y") existing.push_back(folder);  // gone since
  }
  MakeFolders(existing);
  WriteFile(Path("out\\src\\D\\d3\\mine.txt"), "user's file");
  Text list;
  for (const Text& folder : created) list += Path(folder) + "\r\n";
  WriteFile(Path("作成歴1.TXT"), list + "\x1a");
  WriteFile(Path("作成歴2.TXT"), " " + std::to_string(created.size()) + " \r\n\x1a");
  if (c.olderLog) WriteFile(Path("削除ｴﾗｰ.TXT"), "older log\r\n\x1a");

  auto script = [&](ScriptedShell& shell) {
    shell.AnswerOpen(Path("anywhere") + "\\000");
    shell.AnswerMessage(kResultOk);
  };
  const model::RemovalJob job{Root()};
  Sweep(c.name, Text(), script, [&](model::Model& m) { m.Remove(job); });
}

INSTANTIATE_TEST_SUITE_P(Jobs, RemovalSweep,
                         ::testing::Values(RemovalCase{"removal", false}, RemovalCase{"removal_after_log", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karawaku
