#pragma once
// Reading a page's text: every character with its box (search, selection, copying), the
// editable lines of existing text built from the page's text objects (the edit-text tool), and
// the style of their fonts. Results are in the page's view space; nothing here changes the
// document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/geometry.hpp"
#include "pdf/image.hpp"

namespace qv {

// One character of a page's text. The list of a page holds one per character index of PDFium's
// text page, in its order, so a character index is an index into the list.
struct PageChar {
  std::string text;            // UTF-8; empty when PDFium gives no Unicode scalar value
  Rect rect = Rect::empty();   // view space; empty when PDFium gives no box or a zero-size box
};

// Four flags of a PDF font.
struct FontStyle {
  bool serif = false;
  bool fixed_pitch = false;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

// One editable line of existing text, joined from one or more text objects.
struct TextLine {
  std::vector<std::size_t> objects;  // page-object indices at the time of reading, in join order
  std::string text;                  // joined text, trimmed of white space at both ends
  Rect rect = Rect::empty();         // view space, the union of the objects' boxes
  float size = 0;                    // font size in view units, from the first object
  Rgba color;                        // the first object's fill colour, alpha 255
  FontStyle style;                   // the first object's font style
};

// Every character of the page with its box; empty when the page or its text cannot be loaded
// (PDFium running out of memory on it included: what it throws ends the read, not the program).
std::vector<PageChar> extract_page_text(const PdfDocument& document, std::uint64_t page);

// The code PDFium gives for each character of the page, in character order: what
// extract_page_text turns into the characters' text, without their boxes (the search reads only
// these); empty when the page or its text cannot be loaded.
std::vector<char32_t> extract_page_codes(const PdfDocument& document, std::uint64_t page);

// The page's editable lines, built from its top-level text objects (objects inside form
// objects are not read); empty when the page or its text cannot be loaded.
std::vector<TextLine> extract_text_lines(const PdfDocument& document, std::uint64_t page);

// The three reads above, letting out what PDFium throws: for a helper process, which ends
// rather than go on with an engine that gave up part-way.
std::vector<PageChar> read_page_text(const PdfDocument& document, std::uint64_t page);
std::vector<char32_t> read_page_codes(const PdfDocument& document, std::uint64_t page);
std::vector<TextLine> read_text_lines(const PdfDocument& document, std::uint64_t page);

inline std::vector<PageChar> extract_page_text(const Document& document, std::uint64_t page) {
  return page < document.pages.size() ? extract_page_text(document.pdf, page) : std::vector<PageChar>{};
}
inline std::vector<TextLine> extract_text_lines(const Document& document, std::uint64_t page) {
  return page < document.pages.size() ? extract_text_lines(document.pdf, page) : std::vector<TextLine>{};
}

// ---- Fonts ----

// The style of a font: from its PDF base font name (such as "Arial-BoldMT") first, then from
// PDFium's weight and descriptor flags. PDFium's own font-name query gives the name of the
// font it substitutes, so the base name comes from the page's text (text_object_font_name);
// pass an empty name when it is not known.
// The font handle is only read, never closed: a handle from FPDFTextObj_GetFont belongs to the
// text object.
FontStyle read_font_style(pdfium::FPDF_FONT font, std::string_view base_font_name);

// The classification behind read_font_style: `weight` as FPDFFont_GetWeight gives it (a
// failure counts as not bold), `flags` the font descriptor flags (negative counts as none).
FontStyle font_style_from(std::string_view base_font_name, int weight, int flags);

// The base font name of a text object, read through the text page's characters that belong to
// it; empty when none does (for example an object PDFium's text reading drops as a duplicate).
std::string text_object_font_name(pdfium::FPDF_TEXTPAGE text_page, pdfium::FPDF_PAGEOBJECT text_object);

// read_font_style of a text object's font, its base name read through the text page.
FontStyle read_text_object_style(pdfium::FPDF_TEXTPAGE text_page, pdfium::FPDF_PAGEOBJECT text_object);

// The standard PDF font for a style: "Courier…" for fixed pitch, else "Times…" for serif, else
// "Helvetica…", each with its bold, italic (Oblique) and bold-italic form.
const char* builtin_font_name(const FontStyle& style);

// builtin_font_name loaded into `document` (FPDFText_LoadStandardFont); null when PDFium
// refuses. The caller releases the handle with FPDFFont_Close once the text objects made with
// it exist (they keep the font alive).
pdfium::FPDF_FONT builtin_font_for_style(const FontStyle& style, pdfium::FPDF_DOCUMENT document);

// ---- Line building (the geometric part of extract_text_lines) ----

// One text object as line building sees it.
struct TextRecord {
  std::size_t object = 0;  // page-object index
  std::string text;        // the object's text, untrimmed
  Rect rect;               // view space
  float size = 0;          // font size in view units
  Rgba color;
  FontStyle style;
};

// The size of a text object in view units: z = font_size × matrix_d × view_scale when it lies
// strictly between 0.6 and 3 times the box height, else the box height.
float text_object_size(float font_size, float matrix_d, float view_scale, float box_height);

// Joins records into lines: sorted by left edge (stable), each record joins the newest line
// that it continues on the same baseline (gap between -0.6 and 1.1 times the smaller size,
// vertical centres closer than 0.35 times it), with one space in between when the gap is
// wider than 0.15 times the line's size and neither side has one already; otherwise it starts
// a new line. Line texts are trimmed at both ends.
std::vector<TextLine> join_text_records(std::vector<TextRecord> records);

}  // namespace qv
