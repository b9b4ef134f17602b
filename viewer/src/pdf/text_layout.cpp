/*
 * Breaks text into rows at line breaks, placing glyphs with a pen kept in font units and scaled
 * only when stored.
 */
#include "pdf/text_layout.hpp"

#include <algorithm>

namespace qv {

void lay_out_rows(LaidOutText& out, std::u32string_view text, float scale, float row_height, float baseline,
                  const std::function<double(char32_t)>& advance) {
  LaidOutRow row;
  double pen = 0;  // font units along the row
  auto end_row = [&] {
    // The row's index is the count of rows already there, so `out.rows` must start empty.
    row.pos = {0, static_cast<float>(out.rows.size()) * row_height};
    row.width = static_cast<float>(pen * scale);
    row.height = row_height;
    out.rows.push_back(std::move(row));
    row = LaidOutRow{};
    pen = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\n' || c == U'\r') {
      if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      end_row();
      continue;
    }
    row.glyphs.push_back({c, {static_cast<float>(pen * scale), baseline}});
    pen += advance(c);
  }
  // Closes the last row even when empty: "ab\n" gives two rows, and empty text gives one.
  end_row();

  float width = 0;
  for (const LaidOutRow& r : out.rows) width = std::max(width, r.width);
  out.rect = {{0, 0}, {width, static_cast<float>(out.rows.size()) * row_height}};
}

}  // namespace qv
