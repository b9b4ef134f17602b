#pragma once
// Laying out the text of text marks. The engine measures and writes text marks through the
// TextLayouter interface, so it needs no window: the interface lays out with its own fonts,
// FreeTypeTextLayouter ("pdf/freetype_text_layout.hpp") with font files read through FreeType.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/geometry.hpp"
#include "pdf/image.hpp"

namespace qv {

// The fonts text marks are laid out in.
enum class TextFont {
  Arial,      // the "arial" family
  ArialBold,  // the "arialbd" family
  Interface,  // the interface's proportional family (regular only)
};

// One glyph of a laid-out row.
struct LaidOutGlyph {
  char32_t character = U' ';
  Point pos;  // the left end of its baseline, relative to the row's position
};

// One row of a laid-out text (one line between line breaks).
struct LaidOutRow {
  Point pos;  // the row's top-left corner, relative to the text's top-left corner
  std::vector<LaidOutGlyph> glyphs;
  float width = 0;   // the advance width of the row
  float height = 0;  // the row's line height
};

// A laid-out text: its rows top to bottom and its bounding rectangle, relative to the text's
// top-left corner (min is (0, 0); max is the widest row's width and the rows' total height).
struct LaidOutText {
  std::vector<LaidOutRow> rows;
  Rect rect{{0, 0}, {0, 0}};
  Rgba color;
  float size = 0;
  TextFont font = TextFont::Interface;
};
using SharedLaidOutText = std::shared_ptr<const LaidOutText>;

class TextLayouter {
 public:
  virtual ~TextLayouter() = default;
  // Lays `text` (UTF-8) out in `font` at font size `size`, left-aligned, with no wrapping
  // width: rows break only at line breaks ("\n", "\r\n" or "\r"), and a text ending in a line
  // break ends with an empty row. Never fails; a character the font lacks still takes a glyph.
  virtual SharedLaidOutText layout(TextFont font, std::string_view text, float size, Rgba color) const = 0;
};

// Fills `out.rows` and `out.rect` for `text` laid out as TextLayouter::layout describes, from
// the font's metrics: `advance` gives a character's advance in the font's own units, which
// `scale` turns into points; rows are `row_height` apart with the baseline `baseline` below a
// row's top.
void lay_out_rows(LaidOutText& out, std::u32string_view text, float scale, float row_height, float baseline,
                  const std::function<double(char32_t)>& advance);

}  // namespace qv
