#pragma once
// Text-file conveniences over the shared test files helpers.

#include <filesystem>
#include <string>
#include <string_view>

#include "fixtures/test_files.hpp"

namespace qv::test {

// A TempDir that names its files with "/".
struct TempFolder : TempDir {
  std::filesystem::path operator/(std::string_view name) const { return path() / name; }
};

inline void write_text_file(const std::filesystem::path& path, std::string_view text) {
  write_file(path, Bytes(text.begin(), text.end()));
}

inline std::string read_text_file(const std::filesystem::path& path) {
  Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace qv::test
