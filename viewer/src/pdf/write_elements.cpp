#include "pdf/write_elements.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <tuple>
#include <type_traits>
#include <utility>

#include "pdf/embedded_fonts.hpp"
#include "pdf/font_objects.hpp"
#include "pdf/fonts.hpp"
#include "pdf/image_object.hpp"
#include "pdf/page_content_edit.hpp"
#include "pdf/pdfium_handles.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

using namespace pdfium;

// ---- Marks to records ----

namespace {

// The corners go round the rectangle, so joining them in order gives its outline and not two
// crossed triangles.
std::vector<Point> corners(const Rect& r) {
  return {{r.min.x, r.min.y}, {r.max.x, r.min.y}, {r.max.x, r.max.y}, {r.min.x, r.max.y}};
}

// One Text record per word of the laid-out text; white space separates words.
void add_words(std::vector<FlatMark>& out, std::uint64_t page, const Element::Text& text, float text_scale,
               bool arial_loaded, const TextLayouter& layouter) {
  // Laid out at the mark's own size; `text_scale` changes only the font size stored in the
  // records, not the word positions.
  const SharedLaidOutText laid_out =
      layout_text_element(layouter, arial_loaded, text.text, text.size, text.color, text.bold);
  for (const LaidOutRow& row : laid_out->rows) {
    FlatMark::Text word;
    bool in_word = false;
    auto finish_word = [&] {
      // `word` is moved from here, which is fine because the next word assigns it anew before
      // anything is appended.
      if (in_word) out.push_back({page, std::move(word)});
      in_word = false;
    };
    for (const LaidOutGlyph& glyph : row.glyphs) {
      if (is_white_space(glyph.character)) {
        finish_word();
        continue;
      }
      if (!in_word) {
        // Three offsets add up: a mark at (100, 50), a row at (0, 14) and a glyph at (20, 11)
        // start the word at (120, 75). Since each word has its own start, width differences
        // between the layout font and the written font do not build up along the row.
        word = FlatMark::Text{{}, {text.pos.x + row.pos.x + glyph.pos.x, text.pos.y + row.pos.y + glyph.pos.y},
                              text.size * text_scale, text.color, text.bold};
        in_word = true;
      }
      append_utf8(word.text, glyph.character);
    }
    // A row may end inside a word, with no white space to finish it.
    finish_word();
  }
}

}  // namespace

std::vector<FlatMark> flat_marks(const std::vector<Element>& elements, float text_scale, bool arial_loaded,
                                 const TextLayouter& layouter) {
  std::vector<FlatMark> out;
  for (const Element& element : elements) {
    const std::uint64_t page = element.page;
    if (const auto* h = std::get_if<Element::Highlight>(&element.kind)) {
      for (const Rect& r : h->rects) out.push_back({page, FlatMark::Fill{corners(r), h->color, true}});
    } else if (const auto* c = std::get_if<Element::Cover>(&element.kind)) {
      // Not multiplied: white multiplied onto the page would change nothing, so the cover would
      // hide nothing.
      out.push_back({page, FlatMark::Fill{corners(c->rect), Rgba{255, 255, 255, 255}, false}});
    } else if (const auto* ink = std::get_if<Element::Ink>(&element.kind)) {
      out.push_back({page, FlatMark::Stroke{ink->points, ink->color, ink->width}});
    } else if (const auto* t = std::get_if<Element::Text>(&element.kind)) {
      add_words(out, page, *t, text_scale, arial_loaded, layouter);
    } else if (const auto* image = std::get_if<Element::Image>(&element.kind)) {
      out.push_back({page, FlatMark::Image{image->image, image->rect}});
    }
  }
  return out;
}

std::expected<Bytes, std::string> flatten_elements(const Document& document, const std::vector<Element>& elements,
                                                   float text_scale, bool arial_loaded, const TextLayouter& layouter) {
  // A document without bytes is passed on as zero bytes, which leaves the outcome to the loader
  // and avoids dereferencing null.
  const Bytes empty;
  return write_elements(document.bytes ? *document.bytes : empty, document.password,
                        flat_marks(elements, text_scale, arial_loaded, layouter));
}

// ---- Records to page objects ----

namespace {

using Failure = std::unexpected<std::string>;

Failure element_failure(std::string_view reason) {
  return Failure(std::string(tr("Could not write element", "Element konnte nicht geschrieben werden")) + ": " +
                 std::string(reason));
}

// Liberation Sans of the weight embedded (as a CID font, which keeps characters beyond
// Latin-1) with the glyphs of `text`, else the standard Helvetica of the weight.
WritingFont load_text_font(FPDF_DOCUMENT document, bool bold, std::string_view text) {
  if (WritingFont font = load_embedded_arial(document, bold, text)) return font;
  return load_standard_font(document, bold ? "Helvetica-Bold" : "Helvetica");
}

// Both the font loading in write_elements and PageWriter::text ask this, and they must agree: a
// font is loaded only for text that passes, so text drawn under a looser test could meet a null
// font.
bool has_visible_text(const FlatMark::Text& text) { return !trim_white_space(text.text).empty(); }

// Whether the record makes a page object: a fill needs three points, a stroke one, text
// something besides white space, and an image its picture.
bool draws_something(const FlatMark& mark) {
  return std::visit([](const auto& kind) {
    using T = std::decay_t<decltype(kind)>;
    if constexpr (std::is_same_v<T, FlatMark::Fill>) return kind.points.size() >= 3;
    if constexpr (std::is_same_v<T, FlatMark::Stroke>) return !kind.points.empty();
    if constexpr (std::is_same_v<T, FlatMark::Text>) return has_visible_text(kind);
    if constexpr (std::is_same_v<T, FlatMark::Image>) return kind.image != nullptr;
  }, mark.kind);
}

// Adds records that draw something (draws_something) to a page as objects.
struct PageWriter {
  FPDF_DOCUMENT document;
  FPDF_PAGE page;
  Affine m;  // view space -> PDF page space
  FPDF_FONT regular;
  FPDF_FONT bold;

  // Inserts a finished object; the page owns it from here on.
  std::expected<void, std::string> insert(ScopedPageObject& object) {
    if (!insert_page_object(page, std::move(object))) return element_failure(engine_call_failed("FPDFPage_InsertObject"));
    return {};
  }

  std::expected<void, std::string> fill(const FlatMark::Fill& fill) {
    const Point p0 = m.apply(fill.points[0]);
    ScopedPageObject path(FPDFPageObj_CreateNewPath(p0.x, p0.y));
    if (!path) return element_failure(engine_call_failed("FPDFPageObj_CreateNewPath"));
    if (!FPDFPageObj_SetFillColor(path.get(), fill.color.r, fill.color.g, fill.color.b, fill.color.a))
      return element_failure(engine_call_failed("FPDFPageObj_SetFillColor"));
    if (!FPDFPath_SetDrawMode(path.get(), FPDF_FILLMODE_WINDING, 0))
      return element_failure(engine_call_failed("FPDFPath_SetDrawMode"));
    for (std::size_t k = 1; k < fill.points.size(); ++k) {
      const Point p = m.apply(fill.points[k]);
      if (!FPDFPath_LineTo(path.get(), p.x, p.y)) return element_failure(engine_call_failed("FPDFPath_LineTo"));
    }
    if (!FPDFPath_Close(path.get())) return element_failure(engine_call_failed("FPDFPath_Close"));
    if (fill.multiply) FPDFPageObj_SetBlendMode(path.get(), "Multiply");
    return insert(path);
  }

  std::expected<void, std::string> stroke(const FlatMark::Stroke& stroke) {
    const Point p0 = m.apply(stroke.points[0]);
    ScopedPageObject path(FPDFPageObj_CreateNewPath(p0.x, p0.y));
    if (!path) return element_failure(engine_call_failed("FPDFPageObj_CreateNewPath"));
    if (!FPDFPageObj_SetStrokeColor(path.get(), stroke.color.r, stroke.color.g, stroke.color.b, stroke.color.a))
      return element_failure(engine_call_failed("FPDFPageObj_SetStrokeColor"));
    // The on-screen width: a rotation keeps it (√|det| = 1), a scaling page map scales it.
    if (!FPDFPageObj_SetStrokeWidth(path.get(), stroke.width * std::sqrt(std::fabs(m.determinant()))))
      return element_failure(engine_call_failed("FPDFPageObj_SetStrokeWidth"));
    if (!FPDFPath_SetDrawMode(path.get(), FPDF_FILLMODE_NONE, 1))
      return element_failure(engine_call_failed("FPDFPath_SetDrawMode"));
    if (stroke.points.size() == 1) {
      // A dot: a segment too short to see, drawn with round caps.
      if (!FPDFPath_LineTo(path.get(), p0.x + 0.01f, p0.y)) return element_failure(engine_call_failed("FPDFPath_LineTo"));
    }
    for (std::size_t k = 1; k < stroke.points.size(); ++k) {
      const Point p = m.apply(stroke.points[k]);
      if (!FPDFPath_LineTo(path.get(), p.x, p.y)) return element_failure(engine_call_failed("FPDFPath_LineTo"));
    }
    if (!FPDFPageObj_SetLineCap(path.get(), FPDF_LINECAP_ROUND))
      return element_failure(engine_call_failed("FPDFPageObj_SetLineCap"));
    if (!FPDFPageObj_SetLineJoin(path.get(), FPDF_LINEJOIN_ROUND))
      return element_failure(engine_call_failed("FPDFPageObj_SetLineJoin"));
    return insert(path);
  }

  std::expected<void, std::string> text(const FlatMark::Text& text) {
    ScopedPageObject object(FPDFPageObj_CreateTextObj(document, text.bold ? bold : regular, text.size));
    if (!object) return element_failure(engine_call_failed("FPDFPageObj_CreateTextObj"));
    const std::u16string utf16 = utf16_from_utf8(text.text);
    if (!FPDFText_SetText(object.get(), utf16.c_str())) return element_failure(engine_call_failed("FPDFText_SetText"));
    if (!FPDFPageObj_SetFillColor(object.get(), text.color.r, text.color.g, text.color.b, text.color.a))
      return element_failure(engine_call_failed("FPDFPageObj_SetFillColor"));
    // Along the view's x direction, upright, the baseline starting at the mapped point.
    const Point origin = m.apply(text.pos);
    FPDFPageObj_Transform(object.get(), m.a, m.b, -m.c, -m.d, origin.x, origin.y);
    return insert(object);
  }

  std::expected<void, std::string> image(const FlatMark::Image& image) {
    auto made = new_bitmap_image_object(document, image.image->image);
    if (!made) return element_failure(made.error());
    ScopedPageObject object = std::move(*made);
    // The unit square onto the rectangle, upright; its lower-left corner is the view's
    // bottom-left (min x, max y).
    const float w = image.rect.width(), h = image.rect.height();
    const Point origin = m.apply({image.rect.min.x, image.rect.max.y});
    FPDFPageObj_Transform(object.get(), w * m.a, w * m.b, -h * m.c, -h * m.d, origin.x, origin.y);
    return insert(object);
  }

  std::expected<void, std::string> add(const FlatMark& mark) {
    return std::visit([&](const auto& kind) -> std::expected<void, std::string> {
      using T = std::decay_t<decltype(kind)>;
      // One branch per alternative of the variant. A new alternative needs its own, or the visitor
      // would end without returning a value.
      if constexpr (std::is_same_v<T, FlatMark::Fill>) return fill(kind);
      if constexpr (std::is_same_v<T, FlatMark::Stroke>) return stroke(kind);
      if constexpr (std::is_same_v<T, FlatMark::Text>) return text(kind);
      if constexpr (std::is_same_v<T, FlatMark::Image>) return image(kind);
    }, mark.kind);
  }
};

}  // namespace

std::expected<Bytes, std::string> write_elements(std::span<const std::uint8_t> bytes,
                                                 const std::optional<std::string>& password,
                                                 const std::vector<FlatMark>& marks) {
  auto opened = load_pdf_bytes(bytes, password);
  if (!opened) {
    if (opened.error().password_required()) return Failure(std::string(tr("Password required", "Passwort erforderlich")));
    return Failure(std::move(opened.error().text));
  }
  FPDF_DOCUMENT document = opened->get();
  const int page_count = std::max(FPDF_GetPageCount(document), 0);
  auto written = [&](const FlatMark& mark) {
    return mark.page < static_cast<std::uint64_t>(page_count) && draws_something(mark);
  };
  // The pages that get marks, in order.
  std::vector<std::uint64_t> pages;
  for (const FlatMark& mark : marks)
    if (written(mark)) pages.push_back(mark.page);
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.empty()) return Bytes(bytes.begin(), bytes.end());

  // The marks are made as page objects on pages of a document of their own, one for each page
  // that gets marks, in the coordinates of that page; those pages are then drawn over the
  // document's (draw_over_pages), which leaves the document's own content as it is written and
  // starts the marks from the page's first graphics state, whatever its content leaves in effect.
  PdfDocument drawing = PdfDocument::adopt(FPDF_CreateNewDocument());
  if (!drawing) return Failure(engine_call_failed("FPDF_CreateNewDocument"));

  // Each weight is loaded (and its font file embedded, with the glyphs of all its text) once, and
  // only when text of that weight will be written. Text the font cannot show fails the call
  // rather than going missing from the page.
  std::string regular_text, bold_text;
  for (const FlatMark& mark : marks)
    if (const auto* text = std::get_if<FlatMark::Text>(&mark.kind); text && written(mark))
      (text->bold ? bold_text : regular_text) += text->text;
  WritingFont regular, bold;
  std::vector<const EmbeddedProgram*> programs;
  for (auto [font, text, is_bold] : {std::tuple{&regular, &regular_text, false}, {&bold, &bold_text, true}}) {
    if (text->empty()) continue;
    *font = load_text_font(drawing.get(), is_bold, *text);
    if (const std::u32string missing = characters_without_glyph(*text, *font); !missing.empty())
      return element_failure(cannot_show_text(missing));
    if (font->program) programs.push_back(&*font->program);
  }

  for (std::size_t at = 0; at < pages.size(); ++at) {
    const std::uint64_t index = pages[at];
    auto geometry = load_page_geometry(*opened, index);
    if (!geometry) return Failure(engine_call_failed("FPDF_LoadPage"));
    ScopedPage page(FPDFPage_New(drawing.get(), static_cast<int>(at), geometry->width, geometry->height));
    if (!page) return Failure(engine_call_failed("FPDFPage_New"));
    PageWriter writer{drawing.get(), page.get(), geometry->to_page, regular.font.get(), bold.font.get()};
    for (const FlatMark& mark : marks) {
      if (mark.page != index || !written(mark)) continue;
      if (auto added = writer.add(mark); !added) return Failure(std::move(added.error()));
    }
    if (!FPDFPage_GenerateContent(page.get())) return element_failure(engine_call_failed("FPDFPage_GenerateContent"));
  }
  auto saved = save_pdf_bytes(drawing.get());
  if (saved && !programs.empty()) {
    std::vector<std::uint64_t> drawn(pages.size());
    std::iota(drawn.begin(), drawn.end(), 0);
    saved = complete_embedded_fonts(*saved, std::nullopt, drawn, programs);
  }
  if (!saved) return saved;
  return draw_over_pages(bytes, password, pages, *saved);
}

}  // namespace qv
