/*
 * Finds the image object painted uppermost at a point of a page and returns its RGBA pixels, or
 * just tells whether there is one. Both entry points load the page themselves, map the view point
 * into page space and share one search, so they agree on the object. That object belongs to the
 * loaded page, so the page handle must outlive every use of it.
 */
#include "pdf/page_image.hpp"

#include <limits>

#include "pdf/page_render.hpp"
#include "pdf/pdfium_handles.hpp"

namespace qv {

using namespace pdfium;

namespace {

// Page objects are stored in painting order, so counting down meets the uppermost first. The test
// uses the bounding box, so the empty corners around a rotated image count as hits too.
FPDF_PAGEOBJECT topmost_image_at(FPDF_PAGE page, Point page_point) {
  for (int i = FPDFPage_CountObjects(page) - 1; i >= 0; --i) {
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, i);
    if (!object || FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_IMAGE) continue;
    float left = 0, bottom = 0, right = 0, top = 0;
    if (!FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top)) continue;
    if (Rect::spanning({left, bottom}, {right, top}).contains(page_point)) return object;
  }
  return nullptr;
}

// PDFium renders an image object at the size its matrix gives it on the page, so the matrix
// is set to the image's pixel size for the rendering and put back afterwards.
ScopedBitmap render_at_pixel_size(FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT image) {
  FPDF_IMAGEOBJ_METADATA metadata{};
  if (!FPDFImageObj_GetImageMetadata(image, page, &metadata)) return nullptr;
  constexpr unsigned int LIMIT = std::numeric_limits<int>::max();
  if (metadata.width == 0 || metadata.height == 0 || metadata.width > LIMIT || metadata.height > LIMIT)
    return nullptr;
  FS_MATRIX original{};
  if (!FPDFPageObj_GetMatrix(image, &original)) return nullptr;
  // An image of 600 × 400 pixels shown at 150 × 100 points gets 600 and 400 as its scale here;
  // rotation, skew and mirroring drop out.
  const FS_MATRIX pixel_size{static_cast<float>(metadata.width), 0, 0, static_cast<float>(metadata.height),
                             original.e, original.f};
  if (!FPDFPageObj_SetMatrix(image, &pixel_size)) return nullptr;
  ScopedBitmap bitmap(FPDFImageObj_GetRenderedBitmap(document, page, image));
  // Runs before anyone checks the bitmap, so a failed rendering restores the matrix too.
  FPDFPageObj_SetMatrix(image, &original);
  return bitmap;
}

}  // namespace

std::optional<RgbaImage> page_image_at_point(const PdfDocument& document, std::uint64_t index, Point point) {
  // PDFium takes the index as an int; a larger one would change value in the cast below.
  if (!document || index > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
  ScopedPage page = load_page(document.get(), static_cast<int>(index));
  if (!page) return std::nullopt;
  FPDF_PAGEOBJECT image = topmost_image_at(page.get(), compute_page_info(page.get()).to_page.apply(point));
  if (!image) return std::nullopt;
  ScopedBitmap bitmap = render_at_pixel_size(document.get(), page.get(), image);
  if (!bitmap) bitmap.reset(FPDFImageObj_GetBitmap(image));
  return rgba_from_bitmap(bitmap.get());
}

bool page_has_image_at_point(const Document& document, std::uint64_t index, Point point) {
  if (!document.pdf || index >= document.pages.size() ||
      index > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    return false;
  ScopedPage page = load_page(document.pdf.get(), static_cast<int>(index));
  if (!page) return false;
  return topmost_image_at(page.get(), compute_page_info(page.get()).to_page.apply(point)) != nullptr;
}

}  // namespace qv
