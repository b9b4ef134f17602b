/*
 * Converts screen positions to page positions and finds what lies there. page_point_at picks the
 * page and its view-space point; that point then feeds the searches for characters, marks and text
 * lines, which compare it with boxes grown by a small tolerance. merge_char_rects works the other
 * way, from a run of characters to the rectangles it covers. The page-indexed conversions do not
 * check the page number, so callers must pass one that the layout has.
 */
#include "app/hit_test.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>
#include <variant>

#include "app/app.hpp"
#include "pdf/element.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {

namespace {

// A box that can be hit: strictly positive extent on both axes (false for NaN).
bool usable(const Rect& r) { return r.min.x < r.max.x && r.min.y < r.max.y; }

Rect grown(const Rect& r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

// Negative extents count as 0, so an inverted rectangle cannot get a positive area from two
// negative sides.
float area(const Rect& r) { return std::max(0.0f, r.width()) * std::max(0.0f, r.height()); }

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The distance from p to the segment a..b; a segment of (almost) no length counts as a.
float distance_to_segment(Point p, Point a, Point b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float length_squared = dx * dx + dy * dy;
  // Keeps the division below away from zero when both ends coincide.
  if (length_squared <= std::numeric_limits<float>::epsilon()) return distance(p, a);
  // t is the position of p's projection along the segment, clamped to its ends: for (0, 0) to (10,
  // 0), p = (13, 4) gives t = 1, so the distance is measured to (10, 0) and is 5.
  const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_squared, 0.0f, 1.0f);
  return distance(p, {a.x + t * dx, a.y + t * dy});
}

bool ink_hit(const Element::Ink& ink, Point p, float tolerance) {
  if (ink.points.empty()) return false;
  const float reach = ink.width / 2 + tolerance;
  // Testing the first point separately lets a stroke of a single point be hit, since the loop
  // below needs two.
  if (distance(p, ink.points.front()) <= reach) return true;
  for (std::size_t i = 1; i < ink.points.size(); ++i)
    if (distance_to_segment(p, ink.points[i - 1], ink.points[i]) <= reach) return true;
  return false;
}

// Highlights and ink are tested by their own shape, so the space between highlighted lines or
// inside a curved stroke does not count. Other kinds are tested by their measured bounds.
bool element_hit(const App& app, const Element& element, Point p, float tolerance) {
  if (const auto* highlight = std::get_if<Element::Highlight>(&element.kind))
    return std::ranges::any_of(highlight->rects, [&](const Rect& r) { return grown(r, tolerance).contains(p); });
  if (const auto* ink = std::get_if<Element::Ink>(&element.kind)) return ink_hit(*ink, p, tolerance);
  return grown(measured_element_bounds(app.services.layouter, app.arial_loaded, element), tolerance).contains(p);
}

}  // namespace

// The layout's rectangles are in zoomed pixels, so the offsets come off before the division:
// origin 100, corner 20, zoom 2 and screen 220 give 50.
Point screen_to_view_space(Point origin, const PageLayout& layout, float zoom, std::uint64_t page, Point screen) {
  const Point corner = layout.rects[page].min;
  return {(screen.x - origin.x - corner.x) / zoom, (screen.y - origin.y - corner.y) / zoom};
}

std::optional<PagePoint> page_point_at(Point origin, const PageLayout& layout, float zoom, Point screen) {
  const Point content{screen.x - origin.x, screen.y - origin.y};
  for (std::uint64_t i = 0; i < layout.rects.size(); ++i)
    if (layout.rects[i].contains(content)) return PagePoint{i, screen_to_view_space(origin, layout, zoom, i, screen)};
  return std::nullopt;
}

Point page_size_in_view_space(const PageLayout& layout, float zoom, std::uint64_t page) {
  const Rect& r = layout.rects[page];
  return {r.width() / zoom, r.height() / zoom};
}

std::optional<std::uint64_t> char_at_point(std::span<const PageChar> chars, Point point, float limit) {
  std::optional<std::uint64_t> nearest;
  float nearest_distance = std::numeric_limits<float>::infinity();
  for (std::uint64_t i = 0; i < chars.size(); ++i) {
    const Rect& r = chars[i].rect;
    if (!usable(r)) continue;
    // Ends the search at once, so where grown boxes overlap, the earlier character wins even if a
    // later one is closer.
    if (grown(r, 0.5f).contains(point)) return i;
    const float dy = std::max({0.0f, r.min.y - point.y, point.y - r.max.y});
    const float dx = std::max({0.0f, r.min.x - point.x, point.x - r.max.x});
    // Vertical distance weighs four times as much, which favours characters on the same line: one
    // 10 to the side (10) beats one 3 above (12).
    const float d = 4 * dy + dx;
    if (!nearest || d < nearest_distance) {
      nearest = i;
      nearest_distance = d;
    }
  }
  if (nearest && nearest_distance <= limit) return nearest;
  return std::nullopt;
}

std::optional<std::uint64_t> element_at_point(const App& app, std::uint64_t page, Point point) {
  // Dividing by the zoom keeps the reach constant on screen: at zoom 2 it is 2 view-space units.
  const float tolerance = 4.0f / app.zoom;
  // Walked from the end of the list, so of overlapping marks the later one is found.
  for (const Element& element : app.elements | std::views::reverse)
    if (element.page == page && element_hit(app, element, point, tolerance)) return element.id;
  return std::nullopt;
}

std::optional<TextLine> text_line_at_point(App& app, std::uint64_t page, Point point) {
  return text_line_in(*page_text_objects(app, page), point);
}

std::optional<TextLine> text_line_in(std::span<const TextLine> lines, Point point) {
  const TextLine* found = nullptr;
  for (const TextLine& line : lines) {
    if (!grown(line.rect, 1.5f).contains(point)) continue;
    if (!found || area(line.rect) < area(found->rect)) found = &line;
  }
  if (!found) return std::nullopt;
  return *found;
}

std::vector<Rect> merge_char_rects(std::span<const PageChar> chars, std::uint64_t first, std::uint64_t last) {
  std::vector<Rect> rects;
  // Both conditions are needed: last is included, and it may lie beyond the list.
  for (std::uint64_t i = first; i <= last && i < chars.size(); ++i) {
    const Rect& c = chars[i].rect;
    if (!usable(c)) continue;
    if (!rects.empty()) {
      Rect& r = rects.back();
      const float overlap = std::max(0.0f, std::min(r.max.y, c.max.y) - std::max(r.min.y, c.min.y));
      // Half of the smaller height is the measure, so small raised characters can stay in the run:
      // heights 10 and 6 need an overlap above 3.
      const bool same_line = overlap > 0.5f * std::min(r.height(), c.height());
      // Compared with the left edge of the whole run, not of the previous character; up to 2 units
      // further left is still accepted.
      const bool not_back = c.min.x >= r.min.x - 2.0f;
      const bool close = c.min.x - r.max.x < 1.5f * c.height();
      if (same_line && not_back && close) {
        // The grown rectangle is what the next character is compared with.
        r = r.united(c);
        continue;
      }
    }
    rects.push_back(c);
  }
  return rects;
}

bool is_word_char_at(std::span<const PageChar> chars, std::uint64_t index) {
  const std::optional<char32_t> c = first_character(chars[index].text);
  if (!c) return false;
  // Plain ASCII is decided here without ICU; an underscore is not a word character.
  if (*c < 0x80) return (*c >= U'a' && *c <= U'z') || (*c >= U'A' && *c <= U'Z') || (*c >= U'0' && *c <= U'9');
  const auto code = static_cast<UChar32>(*c);
  return u_isUAlphabetic(code) || (U_GET_GC_MASK(code) & U_GC_N_MASK) != 0;
}

float font_row_height(const TextLayouter& layouter, TextFont font, float size) {
  // A single space is laid out just to obtain one row; without rows the height is 0.
  const SharedLaidOutText laid = layouter.layout(font, " ", size, Rgba{});
  return laid->rows.empty() ? 0.0f : laid->rows.front().height;
}

}  // namespace qv
