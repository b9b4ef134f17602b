#include "app/search_match.hpp"

#include <unicode/uchar.h>

#include <optional>

#include "pdf/text_encoding.hpp"

namespace qv {

namespace {

// A character with its letter case removed: A–Z lowered, the rest of the range below U+00C0
// kept, every later character the first character of its lower-case mapping (itself when it
// has none).
char32_t fold_case(char32_t c) {
  if (c < 0xC0) return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

}  // namespace

char32_t search_char(std::string_view text) {
  const std::optional<char32_t> c = first_character(text);
  if (!c || is_white_space(*c) || *c == 0x02) return U' ';
  return fold_case(*c);
}

char32_t search_char_of_code(char32_t code) {
  std::string text;
  append_utf8(text, code);
  return search_char(text);
}

// Folded character by character (a whole-text lower-case mapping would turn a final capital
// sigma into ς and İ into two characters, which no page character ever folds to), so a query
// typed as the page shows it always finds it.
std::u32string search_needle(std::string_view query) {
  std::u32string needle = utf32_from_utf8(trim_white_space(query));
  for (char32_t& c : needle) c = fold_case(c);
  return needle;
}

std::vector<std::uint64_t> match_starts(std::u32string_view text, std::u32string_view needle) {
  std::vector<std::uint64_t> starts;
  if (needle.empty()) return starts;
  std::size_t p = 0;
  while (p + needle.size() <= text.size()) {
    if (text.compare(p, needle.size(), needle) == 0) {
      starts.push_back(p);
      p += needle.size();
    } else {
      ++p;
    }
  }
  return starts;
}

}  // namespace qv
