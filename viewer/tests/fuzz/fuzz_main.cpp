// The libFuzzer program of one target; QV_FUZZ_TARGET names its entry.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qv::fuzz::Entry& entry = qv::fuzz::entry_named(QV_FUZZ_TARGET);
  entry.run({data, size});
  return 0;
}
