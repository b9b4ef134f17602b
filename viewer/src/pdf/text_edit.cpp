#include "pdf/text_edit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "pdf/document_commands.hpp"
#include "pdf/document_state.hpp"
#include "pdf/embedded_fonts.hpp"
#include "pdf/font_objects.hpp"
#include "pdf/page_content_edit.hpp"
#include "pdf/pdfium_handles.hpp"
#include "pdf/qpdf_file.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

using namespace pdfium;

namespace {

using Failure = std::unexpected<std::string>;

bool fits_int(std::uint64_t value) { return value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()); }

bool is_text_object(FPDF_PAGEOBJECT object) { return object && FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_TEXT; }

// What the replacement takes over from the first object of the line.
struct TextLook {
  FontStyle style;
  FS_MATRIX matrix{};
  float size = 0;
  Rgba color{0, 0, 0, 255};
  std::optional<int> render_mode;
};

// What an edit must leave as it was of another object of the page.
struct ObjectPrint {
  int type = FPDF_PAGEOBJ_UNKNOWN;
  std::optional<FS_RECTF> bounds;
  std::optional<FS_MATRIX> matrix;
  std::string text;  // of a text object, as compared (compared_text)
};

// The text as compared between two readings: PDFium's text reading adds spaces and line breaks
// by the neighbours of an object, joins a word broken by a hyphen at the end of a line with the
// next line and writes the Latin ligatures as their letters, so white space and hyphens do not
// count and ligatures count as their letters.
std::string compared_text(std::string_view text) {
  static constexpr std::array<std::string_view, 7> LIGATURES{"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  std::string out;
  for (char32_t c : utf32_from_utf8(text)) {
    if (c >= 0xFB00 && c <= 0xFB06)
      out += LIGATURES[c - 0xFB00];
    else if (!is_white_space(c) && c != U'-' && c != 0x00AD && c != 0x2010 && c != 0x02 && c != 0xFFFE)
      append_utf8(out, c);
  }
  return out;
}

std::string object_text(FPDF_TEXTPAGE text_page, FPDF_PAGEOBJECT object) {
  if (!text_page) return {};
  const unsigned long length = FPDFTextObj_GetText(object, text_page, nullptr, 0);
  if (length < 2) return {};
  std::u16string text(length / 2, u'\0');
  FPDFTextObj_GetText(object, text_page, text.data(), static_cast<unsigned long>(text.size() * 2));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return compared_text(utf8_from_utf16(text));
}

// Every object of the page; the texts read through `text_page` (none without one).
std::vector<ObjectPrint> page_objects(FPDF_PAGE page, FPDF_TEXTPAGE text_page) {
  std::vector<ObjectPrint> prints;
  const int count = std::max(FPDFPage_CountObjects(page), 0);
  prints.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, i);
    ObjectPrint print;
    print.type = object ? FPDFPageObj_GetType(object) : FPDF_PAGEOBJ_UNKNOWN;
    FS_RECTF bounds{};
    if (object && FPDFPageObj_GetBounds(object, &bounds.left, &bounds.bottom, &bounds.right, &bounds.top))
      print.bounds = bounds;
    FS_MATRIX matrix{};
    if (object && FPDFPageObj_GetMatrix(object, &matrix)) print.matrix = matrix;
    if (print.type == FPDF_PAGEOBJ_TEXT) print.text = object_text(text_page, object);
    prints.push_back(std::move(print));
  }
  return prints;
}

bool near(float a, float b) { return std::fabs(a - b) <= 0.01f + 1e-5f * std::fabs(a); }

bool same_matrix(const std::optional<FS_MATRIX>& a, const std::optional<FS_MATRIX>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return near(a->a, b->a) && near(a->b, b->b) && near(a->c, b->c) && near(a->d, b->d) && near(a->e, b->e) &&
         near(a->f, b->f);
}

bool same_object(const ObjectPrint& a, const ObjectPrint& b) {
  if (a.type != b.type || a.bounds.has_value() != b.bounds.has_value() || !same_matrix(a.matrix, b.matrix))
    return false;
  if (a.bounds && !(near(a.bounds->left, b.bounds->left) && near(a.bounds->right, b.bounds->right) &&
                    near(a.bounds->top, b.bounds->top) && near(a.bounds->bottom, b.bounds->bottom)))
    return false;
  // PDFium's text reading drops a text object drawn over another with the same text; with that
  // one gone, the one under it is read again.
  return a.text.empty() || b.text.empty() || a.text == b.text;
}

// The line read from the live page: the first object's look, and what every object of the
// page is. Nothing is changed.
struct LineOnPage {
  TextLook look;
  std::vector<ObjectPrint> objects;
};

ScopedPage load_edit_page(FPDF_DOCUMENT document, std::uint64_t page) {
  if (!fits_int(page)) return nullptr;
  return load_page(document, static_cast<int>(page));
}

// Checks the listed objects and reads the first one's look; the page is only read.
std::expected<LineOnPage, std::string> read_line(FPDF_DOCUMENT document, std::uint64_t page_index,
                                                 const std::vector<std::size_t>& objects) {
  ScopedPage page = load_edit_page(document, page_index);
  if (!page) return Failure(engine_call_failed("FPDF_LoadPage"));
  auto object_at = [&](std::size_t index) -> FPDF_PAGEOBJECT {
    return fits_int(index) ? FPDFPage_GetObject(page.get(), static_cast<int>(index)) : nullptr;
  };
  FPDF_PAGEOBJECT first = objects.empty() ? nullptr : object_at(objects.front());
  if (!first) return Failure(engine_call_failed("FPDFPage_GetObject"));
  if (!is_text_object(first)) return Failure(std::string("kein Textobjekt"));
  for (std::size_t index : objects)
    if (!is_text_object(object_at(index)))
      return Failure(std::string(tr("The text has changed.", "Der Text hat sich verändert.")));

  LineOnPage line;
  TextLook& look = line.look;
  const ScopedTextPage text_page = load_text_page(page.get());
  // The font handle belongs to the text object: read, never closed.
  if (text_page)
    look.style = read_text_object_style(text_page.get(), first);
  else
    look.style = read_font_style(FPDFTextObj_GetFont(first), {});
  if (!FPDFPageObj_GetMatrix(first, &look.matrix)) return Failure(engine_call_failed("FPDFPageObj_GetMatrix"));
  if (!FPDFTextObj_GetFontSize(first, &look.size)) return Failure(engine_call_failed("FPDFTextObj_GetFontSize"));
  unsigned int r = 0, g = 0, b = 0, a = 0;
  if (FPDFPageObj_GetFillColor(first, &r, &g, &b, &a))
    look.color = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                  static_cast<std::uint8_t>(a)};
  const int mode = FPDFTextObj_GetTextRenderMode(first);
  if (mode >= FPDF_TEXTRENDERMODE_FILL && mode <= FPDF_TEXTRENDERMODE_LAST) look.render_mode = mode;
  line.objects = page_objects(page.get(), text_page.get());
  return line;
}

// The text matrix that shows an upright font's glyphs the way a font with these glyph axes
// showed them under `matrix` (a Type3 bitmap font drawn with a flipped matrix, say).
FS_MATRIX turned(const FS_MATRIX& matrix, const GlyphAxes& axes) {
  auto f = [](double v) { return static_cast<float>(v); };
  return {f(axes.a * matrix.a + axes.b * matrix.c), f(axes.a * matrix.b + axes.b * matrix.d),
          f(axes.c * matrix.a + axes.d * matrix.c), f(axes.c * matrix.b + axes.d * matrix.d), matrix.e, matrix.f};
}

// The standard font of the style for Windows-1252 text, else the embedded Arial stand-in of
// the style's weight, falling back to the standard font when it is missing or refused.
WritingFont choose_font(FPDF_DOCUMENT document, const std::string& text, const FontStyle& style) {
  if (!is_winansi_text(text))
    if (WritingFont arial = load_embedded_arial(document, style.bold, text)) return arial;
  return WritingFont{ScopedFont(builtin_font_for_style(style, document)), std::nullopt};
}

// A one-page PDF holding only the replacement text object, written by PDFium, with its font's
// objects completed: the content drawn over the edited page.
std::expected<Bytes, std::string> replacement_overlay(const TextLook& look, const std::string& text) {
  PdfDocument scratch = PdfDocument::adopt(FPDF_CreateNewDocument());
  if (!scratch) return Failure(engine_call_failed("FPDF_CreateNewDocument"));
  std::optional<EmbeddedProgram> program;
  {
    // The font goes after the page is closed and before the document is: the text object keeps
    // its own reference.
    WritingFont font = choose_font(scratch.get(), text, look.style);
    if (!font) return Failure(engine_call_failed("FPDFText_LoadStandardFont"));
    if (const std::u32string missing = characters_without_glyph(text, font); !missing.empty())
      return Failure(cannot_show_text(missing));
    ScopedPage page(FPDFPage_New(scratch.get(), 0, 612, 792));
    if (!page) return Failure(engine_call_failed("FPDFPage_New"));
    ScopedPageObject object(FPDFPageObj_CreateTextObj(scratch.get(), font.font.get(), look.size));
    if (!object) return Failure(engine_call_failed("FPDFPageObj_CreateTextObj"));
    const std::u16string utf16 = utf16_from_utf8(text);
    if (!FPDFText_SetText(object.get(), utf16.c_str())) return Failure(engine_call_failed("FPDFText_SetText"));
    if (look.render_mode && !FPDFTextObj_SetTextRenderMode(object.get(), *look.render_mode))
      return Failure(engine_call_failed("FPDFTextObj_SetTextRenderMode"));
    if (!FPDFPageObj_SetFillColor(object.get(), look.color.r, look.color.g, look.color.b, look.color.a))
      return Failure(engine_call_failed("FPDFPageObj_SetFillColor"));
    const FS_MATRIX& m = look.matrix;
    FPDFPageObj_Transform(object.get(), m.a, m.b, m.c, m.d, m.e, m.f);
    if (!insert_page_object(page.get(), std::move(object))) return Failure(engine_call_failed("FPDFPage_InsertObject"));
    if (!FPDFPage_GenerateContent(page.get())) return Failure(engine_call_failed("FPDFPage_GenerateContent"));
    program = std::move(font.program);
  }
  auto saved = save_pdf_bytes(scratch.get());
  if (!saved || !program) return saved;
  return complete_embedded_fonts(*saved, std::nullopt, {0}, {&*program});
}

// Whether the edited page holds exactly the objects it held without the removed ones, each as
// it was, followed by the replacement (when there is one) with its text at the line's place.
bool edit_is_exact(const PdfDocument& edited, std::uint64_t page_index, const LineOnPage& line,
                   const std::vector<std::size_t>& removed, const std::optional<std::string>& replacement) {
  ScopedPage page = load_edit_page(edited.get(), page_index);
  if (!page) return false;
  const std::vector<ObjectPrint> now = page_objects(page.get(), load_text_page(page.get()).get());
  std::vector<ObjectPrint> kept;
  for (std::size_t i = 0; i < line.objects.size(); ++i)
    if (!std::binary_search(removed.begin(), removed.end(), i)) kept.push_back(line.objects[i]);
  if (now.size() != kept.size() + (replacement ? 1 : 0)) return false;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (!same_object(kept[i], now[i])) return false;
  if (!replacement) return true;
  const ObjectPrint& added = now.back();
  return added.type == FPDF_PAGEOBJ_TEXT && same_matrix(added.matrix, line.look.matrix) &&
         added.text == compared_text(*replacement);
}

}  // namespace

// ---- The open edit ----

void begin_text_edit(DocumentState& state, std::uint64_t page, std::optional<TextLine> line, bool page_has_lines) {
  if (!line) {
    state.status = page_has_lines
                       ? tr("No text here – tap one of the outlined lines.",
                            "Hier ist kein Text – auf eine umrahmte Zeile tippen.")
                       : tr("There is no editable text on this page (e.g. a scanned page).",
                            "Auf dieser Seite gibt es keinen änderbaren Text (z. B. gescannte Seite).");
    return;
  }
  std::string text = line->text;
  state.text_edit = TextEditSession{std::move(*line), std::move(text), page, true};
  state.status.clear();
}

void finish_text_edit_session(DocumentState& state, bool apply) {
  std::optional<TextEditSession> session = std::exchange(state.text_edit, std::nullopt);
  if (!session) return;
  std::string text(trim_white_space_end(session->edited));
  if (!apply || text == session->line.text) return;
  run_document_command(state, EditText{session->line.objects, std::move(text), session->page});
}

// ---- The page operation ----

std::expected<void, std::string> apply_text_edit(Document& document, std::uint64_t page,
                                                 const std::vector<std::size_t>& objects, const std::string& text) {
  auto line = read_line(document.pdf.get(), page, objects);
  if (!line) return Failure(std::move(line.error()));

  const std::string trimmed(trim_white_space_end(text));
  const bool deleting = trim_white_space(trimmed).empty();  // a blank text deletes the line
  std::vector<ContentObject> on_page;
  for (const ObjectPrint& object : line->objects) on_page.push_back({object.type, object.matrix});
  std::vector<std::size_t> removed = objects;
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());

  // The line's operators are taken out of the page's content where they stand; the result must
  // show every other object exactly as before, or the document stays as it is.
  auto content = PageContentEdit::take_out(span_of(document.bytes), document.password, page, on_page, removed);
  if (!content) return Failure(std::move(content.error()));
  TextLook& look = line->look;
  if (const std::optional<GlyphAxes> axes = content->first_removed_glyph_axes()) look.matrix = turned(look.matrix, *axes);
  std::optional<Bytes> overlay;
  if (!deleting) {
    auto made = replacement_overlay(look, trimmed);
    if (!made) return Failure(std::move(made.error()));
    overlay = std::move(*made);
  }
  auto edited = content->write(overlay);
  if (!edited) return Failure(std::move(edited.error()));
  SharedBytes bytes = share_bytes(std::move(*edited));
  auto reread = load_pdf_bytes(bytes, document.password);
  if (!reread) return Failure(std::move(reread.error().text));
  if (!edit_is_exact(*reread, page, *line, removed, deleting ? std::nullopt : std::optional<std::string>(trimmed)))
    return Failure(content_edit_refused_text());
  return load_document_bytes(document, std::move(bytes));
}

// ---- Characters ----

bool is_winansi_text(std::string_view text) {
  const std::u32string chars = utf32_from_utf8(text);
  return std::all_of(chars.begin(), chars.end(), is_winansi_character);
}

}  // namespace qv
