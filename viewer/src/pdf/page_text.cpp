/*
 * Turns one PDF page into character boxes, character codes or editable lines of text, and
 * classifies the fonts behind them. The three reads start by loading the page and its text page
 * together, and the two that give positions map PDFium's page coordinates into view space. For
 * lines, each top-level text object becomes a record with its box, size, colour and font style,
 * and the geometric joining then merges neighbouring records from left to right. The `extract_`
 * functions wrap the `read_` ones and turn an exception into an empty result. Font names are found
 * by matching the matrices of characters and objects, so a font style combines that name with
 * PDFium's weight and flags.
 */
#include "pdf/page_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "pdf/pdfium_handles.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {

using namespace pdfium;

namespace {

// The index is checked against the int range first, because the cast below would otherwise turn a
// huge index into some other page number. Callers declare the page before the text page, so that
// the text page, which depends on it, is destroyed first.
bool load_page_and_text(const PdfDocument& document, std::uint64_t index, ScopedPage& page, ScopedTextPage& text) {
  if (!document || index > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
  page = load_page(document.get(), static_cast<int>(index));
  if (!page) return false;
  text = load_text_page(page.get());
  return static_cast<bool>(text);
}

// The base font names of a text page's characters, keyed by the text matrix of the object
// each character came from. A text object's matrix carries its start position, so it tells
// the objects of a page apart.
class FontNameIndex {
 public:
  // Walks all characters once, asking for a font name only when the matrix differs from that of
  // the last character that had one.
  explicit FontNameIndex(FPDF_TEXTPAGE text_page) {
    const int count = FPDFText_CountChars(text_page);
    std::array<float, 6> previous{};
    bool have_previous = false;
    for (int i = 0; i < count; ++i) {
      FS_MATRIX m{};
      if (!FPDFText_GetMatrix(text_page, i, &m)) continue;
      const std::array<float, 6> key{m.a, m.b, m.c, m.d, m.e, m.f};
      if (have_previous && key == previous) continue;  // the same object as the character before
      previous = key;
      have_previous = true;
      // The first name found for a matrix wins. An empty name is not stored, so a later run of
      // characters with the same matrix can still supply one.
      if (names_.contains(key)) continue;
      std::string name = font_name_of_char(text_page, i);
      if (!name.empty()) names_.emplace(key, std::move(name));
    }
  }

  // The six floats must match exactly, without tolerance. When they don't, the name is empty and
  // the style rests on weight and flags alone.
  std::string name_for(FPDF_PAGEOBJECT object) const {
    FS_MATRIX m{};
    if (!FPDFPageObj_GetMatrix(object, &m)) return {};
    const auto found = names_.find({m.a, m.b, m.c, m.d, m.e, m.f});
    return found == names_.end() ? std::string{} : found->second;
  }

 private:
  static std::string font_name_of_char(FPDF_TEXTPAGE text_page, int index) {
    int flags = 0;
    // The first call passes no buffer and only asks for the length, which includes the terminating
    // NUL; a length of 1 is therefore an empty name.
    const unsigned long length = FPDFText_GetFontInfo(text_page, index, nullptr, 0, &flags);
    if (length <= 1) return {};
    std::string name(length, '\0');
    if (FPDFText_GetFontInfo(text_page, index, name.data(), length, &flags) != length) return {};
    name.resize(length - 1);  // the terminating NUL
    return sanitize_utf8(name);
  }

  std::map<std::array<float, 6>, std::string> names_;
};

// PDFium counts in bytes of UTF-16, terminator included: "Hi" reports 6 bytes, giving three units,
// of which the last is the NUL removed below. A second call that reports another length counts as
// a failure.
std::string text_object_text(FPDF_PAGEOBJECT object, FPDF_TEXTPAGE text_page) {
  const unsigned long bytes = FPDFTextObj_GetText(object, text_page, nullptr, 0);
  if (bytes < 2) return {};
  std::u16string text(bytes / 2, u'\0');
  if (FPDFTextObj_GetText(object, text_page, text.data(), bytes) != bytes) return {};
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return utf8_from_utf16(text);
}

// The object's box in view space: the bounding rectangle of its four mapped corners.
bool object_view_box(FPDF_PAGEOBJECT object, const PageGeometry& info, Rect& out) {
  float left = 0, bottom = 0, right = 0, top = 0;
  if (!FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top)) return false;
  out = info.to_view.map_rect(Rect::spanning({left, bottom}, {right, top}));
  return true;
}

// An unreadable colour becomes opaque black, and the object's own alpha is dropped.
Rgba fill_color_of(FPDF_PAGEOBJECT object) {
  unsigned int r = 0, g = 0, b = 0, a = 0;
  if (!FPDFPageObj_GetFillColor(object, &r, &g, &b, &a)) return {0, 0, 0, 255};
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
}

// The search is case-sensitive, so the text must already be in lower case, as font_style_from
// makes it.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return text.find(p) != text.npos; });
}

// Rust-style total order on floats (used for sorting by left edge, NaN included).
std::int32_t total_order_key(float v) {
  auto bits = std::bit_cast<std::int32_t>(v);
  // For a negative float the mask is 0x7FFFFFFF, which flips everything but the sign bit, so
  // larger magnitudes sort lower: -2.0 gives 0xBFFFFFFF, below 0xC07FFFFF for -1.0. Positive
  // values stay unchanged. A plain float comparison would break the ordering std::stable_sort
  // requires once a NaN appears.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// A NaN gives way to the other size. If both are NaN the result is NaN, every comparison in
// join_text_records fails, and the record starts a line of its own.
float min_of_sizes(float line_size, float record_size) {
  if (std::isnan(record_size)) return line_size;
  if (std::isnan(line_size)) return record_size;
  return std::min(line_size, record_size);
}

bool starts_with_space(std::string_view text) { return trim_white_space_start(text).size() != text.size(); }
bool ends_with_space(std::string_view text) { return trim_white_space_end(text).size() != text.size(); }

}  // namespace

std::vector<PageChar> read_page_text(const PdfDocument& document, std::uint64_t index) {
  ScopedPage page;
  ScopedTextPage text_page;
  if (!load_page_and_text(document, index, page, text_page)) return {};
  const PageGeometry info = compute_page_info(page.get());
  // A negative count, PDFium's sign of failure, becomes an empty list.
  const int count = std::max(FPDFText_CountChars(text_page.get()), 0);
  // All entries exist from the start, so a character skipped below for lack of a box still holds
  // its place and the indices stay aligned with PDFium's.
  std::vector<PageChar> chars(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    PageChar& c = chars[static_cast<std::size_t>(i)];
    append_utf8(c.text, static_cast<char32_t>(FPDFText_GetUnicode(text_page.get(), i)));
    FS_RECTF box{};
    if (!FPDFText_GetLooseCharBox(text_page.get(), i, &box)) continue;
    const Rect page_box = Rect::spanning({box.left, box.bottom}, {box.right, box.top});
    // Only a box with neither width nor height is dropped; one that is flat in a single direction
    // is kept.
    if (page_box.width() == 0 && page_box.height() == 0) continue;
    c.rect = info.to_view.map_rect(page_box);
  }
  return chars;
}

std::vector<char32_t> read_page_codes(const PdfDocument& document, std::uint64_t index) {
  ScopedPage page;
  ScopedTextPage text_page;
  if (!load_page_and_text(document, index, page, text_page)) return {};
  return text_page_codes(text_page.get());
}

std::vector<TextLine> read_text_lines(const PdfDocument& document, std::uint64_t index) {
  ScopedPage page;
  ScopedTextPage text_page;
  if (!load_page_and_text(document, index, page, text_page)) return {};
  const PageGeometry info = compute_page_info(page.get());
  // The determinant is the factor by which areas grow, so its root is the length scale whatever
  // the page's rotation: a doubling gives 4, hence 2.
  const float view_scale = std::sqrt(std::fabs(info.to_view.determinant()));
  // Built once for the page; calling text_object_font_name per object would scan all characters
  // each time.
  const FontNameIndex font_names(text_page.get());

  std::vector<TextRecord> records;
  const int count = FPDFPage_CountObjects(page.get());
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page.get(), i);
    if (!object || FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_TEXT) continue;
    TextRecord record;
    record.object = static_cast<std::size_t>(i);
    record.text = text_object_text(object, text_page.get());
    // Objects of white space alone are left out; where they stood, the gap test in
    // join_text_records can put a space back.
    if (trim_white_space(record.text).empty()) continue;
    if (!object_view_box(object, info, record.rect)) continue;
    if (record.rect.width() == 0 || record.rect.height() == 0) continue;

    float font_size = 0;
    if (!FPDFTextObj_GetFontSize(object, &font_size)) font_size = 0;
    FS_MATRIX m{};
    // A missing matrix gives 0, which makes text_object_size fall back to the box height, already
    // known here to be non-zero.
    const float matrix_d = FPDFPageObj_GetMatrix(object, &m) ? m.d : 0.0f;
    record.size = text_object_size(font_size, matrix_d, view_scale, record.rect.height());
    record.color = fill_color_of(object);
    record.style = read_font_style(FPDFTextObj_GetFont(object), font_names.name_for(object));
    records.push_back(std::move(record));
  }
  return join_text_records(std::move(records));
}

// PDFium gave up on the page (out of memory, say): it reads as having no text.
std::vector<PageChar> extract_page_text(const PdfDocument& document, std::uint64_t index) try {
  return read_page_text(document, index);
} catch (const std::exception&) {
  return {};
}

std::vector<char32_t> extract_page_codes(const PdfDocument& document, std::uint64_t index) try {
  return read_page_codes(document, index);
} catch (const std::exception&) {
  return {};
}

std::vector<TextLine> extract_text_lines(const PdfDocument& document, std::uint64_t index) try {
  return read_text_lines(document, index);
} catch (const std::exception&) {
  return {};
}

// With a font size of 12, a matrix value of 1, a scale of 1 and a box 10 high, z is 12, between 6
// and 30, and is used. A mirrored matrix value of -1 gives -12, so the result is 10; zero and NaN
// also end at the box height.
float text_object_size(float font_size, float matrix_d, float view_scale, float box_height) {
  const float z = font_size * matrix_d * view_scale;
  return (0.6f * box_height < z && z < 3.0f * box_height) ? z : box_height;
}

std::vector<TextLine> join_text_records(std::vector<TextRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const TextRecord& a, const TextRecord& b) {
    return total_order_key(a.rect.min.x) < total_order_key(b.rect.min.x);
  });
  std::vector<TextLine> lines;
  for (TextRecord& r : records) {
    TextLine* match = nullptr;
    // Searches from the newest line backwards, so the most recently started line that fits takes
    // the record.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      const float j = min_of_sizes(line->size, r.size);
      const float gap = r.rect.min.x - line->rect.max.x;
      const float centre_gap = std::fabs(line->rect.center().y - r.rect.center().y);
      // With a smaller size of 10, the record may overlap the line by just under 6 or start just
      // under 11 beyond it, with centres less than 3.5 apart.
      if (-0.6f * j < gap && gap < 1.1f * j && centre_gap < 0.35f * j) {
        match = &*line;
        break;
      }
    }
    if (match) {
      // Measured before the line's box grows to include the record. On a line of size 12 a space
      // is added from a gap above 1.8.
      const float gap = r.rect.min.x - match->rect.max.x;
      std::string_view joined = r.text;
      // PDFium ends an object's text with a space of its own when the next object lies apart,
      // though that object may start with its real space: one space stands between them.
      if (ends_with_space(match->text)) joined = trim_white_space_start(joined);
      else if (gap > 0.15f * match->size && !starts_with_space(joined)) match->text += ' ';
      match->text += joined;
      // The united box moves the right edge and possibly the centre that the next record is
      // compared with, while size, colour and style stay those of the first object.
      match->rect = match->rect.united(r.rect);
      match->objects.push_back(r.object);
    } else {
      lines.push_back(TextLine{{r.object}, std::move(r.text), r.rect, r.size, r.color, r.style});
    }
  }
  // Trimming waits until all records are joined, since a trailing space decides above whether
  // another one is needed.
  for (TextLine& line : lines) line.text = std::string(trim_white_space(line.text));
  return lines;
}

// ---- Fonts ----

FontStyle font_style_from(std::string_view base_font_name, int weight, int flags) {
  std::string name(base_font_name);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  // A negative value such as -1 has its high bits set and would otherwise read as italic, fixed
  // pitch and serif at once.
  if (flags < 0) flags = 0;
  FontStyle style;
  style.bold = contains_any(name, {"bold", "black", "heavy", "semibold", "demi"}) ||
               weight == 600 || weight == 700 || weight == 800 || weight == 900;
  style.italic = contains_any(name, {"italic", "oblique"}) || (flags & FPDF_FONTFLAG_ITALIC) != 0;
  style.fixed_pitch = contains_any(name, {"courier", "mono", "consol"}) || (flags & FPDF_FONTFLAG_FIXEDPITCH) != 0;
  // The sans names are tested before the serif ones because "sans-serif" also contains "serif".
  // Fixed pitch comes first of all, so such a style is never marked serif; the descriptor flag
  // counts only when no name matches.
  if (style.fixed_pitch ||
      contains_any(name, {"sans", "arial", "helvetica", "verdana", "calibri", "segoe", "roboto", "liberation s"}))
    style.serif = false;
  else if (contains_any(name, {"times", "serif", "georgia", "garamond", "cambria", "book", "minion", "palatino"}))
    style.serif = true;
  else
    style.serif = (flags & FPDF_FONTFLAG_SERIF) != 0;
  return style;
}

FontStyle read_font_style(FPDF_FONT font, std::string_view base_font_name) {
  // Without a font handle the name alone decides, as a weight of -1 is not bold and flags of 0 set
  // nothing.
  if (!font) return font_style_from(base_font_name, -1, 0);
  return font_style_from(base_font_name, FPDFFont_GetWeight(font), FPDFFont_GetFlags(font));
}

// Indexes the whole text page for a single lookup, which suits one object but not a loop over
// many.
std::string text_object_font_name(FPDF_TEXTPAGE text_page, FPDF_PAGEOBJECT text_object) {
  if (!text_page || !text_object) return {};
  return FontNameIndex(text_page).name_for(text_object);
}

FontStyle read_text_object_style(FPDF_TEXTPAGE text_page, FPDF_PAGEOBJECT text_object) {
  return read_font_style(FPDFTextObj_GetFont(text_object), text_object_font_name(text_page, text_object));
}

const char* builtin_font_name(const FontStyle& style) {
  // rows: regular, italic, bold, bold italic
  static constexpr const char* COURIER[] = {"Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique"};
  static constexpr const char* TIMES[] = {"Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic"};
  static constexpr const char* HELVETICA[] = {"Helvetica", "Helvetica-Oblique", "Helvetica-Bold",
                                              "Helvetica-BoldOblique"};
  // Bold adds 2 and italic adds 1, so bold italic picks column 3. The order of the names in the
  // tables must follow this.
  const int column = (style.bold ? 2 : 0) + (style.italic ? 1 : 0);
  if (style.fixed_pitch) return COURIER[column];
  if (style.serif) return TIMES[column];
  return HELVETICA[column];
}

FPDF_FONT builtin_font_for_style(const FontStyle& style, FPDF_DOCUMENT document) {
  return FPDFText_LoadStandardFont(document, builtin_font_name(style));
}

}  // namespace qv
