// Text the user types: the page-number field, and the texts that pass through the UTF-8
// conversions on their way to PDFium (search, passwords, text marks) and into a text mark's
// layout.

#include <optional>
#include <string>

#include "app/toolbar_actions.hpp"
#include "fuzz/fuzz_entries.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/text_layout.hpp"

namespace qv::fuzz {

void typed_text_input(Input input) {
  const std::string_view text = as_text(input);

  if (const std::optional<std::uint64_t> page = parse_page_number(text))
    check(parse_page_number(std::to_string(*page)) == page, "a page number does not read back");

  const std::string clean = sanitize_utf8(text);
  check(sanitize_utf8(clean) == clean, "repaired text is not valid UTF-8");
  check(utf8_from_utf16(utf16_from_utf8(text)) == clean, "UTF-16 round trip changes the text");

  const std::u32string points = utf32_from_utf8(text);
  for (char32_t c : points) check(is_unicode_scalar(c), "a code point that is no scalar value");

  (void)trim_white_space(text);

  LaidOutText laid_out;
  lay_out_rows(laid_out, points, 0.01f, 16.0f, 12.0f, [](char32_t c) { return c == U'W' ? 900.0 : 500.0; });
  std::size_t glyphs = 0;
  for (const LaidOutRow& row : laid_out.rows) glyphs += row.glyphs.size();
  check(!laid_out.rows.empty(), "a text laid out in no row");
  check(glyphs <= points.size(), "more glyphs than characters");
}

}  // namespace qv::fuzz
