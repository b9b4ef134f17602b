#include "pdf/text_edit.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pdf/document_commands.hpp"
#include "pdf/document_state.hpp"
#include "pdf/font_objects.hpp"
#include "pdf/fonts.hpp"
#include "pdf/pdfium_handles.hpp"
#include "pdf/page_operations.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

using namespace pdfium;

namespace {

using Failure = std::unexpected<std::string>;

// The characters Windows-1252 places at 0x80..0x9F.
constexpr std::array<char16_t, 27> WINANSI_HIGH{
    u'€', u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', u'Ž', u'‘',
    u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', u'ž', u'Ÿ'};

bool is_winansi_char(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
  return c <= 0xFFFF && std::find(WINANSI_HIGH.begin(), WINANSI_HIGH.end(), static_cast<char16_t>(c)) != WINANSI_HIGH.end();
}

bool needs_glyph(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !is_white_space(c); }

// Answers whether a font file has a glyph for a character, through its Unicode character map.
class GlyphCoverage {
 public:
  explicit GlyphCoverage(const SharedBytes& font) {
    if (!font || font->empty() || FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    if (FT_New_Memory_Face(library_, font->data(), static_cast<FT_Long>(font->size()), 0, &face_) != 0 ||
        FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) {
      if (face_) FT_Done_Face(face_);
      face_ = nullptr;
    }
  }
  ~GlyphCoverage() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  GlyphCoverage(const GlyphCoverage&) = delete;
  GlyphCoverage& operator=(const GlyphCoverage&) = delete;

  bool usable() const { return face_ != nullptr; }
  bool has(char32_t c) const { return face_ && FT_Get_Char_Index(face_, c) != 0; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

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

ScopedPage load_edit_page(FPDF_DOCUMENT document, std::uint64_t page) {
  if (!fits_int(page)) return nullptr;
  return load_page(document, static_cast<int>(page));
}

// Checks the listed objects and reads the first one's look; the page is only read.
std::expected<TextLook, std::string> read_line_look(FPDF_DOCUMENT document, std::uint64_t page_index,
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

  TextLook look;
  // The font handle belongs to the text object: read, never closed.
  if (ScopedTextPage text_page = load_text_page(page.get()))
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
  return look;
}

// The standard font of the style for Windows-1252 text, else the embedded Arial stand-in of
// the style's weight, falling back to the standard font when it is missing or refused.
ScopedFont choose_font(FPDF_DOCUMENT document, const std::string& text, const FontStyle& style) {
  if (!is_winansi_text(text))
    if (ScopedFont arial = load_embedded_arial(document, style.bold, text)) return arial;
  return ScopedFont(builtin_font_for_style(style, document));
}

// Removes the listed objects, highest index first so the lower ones stay valid.
std::expected<void, std::string> remove_objects(FPDF_PAGE page, std::vector<std::size_t> objects) {
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    const int count = FPDFPage_CountObjects(page);
    if (!fits_int(*it) || static_cast<int>(*it) >= count) return Failure(engine_call_failed("FPDFPage_GetObject"));
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, static_cast<int>(*it));
    if (!object) return Failure(engine_call_failed("FPDFPage_GetObject"));
    if (!FPDFPage_RemoveObject(page, object)) return Failure(engine_call_failed("FPDFPage_RemoveObject"));
    FPDFPageObj_Destroy(object);  // ours again after the removal
  }
  return {};
}

// The replacement object, inserted into the page. This engine cannot insert at a position, so
// it is added last and drawn on top of the page's other objects.
std::expected<void, std::string> insert_replacement(FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_FONT font,
                                                    const TextLook& look, const std::string& text) {
  ScopedPageObject object(FPDFPageObj_CreateTextObj(document, font, look.size));
  if (!object) return Failure(engine_call_failed("FPDFPageObj_CreateTextObj"));
  const std::u16string utf16 = utf16_from_utf8(text);
  if (!FPDFText_SetText(object.get(), utf16.c_str())) return Failure(engine_call_failed("FPDFText_SetText"));
  if (look.render_mode && !FPDFTextObj_SetTextRenderMode(object.get(), *look.render_mode))
    return Failure(engine_call_failed("FPDFTextObj_SetTextRenderMode"));
  if (!FPDFPageObj_SetFillColor(object.get(), look.color.r, look.color.g, look.color.b, look.color.a))
    return Failure(engine_call_failed("FPDFPageObj_SetFillColor"));
  const FS_MATRIX& m = look.matrix;
  FPDFPageObj_Transform(object.get(), m.a, m.b, m.c, m.d, m.e, m.f);
  if (!insert_page_object(page, std::move(object))) return Failure(engine_call_failed("FPDFPage_InsertObject"));
  return {};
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
  const std::string missing = characters_without_font(text, session->line.style.bold);
  const std::size_t undo_before = state.undo.size();
  run_document_command(state, EditText{session->line.objects, std::move(text), session->page});
  if (state.undo.size() > undo_before && !missing.empty())
    state.status = std::string(tr("These characters cannot be shown with the installed fonts: ",
                                  "Diese Zeichen können mit den installierten Schriften nicht dargestellt werden: ")) +
                   missing;
}

// ---- The page operation ----

std::expected<void, std::string> apply_text_edit(Document& document, std::uint64_t page,
                                                 const std::vector<std::size_t>& objects, const std::string& text) {
  FPDF_DOCUMENT pdf = document.pdf.get();
  auto look = read_line_look(pdf, page, objects);
  if (!look) return Failure(std::move(look.error()));

  const std::string trimmed(trim_white_space_end(text));
  const bool deleting = trim_white_space(trimmed).empty();  // a blank text deletes the line
  {
    // The font goes after the page is closed and before the document is: the new text object
    // keeps its own reference.
    ScopedFont font;
    if (!deleting) {
      font = choose_font(pdf, trimmed, look->style);
      if (!font) return Failure(engine_call_failed("FPDFText_LoadStandardFont"));
    }
    ScopedPage edited = load_edit_page(pdf, page);
    if (!edited) return Failure(engine_call_failed("FPDF_LoadPage"));
    if (auto removed = remove_objects(edited.get(), objects); !removed) return removed;
    if (!deleting)
      if (auto inserted = insert_replacement(pdf, edited.get(), font.get(), *look, trimmed); !inserted) return inserted;
    if (!FPDFPage_GenerateContent(edited.get())) return Failure(engine_call_failed("FPDFPage_GenerateContent"));
  }
  if (auto committed = commit_document(document); !committed) return committed;
  // PDFium's save keeps the replaced objects and earlier embedded fonts (a whole font file per
  // edit); a rewrite keeps only what the pages still use. The committed bytes stand either way.
  (void)compact_document(document, page);
  return {};
}

// ---- Characters and fonts ----

bool is_winansi_text(std::string_view text) {
  const std::u32string chars = utf32_from_utf8(text);
  return std::all_of(chars.begin(), chars.end(), is_winansi_char);
}

std::string characters_without_font(std::string_view text, bool bold) {
  if (is_winansi_text(text)) return {};
  const GlyphCoverage coverage(arial_font_bytes(bold));
  std::u32string missing;
  for (char32_t c : utf32_from_utf8(text)) {
    if (!needs_glyph(c) || missing.find(c) != missing.npos) continue;
    const bool shown = coverage.usable() ? coverage.has(c) : is_winansi_char(c);
    if (!shown) missing.push_back(c);
  }
  std::string out;
  for (char32_t c : missing) append_utf8(out, c);
  return out;
}

}  // namespace qv
