#include "pdf/font_objects.hpp"

#include <cstdint>

#include "pdf/fonts.hpp"

namespace qv {

ScopedFont load_embedded_arial(pdfium::FPDF_DOCUMENT document, bool bold) {
  const SharedBytes bytes = arial_font_bytes(bold);
  if (!bytes || bytes->empty()) return nullptr;
  return ScopedFont(pdfium::FPDFText_LoadFont(document, bytes->data(), static_cast<std::uint32_t>(bytes->size()),
                                              pdfium::FPDF_FONT_TRUETYPE, /*cid*/ 1));
}

}  // namespace qv
