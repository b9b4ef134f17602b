/*
 * Fetches the font bytes for a weight, cuts them to the characters of the text and hands the
 * result to PDFium, which yields an owning handle.
 */
#include "pdf/font_objects.hpp"

#include <cstdint>

#include "pdf/font_subset.hpp"
#include "pdf/fonts.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {

ScopedFont load_embedded_arial(pdfium::FPDF_DOCUMENT document, bool bold, std::string_view text) {
  const SharedBytes bytes = arial_font_bytes(bold);
  if (!bytes || bytes->empty()) return nullptr;
  const std::optional<Bytes> cut = subset_font(*bytes, utf32_from_utf8(text));
  // A reference, not a copy: `cut` and `bytes` must both outlive the load call below.
  const Bytes& font = cut ? *cut : *bytes;
  // PDFium copies the font program into the document.
  return ScopedFont(pdfium::FPDFText_LoadFont(document, font.data(), static_cast<std::uint32_t>(font.size()),
                                              pdfium::FPDF_FONT_TRUETYPE, /*cid*/ 1));
}

}  // namespace qv
