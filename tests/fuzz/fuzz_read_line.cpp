// libFuzzer target, test side: ReadTextLine over arbitrary file bytes, held
// against an independent reading of the line rules: NUL dropped, CR (with an
// LF after it) ends a line, a 1A as the last byte ends one; bytes the end
// of the file cuts are no line; then 54.
#include <cstdint>
#include <vector>

#include "services/failure.h"
#include "services/work_files.h"
#include "tests/fuzz/fuzz_support.h"

using namespace karawaku;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::TempFolder() + "\\lines.txt";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFileBytes(path, bytes);
  const std::vector<std::string> expected = fuzz::ExpectedLines(bytes);
  WorkFiles files(fuzz::System());
  files.OpenWorkFile(path, 1, "I");
  std::vector<std::string> lines;
  try {
    for (;;) {
      lines.push_back(files.ReadTextLine(1));
      if (lines.size() > expected.size()) fuzz::Fail("more lines than %zu", expected.size());
    }
  } catch (const Failure& failure) {
    if (failure.code != 54) fuzz::Fail("ReadTextLine raised %d after %zu lines", failure.code, lines.size());
  }
  if (lines != expected)
    fuzz::Fail("%zu lines read, %zu expected, or their bytes differ", lines.size(), expected.size());
  files.CloseWorkFiles();
  return 0;
}
