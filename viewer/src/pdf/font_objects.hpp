#pragma once
// PDFium font objects that we load into a document ourselves for text we write, the owning
// handle for them, and which characters they can show. Handles from FPDFTextObj_GetFont belong
// to their text object and are never put in one.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "pdf/bytes.hpp"
#include "pdf/pdfium.hpp"

namespace qv {

// Releases our reference with FPDFFont_Close. Text objects made with the font keep their own,
// so the handle may go once they exist.
struct PdfiumFontCloser {
  void operator()(pdfium::FPDF_FONT font) const { pdfium::FPDFFont_Close(font); }
};
using ScopedFont = std::unique_ptr<std::remove_pointer_t<pdfium::FPDF_FONT>, PdfiumFontCloser>;

// The font file a document embeds for a font we loaded: the bytes PDFium was given, and whether
// they are a cut of the font (a subset) or the whole file.
struct EmbeddedProgram {
  Bytes bytes;
  bool subset = false;
};

// A font we write text with: the handle, and for an embedded font its program. Without a
// program it is a standard font, which shows the characters of Windows-1252.
struct WritingFont {
  ScopedFont font;
  std::optional<EmbeddedProgram> program;

  explicit operator bool() const { return font != nullptr; }
};

// The Arial stand-in of the weight (arial_font_bytes) embedded into `document` as a CID
// TrueType font, cut down to the glyphs of `text` (UTF-8): text written with the font may use
// those characters only. Should the font not be cut, the whole file is embedded. Empty when the
// font is not installed or PDFium refuses it. Each call embeds a font of its own, so a later
// edit never meets a cut that lacks its characters.
WritingFont load_embedded_arial(pdfium::FPDF_DOCUMENT document, bool bold, std::string_view text);

// A standard font of the document (FPDFText_LoadStandardFont); empty when PDFium refuses it.
WritingFont load_standard_font(pdfium::FPDF_DOCUMENT document, const char* name);

// The characters of `text` (UTF-8) that `font` has no glyph for, each once, in order of
// appearance; white space and control characters are not counted.
std::u32string characters_without_glyph(std::string_view text, const WritingFont& font);

// The error naming characters the font cannot show, each with its code point:
// "The font cannot show: “東” (U+6771), “京” (U+4EAC)".
std::string cannot_show_text(std::u32string_view characters);

}  // namespace qv
