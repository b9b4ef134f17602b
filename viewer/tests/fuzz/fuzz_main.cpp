// The libFuzzer program of one target; QV_FUZZ_TARGET names its entry.

#include <cstddef>
#include <cstdint>

#include <sanitizer/lsan_interface.h>

#include "fuzz/fuzz_entries.hpp"

// What the target sets up once is the libraries' own to keep: LeakSanitizer leaves it out of
// every later leak check (fontconfig loses a few blocks while it loads its configuration, and
// this runtime cannot name fontconfig's functions to match the suppression).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const auto prepare = qv::fuzz::entry_named(QV_FUZZ_TARGET).prepare) {
    __lsan_disable();
    prepare();
    __lsan_enable();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qv::fuzz::Entry& entry = qv::fuzz::entry_named(QV_FUZZ_TARGET);
  entry.run({data, size});
  return 0;
}
