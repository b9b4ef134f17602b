#pragma once
// PDFium font objects that we load into a document ourselves, and the owning handle for them.
// Handles from FPDFTextObj_GetFont belong to their text object and are never put in one.

#include <memory>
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
// TrueType font, which keeps every character it has glyphs for; empty when the font is not
// installed or PDFium refuses it. Each call embeds the whole file again.
ScopedFont load_embedded_arial(pdfium::FPDF_DOCUMENT document, bool bold);

}  // namespace qv
