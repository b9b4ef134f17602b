#pragma once
// One match of the text search.

#include <cstdint>

namespace qv {

struct SearchHit {
  std::uint64_t page = 0;
  std::uint64_t first_char = 0;  // index into the page's PageChar list
  std::uint64_t char_count = 0;  // the query's length in characters
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

}  // namespace qv
