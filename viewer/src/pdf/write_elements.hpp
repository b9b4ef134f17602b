#pragma once
// Writing marks into the page content. Saving, printing, exporting and merging need the PDF
// with the marks drawn in; the live document and the marks stay as they are, so the marks
// remain editable after a save.
//
// flatten_elements turns the marks into FlatMark records (fills, strokes, single words,
// pictures) and write_elements makes those into PDFium page objects and draws them over the
// pages of a copy of the document, keeping its protection. The pages' own content stays as it
// is written (PDFium's content writer would rewrite it lossily), and the marks start from the
// page's first graphics state whatever that content leaves in effect (a clip, a soft mask, text
// spacing, an unfinished text object).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/document.hpp"
#include "pdf/element.hpp"
#include "pdf/geometry.hpp"
#include "pdf/image.hpp"
#include "pdf/text_layout.hpp"

namespace qv {

// One mark as written. Coordinates are in the view space of its page.
struct FlatMark {
  struct Fill {
    std::vector<Point> points;  // a closed outline
    Rgba color;
    bool multiply = false;  // blended with "Multiply" (highlights)
  };
  struct Stroke {
    std::vector<Point> points;
    Rgba color;
    float width = 1;  // in view units
  };
  struct Text {
    std::string text;  // one word, no white space (UTF-8)
    Point pos;         // the start of the word's baseline
    float size = 12;   // font size in points
    Rgba color;
    bool bold = false;
  };
  struct Image {
    SharedElementImage image;  // the mark's picture (shared, not copied)
    Rect rect;                 // the rectangle it fills
  };

  std::uint64_t page = 0;
  std::variant<Fill, Stroke, Text, Image> kind;
};

// The records of the marks, in list order: a highlight gives one multiply-blended fill per
// rectangle, a cover one opaque white fill, a pen stroke one stroke, a text mark one record per
// word at the position the interface lays it out at (laid out with `layouter` in the font that
// `arial_loaded` selects, written at size × text_scale), an image one picture.
std::vector<FlatMark> flat_marks(const std::vector<Element>& elements, float text_scale, bool arial_loaded,
                                 const TextLayouter& layouter);

// The document's current bytes with every mark written into its pages (opened with the
// document's password, so a protected document stays protected). The document and the marks
// are not changed.
std::expected<Bytes, std::string> flatten_elements(const Document& document, const std::vector<Element>& elements,
                                                   float text_scale, bool arial_loaded, const TextLayouter& layouter);

// The bytes (opened with `password`) with the records drawn over the content of their pages
// (draw_over_pages); pages without records that draw something are not changed, and with none
// the bytes come back as they are. Records on a page past the last are left out. Text embeds
// Liberation Sans (one font object per weight used, a subset with each glyph's own width), else
// the standard Helvetica fonts.
// Failures: "Password required" when the password does not open the bytes; the loader's text
// when they do not open; "Could not write element: " and the reason when PDFium refuses an
// object or the font cannot show a character of the text (named); the reason when a page does
// not load or saving fails. Nothing is returned but the text then.
std::expected<Bytes, std::string> write_elements(std::span<const std::uint8_t> bytes,
                                                 const std::optional<std::string>& password,
                                                 const std::vector<FlatMark>& marks);

}  // namespace qv
