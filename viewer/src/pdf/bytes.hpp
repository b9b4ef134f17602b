#pragma once
// Byte lists. The current bytes of a document are shared by reference count between the
// document and the undo entries taken from it, so they are immutable once shared.

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

inline SharedBytes share_bytes(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

}  // namespace qv
