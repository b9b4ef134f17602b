#pragma once
// PDFium font objects that we load into a document ourselves, and the owning handle for them.
// Handles from FPDFTextObj_GetFont belong to their text object and are never put in one.

#include <memory>
#include <string_view>
#include <type_traits>

#include "pdf/pdfium.hpp"

namespace qv {

// Releases our reference with FPDFFont_Close. Text objects made with the font keep their own,
// so the handle may go once they exist.
struct PdfiumFontCloser {
  void operator()(pdfium::FPDF_FONT font) const { pdfium::FPDFFont_Close(font); }
};
using ScopedFont = std::unique_ptr<std::remove_pointer_t<pdfium::FPDF_FONT>, PdfiumFontCloser>;

// The Arial stand-in of the weight (arial_font_bytes) embedded into `document` as a CID
// TrueType font, cut down to the glyphs of `text` (UTF-8): text written with the font may use
// those characters only. Should the font not be cut, the whole file is embedded. Empty when the
// font is not installed or PDFium refuses it. Each call embeds a font of its own, so a later
// edit never meets a cut that lacks its characters.
ScopedFont load_embedded_arial(pdfium::FPDF_DOCUMENT document, bool bold, std::string_view text);

}  // namespace qv
