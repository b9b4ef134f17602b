#pragma once
// The user's marks: highlights, cover rectangles, pen strokes, text boxes and inserted images.
//
// Marks are kept beside the document, never inside it, while the user works: the page view
// draws them over the rendered page, and only saving, printing, exporting and merging write
// them into the page content. Every coordinate is in the view space of the mark's page
// (points of the displayed page, origin top-left, y downwards), independent of the zoom.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pdf/geometry.hpp"
#include "pdf/image.hpp"
#include "pdf/text_layout.hpp"

namespace qv {

// The process-wide counter for element ids and picture numbers. Starts at 1 and only grows;
// draw from it with next_element_id().
extern std::atomic<std::uint64_t> NEXT_ELEMENT_ID;

// The next id (an atomic fetch-and-add of 1), for a new mark, a pasted copy or a new picture.
std::uint64_t next_element_id();

// The picture of an Image mark. Shared, never copied, between copies of the mark (undo
// entries, the element clipboard, pasted copies); `image_id` keys its texture in the page view.
struct ElementImage {
  RgbaImage image;
  // What the screen shows of a large picture: scaled to ELEMENT_PREVIEW_SIDE pixels a side at
  // most. Empty when the picture itself is no larger.
  RgbaImage preview;
  std::uint64_t image_id = 0;

  const RgbaImage& shown() const { return preview.pixels.empty() ? image : preview; }
};
using SharedElementImage = std::shared_ptr<const ElementImage>;

inline constexpr std::uint32_t ELEMENT_PREVIEW_SIDE = 4096;

// A new shared picture with a fresh `image_id` from NEXT_ELEMENT_ID and its preview. Making
// the preview of a large picture reads all of it: do that off the interface thread.
SharedElementImage make_element_image(RgbaImage image);

// The five kinds of mark, with their own data. Reached as Element::Highlight and so on.
namespace mark {

struct Highlight {
  std::vector<Rect> rects;  // one per highlighted line, or one for an area
  Rgba color;
  friend bool operator==(const Highlight&, const Highlight&) = default;
};

struct Cover {
  Rect rect;
  friend bool operator==(const Cover&, const Cover&) = default;
};

struct Ink {
  std::vector<Point> points;  // the stroke in drawing order
  Rgba color;
  float width = 1;  // stroke width in points
  friend bool operator==(const Ink&, const Ink&) = default;
};

struct Text {
  std::string text;  // UTF-8, may hold line breaks
  Point pos;         // top-left corner of the text
  float size = 12;   // font size in points
  Rgba color;
  bool bold = false;
  friend bool operator==(const Text&, const Text&) = default;
};

struct Image {
  SharedElementImage image;
  Rect rect;  // the rectangle the picture fills
  friend bool operator==(const Image&, const Image&) = default;
};

}  // namespace mark

// One mark. Copying copies its lists and text; the picture of an image mark is shared.
struct Element {
  using Highlight = mark::Highlight;
  using Cover = mark::Cover;
  using Ink = mark::Ink;
  using Text = mark::Text;
  using Image = mark::Image;
  using Kind = std::variant<Highlight, Cover, Ink, Text, Image>;

  std::uint64_t id = 0;    // unique in the process, from NEXT_ELEMENT_ID
  std::uint64_t page = 0;  // the page it lies on, 0 = first
  Kind kind;

  bool is_text() const { return std::holds_alternative<Text>(kind); }

  friend bool operator==(const Element&, const Element&) = default;
};

// ---- Geometry ----

// The mark's bounding rectangle in view space. A text mark spans `measured` (width, height)
// from its `pos` when given, else (4 × size, 1.2 × size). A highlight without rectangles and a
// pen stroke without points give Rect::empty(); a stroke is grown by width / 2 + 1 on each side.
Rect element_bounds(const Element& element, std::optional<Point> measured = std::nullopt);

// Moves the mark by `by` in place: every rectangle and point, or a text's position.
void element_translate(Element& element, Point by);

// ---- Text marks ----

// The font a text mark is laid out in: Arial (bold or regular) when the Arial fonts were
// loaded, else the interface font, which has a regular weight only.
TextFont text_font_file(bool arial_loaded, bool bold);

// Lays out a text mark's text: in text_font_file, at `size`, left-aligned, breaking only at
// line breaks; an empty text is laid out as one space, so an empty box keeps one line's height.
SharedLaidOutText layout_text_element(const TextLayouter& layouter, bool arial_loaded, std::string_view text,
                                      float size, Rgba color, bool bold);

// element_bounds with a text mark measured through layout_text_element; other kinds unmeasured.
Rect measured_element_bounds(const TextLayouter& layouter, bool arial_loaded, const Element& element);

// The factor that matches text sizes written into a PDF to the on-screen size of text marks:
// the width of "MMMMMMMMMM" laid out at size 100 (black, regular) divided by 833.0078125 (that
// width in Arial) when arial_loaded and the width is positive, else 1.0.
float measure_text_scale(const TextLayouter& layouter, bool arial_loaded);

}  // namespace qv
