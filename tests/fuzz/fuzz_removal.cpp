// libFuzzer target, test side: the removal run over an arbitrary pair of
// history files in a temporary working directory. Input: one byte n, then n
// bytes of the count file, then the list file. Through FaultPlatform's log:
// remove-folder is called only on the first lines of the list, in reverse,
// and a folder is gone only when it was among them; no file but the
// removal-failure file is deleted. Only the folders A, A\B and ソ of the working
// directory are really removed (and made again); every other removal is
// failed with an error taken from its path, so nothing outside is touched.
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "base/texts.h"
#include "job/driver/program.h"
#include "tests/doubles/fault_platform.h"
#include "tests/doubles/scripted_shell.h"
#include "tests/fuzz/fuzz_support.h"

using namespace karawaku;

namespace {

constexpr char kSo[] = "\x83\x5C";  // ソ, its second byte the code of "\"
const std::set<std::string> kFolders = {"A", "A\\B", kSo};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& work = fuzz::TempFolder();
  const std::size_t n = std::min<std::size_t>(data[0], size - 1);
  const std::string_view count(reinterpret_cast<const char*>(data) + 1, n);
  const std::string_view list(reinterpret_cast<const char*>(data) + 1 + n, size - 1 - n);
  const std::string listFile = work + kHistoryListName;
  const std::string countFile = work + kHistoryCountName;
  const std::string logFile = work + kRemovalLogName;
  fuzz::WriteFileBytes(listFile, list);
  fuzz::WriteFileBytes(countFile, count);
  fuzz::System().DeleteFileA(logFile.c_str());
  for (const std::string& folder : {"A", "A\\B", kSo}) fuzz::System().CreateDirectoryA(folder.c_str());

  FaultPlatform fault(fuzz::System());
  fault.FailWhere(
      SystemCall::kRemoveDirectoryA, [](std::string_view path) { return !kFolders.count(std::string(path)); }, 2,
      FaultPlatform::Repeat::kFromThenOn);
  fault.FailWhere(
      SystemCall::kDeleteFileA, [&](std::string_view path) { return path != logFile; }, 5,
      FaultPlatform::Repeat::kFromThenOn);
  ScriptedShell shell(fault);
  shell.AnswerOpen(work + "\\000");
  shell.AnswerMessage(kResultOk);
  int exitCode = -1;
  {
    Program program(fault, shell);
    try {
      exitCode = program.Run();
    } catch (const ScriptError& error) {
      fuzz::Fail("unexpected dialog: %s", error.what());
    }
  }
  if (exitCode != 0) fuzz::Fail("exit code %d", exitCode);

  std::vector<std::string> removed;
  for (const CallRecord& call : fault.Log()) {
    if (call.call == SystemCall::kRemoveDirectoryA) removed.push_back(call.path);
    if (call.call == SystemCall::kDeleteFileA && call.path != logFile) fuzz::Fail("deleted %s", call.path.c_str());
  }
  // The calls are the first k lines, last first, leaving out paths over 260
  // bytes (refused without a call).
  const std::vector<std::string> lines = fuzz::ExpectedLines(list);
  std::vector<std::string> expected;
  for (std::size_t k = 0; k < lines.size() && expected.size() < removed.size(); ++k) {
    if (lines[k].size() <= 260) expected.push_back(lines[k]);
  }
  std::reverse(expected.begin(), expected.end());
  if (removed != expected) fuzz::Fail("%zu removals not the first lines of the list in reverse", removed.size());
  for (const std::string& folder : kFolders) {
    FindData found;
    const SystemHandle search = fuzz::System().FindFirstFileA(folder.c_str(), &found);
    if (search != kInvalidHandle) fuzz::System().FindClose(search);
    const bool listed = std::find(removed.begin(), removed.end(), folder) != removed.end();
    if (search == kInvalidHandle && !listed) fuzz::Fail("%s removed without being listed", folder.c_str());
  }
  return 0;
}
