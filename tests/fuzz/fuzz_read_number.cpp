// libFuzzer target, test side: ReadNumberField over arbitrary file bytes.
// Each read consumes bytes or fails with 54 (past the end), 58 (not a
// number) or 6 (too large); nothing else, and no value that is not finite.
#include <cmath>
#include <cstdint>

#include "services/failure.h"
#include "services/work_files.h"
#include "tests/fuzz/fuzz_support.h"

using namespace karawaku;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::TempFolder() + "\\number.txt";
  fuzz::WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  WorkFiles files(fuzz::System());
  files.OpenWorkFile(path, 1, "I");
  std::size_t reads = 0;
  try {
    for (;;) {
      const double value = files.ReadNumberField(1);
      if (!std::isfinite(value)) fuzz::Fail("ReadNumberField gave %f", value);
      if (++reads > size) fuzz::Fail("%zu numbers from %zu bytes", reads, size);
    }
  } catch (const Failure& failure) {
    if (failure.code != 54 && failure.code != 58 && failure.code != 6) {
      fuzz::Fail("ReadNumberField raised %d", failure.code);
    }
  }
  files.CloseWorkFiles();
  return 0;
}
