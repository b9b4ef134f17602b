// An object's reference count: 64 bits, atomic, starting at 1. AddRef and Release answer it
// as a 32-bit value.
#pragma once

#include "quillvane_thumbs.h"

#include <atomic>
#include <cstdint>

namespace qv::thumbs {

class RefCount {
public:
  // The count after adding one.
  uint64_t add() noexcept { return value_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count after removing one; 0 means the object must go.
  uint64_t remove() noexcept { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  // Adds one unless the count already reached 0 (the object is going away).
  bool add_unless_zero() noexcept {
    uint64_t count = value_.load(std::memory_order_relaxed);
    while (count != 0) {
      if (value_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }

  static ULONG result(uint64_t count) noexcept {
    return count > UINT32_MAX ? UINT32_MAX : static_cast<ULONG>(count);
  }

private:
  std::atomic<uint64_t> value_{1};
};

} // namespace qv::thumbs
