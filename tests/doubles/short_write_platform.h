// A platform for tests that lets the nth write of a file stop part way, as a
// disk that fills up: the first bytes reach the file below, then the write
// fails with 112. Every other call passes through. Test side, above the seam.
#pragma once

#include <cstdint>

#include "services/platform.h"

namespace karawaku {

class ShortWritePlatform : public ForwardingPlatform {
 public:
  // keep: how many bytes of that write reach the file.
  ShortWritePlatform(Platform& next, std::uint32_t nth, std::uint32_t keep)
      : ForwardingPlatform(next), nth_(nth), keep_(keep) {}

  bool WriteFile(SystemHandle file, const void* data, std::uint32_t size, std::uint32_t* written) override {
    refused_ = false;
    if (++writes_ != nth_ || keep_ >= size) return Next().WriteFile(file, data, size, written);
    Next().WriteFile(file, data, keep_, written);
    refused_ = true;
    return false;
  }
  std::uint32_t GetLastError() override { return refused_ ? std::uint32_t{kErrorDiskFull} : Next().GetLastError(); }

 private:
  std::uint32_t nth_;
  std::uint32_t keep_;
  std::uint32_t writes_ = 0;
  bool refused_ = false;
};

}  // namespace karawaku
