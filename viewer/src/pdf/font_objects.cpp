/*
 * Loads the fonts that written text uses and reports characters they cannot show. An embedded font
 * travels with the exact bytes given to PDFium, and the glyph check reads those bytes; a standard
 * font has none and is checked against Windows-1252 instead.
 */
#include "pdf/font_objects.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "pdf/font_program.hpp"
#include "pdf/font_subset.hpp"
#include "pdf/fonts.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// Leaves out the control ranges below U+0020 and from U+007F to U+009F, and white space.
bool needs_glyph(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !is_white_space(c); }

}  // namespace

WritingFont load_embedded_arial(pdfium::FPDF_DOCUMENT document, bool bold, std::string_view text) {
  const SharedBytes bytes = arial_font_bytes(bold);
  if (!bytes || bytes->empty()) return {};
  std::optional<Bytes> cut = subset_font(*bytes, utf32_from_utf8(text));
  // Moving the bytes out of the optional does not empty it, so has_value() still tells whether the
  // cut succeeded.
  EmbeddedProgram program{cut ? std::move(*cut) : *bytes, cut.has_value()};
  // PDFium copies the font program into the document.
  ScopedFont font(pdfium::FPDFText_LoadFont(document, program.bytes.data(),
                                            static_cast<std::uint32_t>(program.bytes.size()),
                                            pdfium::FPDF_FONT_TRUETYPE, /*cid*/ 1));
  if (!font) return {};
  return {std::move(font), std::move(program)};
}

WritingFont load_standard_font(pdfium::FPDF_DOCUMENT document, const char* name) {
  return {ScopedFont(pdfium::FPDFText_LoadStandardFont(document, name)), std::nullopt};
}

std::u32string characters_without_glyph(std::string_view text, const WritingFont& font) {
  std::optional<FontProgram> program;
  if (font.program) program.emplace(font.program->bytes);
  std::u32string missing;
  for (char32_t c : utf32_from_utf8(text)) {
    if (!needs_glyph(c) || missing.find(c) != missing.npos) continue;
    // A cut lacks the characters its source font lacks, so glyph 0 reveals them here too. An
    // unusable program gives 0 throughout, and each character that needs a glyph is then reported.
    const bool shown = program ? program->glyph_for(c) != 0 : is_winansi_character(c);
    if (!shown) missing.push_back(c);
  }
  return missing;
}

std::string cannot_show_text(std::u32string_view characters) {
  std::string list;
  for (char32_t c : characters) {
    if (!list.empty()) list += ", ";
    std::string shown;
    append_utf8(shown, c);
    // The format string depends on the interface language, so it cannot be checked at compile
    // time. Code points are padded to four digits: é gives U+00E9.
    list += fmt::format(fmt::runtime(tr("“{}” (U+{:04X})", "„{}“ (U+{:04X})")), shown, static_cast<std::uint32_t>(c));
  }
  return std::string(tr("The font cannot show: ", "Die Schrift kann nicht darstellen: ")) + list;
}

}  // namespace qv
