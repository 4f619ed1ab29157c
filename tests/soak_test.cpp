// The soak: a tree of about a thousand folders replicated and removed again
// many times in one process, through the scripted shell, watching that open
// handles, work files, find slots and memory stay flat.
// Test side, above the seam: a handle-counting Platform over this build's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#ifndef _WIN32
#include <malloc.h>
#endif

#include "job/driver/program.h"
#include "tests/doubles/scripted_shell.h"
#include "tests/support/folder_test.h"

namespace karawaku {
namespace {

// Passes every call through and counts the handles it hands out and takes back.
class HandleCounter : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  long Open() const { return open_; }

  SystemHandle CreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                           std::uint32_t creation) override {
    return Count(Next().CreateFileA(name, access, share, creation));
  }
  bool CloseHandle(SystemHandle handle) override { return Release(Next().CloseHandle(handle)); }
  SystemHandle FindFirstFileA(const char* pattern, FindData* found) override {
    return Count(Next().FindFirstFileA(pattern, found));
  }
  SystemHandle FindFirstKindA(const char* pattern, FindData* found) override {
    return Count(Next().FindFirstKindA(pattern, found));
  }
  bool FindClose(SystemHandle search) override { return Release(Next().FindClose(search)); }

 private:
  SystemHandle Count(SystemHandle handle) {
    open_ += handle != kInvalidHandle;
    return handle;
  }
  bool Release(bool closed) {
    open_ -= closed;
    return closed;
  }
  long open_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;  // the sanitizer's allocator and quarantine
#elif defined(_WIN32)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

// Bytes in use on the heap and the resident set; 0 where not measured.
struct Memory {
  long long heap = 0;
  long long resident = 0;
};
Memory MeasureMemory() {
  Memory memory;
#ifndef _WIN32
  memory.heap = static_cast<long long>(mallinfo2().uordblks);
  std::ifstream statm("/proc/self/statm");
  long long size = 0, pages = 0;
  if (statm >> size >> pages) memory.resident = pages * 4096;
#endif
  return memory;
}

// KARAWAKU_SOAK_CYCLES sets the cycles; 3 by default to keep the suite short.
int Cycles() {
  const char* text = std::getenv("KARAWAKU_SOAK_CYCLES");
  return text != nullptr ? std::max(2, std::atoi(text)) : 3;
}

class Soak : public FolderTest {};

TEST_F(Soak, AThousandFoldersReplicatedAndRemovedAgainAndAgain) {
  // 10 + 10 x 10 + 10 x 10 x 9 = 1010 folders, a few names with a second byte 5C.
  const char* top[] = {"ソ", "表", "a", "b", "c", "d", "e", "f", "g", "h"};
  std::vector<Text> leaves;
  for (const char* t : top) {
    for (int m = 0; m < 10; ++m) {
      for (int n = 0; n < 9; ++n)
        leaves.push_back(Text("src\\") + t + "\\m" + std::to_string(m) + "\\n" + std::to_string(n));
    }
  }
  MakeFolders(leaves);
  MakeFolders({"out"});
  HandleCounter counter(SystemPlatform());
  const int cycles = Cycles();
  Memory warm, last;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    ChangeDirectory(Root());
    {
      ScriptedShell shell(counter);
      shell.AnswerOpen(Path("src") + "\\DUMMY");
      shell.AnswerMessage(kResultNo);
      shell.AnswerSave(Path("out") + "\\DUMMY");
      shell.AnswerMessage(kResultOk);
      Program program(counter, shell);
      ASSERT_EQ(program.Run(), 0);
      ASSERT_TRUE(shell.ScriptDone());
      const std::string completion(shell.Screen().RowText(shell.Screen().CursorRow() - 4));
      ASSERT_TRUE(completion.starts_with(" フォルダは 1010 個")) << cycle << ": " << completion;
      ASSERT_EQ(program.Services().files.OpenCount(), 0) << cycle;
      ASSERT_EQ(program.Services().dirs.OpenSlotCount(), 0) << cycle;
    }
    ASSERT_EQ(counter.Open(), 0) << "handles left open after replication " << cycle;
    ASSERT_EQ(ListFolders(Path("out")).size(), 1010u) << cycle;
    {
      ScriptedShell shell(counter);
      shell.AnswerOpen(Path("x") + "\\000");
      shell.AnswerMessage(kResultOk);
      Program program(counter, shell);
      ASSERT_EQ(program.Run(), 0);
      ASSERT_TRUE(shell.ScriptDone());
      ASSERT_EQ(program.Services().files.OpenCount(), 0) << cycle;
      ASSERT_EQ(program.Services().dirs.OpenSlotCount(), 0) << cycle;
    }
    ASSERT_EQ(counter.Open(), 0) << "handles left open after removal " << cycle;
    ASSERT_FALSE(IsFile(Path("削除ｴﾗｰ.TXT"))) << "removals failed in cycle " << cycle << ":\n"
                                              << ReadFile(Path("削除ｴﾗｰ.TXT")).substr(0, 400);
    ASSERT_EQ(ListFolders(Path("out")).size(), 0u) << cycle;
    if (cycle == 2) warm = MeasureMemory();
    last = MeasureMemory();
  }
  // From the second cycle on nothing may pile up: a leak of even one path
  // per folder would be over 50 KiB per cycle.
  if (kMemoryMeasured) {
    EXPECT_LE(last.heap - warm.heap, 16 * 1024) << "heap bytes in use grew";
    EXPECT_LE(last.resident - warm.resident, 1024 * 1024) << "resident set grew";
  }
  std::printf("[  SOAK    ] %d cycles of 1010 folders; heap in use %lld -> %lld bytes, resident %lld -> %lld bytes%s\n",
              cycles, warm.heap, last.heap, warm.resident, last.resident,
              kMemoryMeasured ? "" : " (not measured here)");
}

}  // namespace
}  // namespace karawaku
