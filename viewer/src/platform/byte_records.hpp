#pragma once
// Plain values written into and read off the byte streams between the program and its helpers,
// in this machine's own layout (both ends are the same build).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

template <class T>
void put_value(std::string& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// False, and nothing taken, when fewer bytes are left.
template <class T>
bool take_value(std::string_view& in, T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

// A length, then that many bytes.
inline void put_text(std::string& out, std::string_view text) {
  put_value(out, static_cast<std::uint64_t>(text.size()));
  out.append(text);
}
inline bool take_text(std::string_view& in, std::string& text) {
  std::uint64_t length = 0;
  if (!take_value(in, length) || length > in.size()) return false;
  text.assign(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

}  // namespace qv
