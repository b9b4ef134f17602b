#include "pdf/image_object.hpp"

#include "pdf/document.hpp"

namespace qv {

using namespace pdfium;

std::expected<ScopedPageObject, std::string> new_bitmap_image_object(FPDF_DOCUMENT document,
                                                                     const RgbaImage& picture) {
  ScopedPageObject object(FPDFPageObj_NewImageObj(document));
  if (!object) return std::unexpected(engine_call_failed("FPDFPageObj_NewImageObj"));
  ScopedBitmap bitmap(FPDFBitmap_CreateEx(static_cast<int>(picture.width), static_cast<int>(picture.height),
                                          FPDFBitmap_BGRA, nullptr, 0));
  auto* buffer = bitmap ? static_cast<std::uint8_t*>(FPDFBitmap_GetBuffer(bitmap.get())) : nullptr;
  const int stride = bitmap ? FPDFBitmap_GetStride(bitmap.get()) : 0;
  if (!buffer || stride < static_cast<int>(picture.width) * 4 ||
      picture.pixels.size() < std::size_t{picture.width} * picture.height * 4)
    return std::unexpected(engine_call_failed("FPDFBitmap_CreateEx"));
  // PDFium's bitmaps hold B, G, R, A.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* from = picture.pixels.data() + std::size_t{y} * picture.width * 4;
    std::uint8_t* to = buffer + std::size_t{y} * static_cast<std::size_t>(stride);
    for (std::uint32_t x = 0; x < picture.width; ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  if (!FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get()))
    return std::unexpected(engine_call_failed("FPDFImageObj_SetBitmap"));
  return object;
}

}  // namespace qv
