#pragma once
// What lies under a point of a page: the character of the page text, the mark, the editable
// line of existing text; whether a character belongs to a word; and the line rectangles that
// a run of characters covers. Points and rectangles are in the page's view space (points of
// the displayed page, origin top-left, y downwards). Nothing here changes the App.
//
// A character box that is empty (min >= max on either axis, as for a character without a
// position) is never hit and never merged.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/page_layout.hpp"
#include "pdf/geometry.hpp"
#include "pdf/page_text.hpp"
#include "pdf/text_layout.hpp"

namespace qv {

class App;

// ---- Screen and view space ----

// A point in view space of one page.
struct PagePoint {
  std::uint64_t page = 0;
  Point point;
  friend bool operator==(const PagePoint&, const PagePoint&) = default;
};

// The view-space point of page `page` that lies under screen point `screen`, with the page
// view's content origin on screen, its layout and zoom. The point need not lie on the page.
Point screen_to_view_space(Point origin, const PageLayout& layout, float zoom, std::uint64_t page, Point screen);

// The page under screen point `screen` (edges included; the first on a shared edge) and the
// point of its view space there, with the content origin, layout and zoom as above; none when
// the point lies on no page.
std::optional<PagePoint> page_point_at(Point origin, const PageLayout& layout, float zoom, Point screen);

// The size of page `page` in view space (x: width, y: height).
Point page_size_in_view_space(const PageLayout& layout, float zoom, std::uint64_t page);

// ---- Hit tests ----

// The first character whose box, grown by 0.5 on every side, holds the point; else the
// nearest one by 4 × vertical + horizontal distance (the earlier one on a tie) when that
// distance is at most `limit`. Pass +infinity to always get the nearest character.
std::optional<std::uint64_t> char_at_point(std::span<const PageChar> chars, Point point, float limit);

// The topmost mark of the active tab on `page` under the point, within 4 logical pixels at
// the current zoom: its id. Text marks are measured as laid out.
std::optional<std::uint64_t> element_at_point(const App& app, std::uint64_t page, Point point);

// The editable line of existing text under the point (its rectangle grown by 1.5): the
// smallest of those that hold it, the earlier one on equal areas; a copy.
std::optional<TextLine> text_line_at_point(App& app, std::uint64_t page, Point point);
// The same among the lines of a page.
std::optional<TextLine> text_line_in(std::span<const TextLine> lines, Point point);

// The rectangles covered by the characters first..last (both included; the walk stops at the
// end of the list): one per run of characters on one line. A line break, a jump back to the
// left or a gap wider than 1.5 character heights starts a new rectangle.
std::vector<Rect> merge_char_rects(std::span<const PageChar> chars, std::uint64_t first, std::uint64_t last);

// The first character of character `index`'s text is a letter or a digit of any script.
// `index` must be below the list's size.
bool is_word_char_at(std::span<const PageChar> chars, std::uint64_t index);


// ---- Text rows ----

// The height of one row of text in `font` at `size`, as the layouter lays rows out.
float font_row_height(const TextLayouter& layouter, TextFont font, float size);

}  // namespace qv
