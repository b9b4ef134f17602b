#include "pdf/page_render.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pdf/pdfium_handles.hpp"

namespace qv {

using namespace pdfium;

namespace {

enum class Draw { WithAnnotations, PageOnly };

// Whether an object, or anything inside it when it is a form, is drawn with transparency
// (a soft mask, a blend mode, an alpha below 1, an image mask).
bool has_transparency(FPDF_PAGEOBJECT object) {
  if (FPDFPageObj_HasTransparency(object)) return true;
  if (FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_FORM) return false;
  const int count = FPDFFormObj_CountObjects(object);
  for (int i = 0; i < count; ++i)
    if (FPDF_PAGEOBJECT inner = FPDFFormObj_GetObject(object, static_cast<unsigned long>(i)); inner && has_transparency(inner))
      return true;
  return false;
}

// The pixel format PDFium draws a page in. BGRx is the quicker one and gives the same pixels as
// BGRA when everything drawn is opaque, but blends transparent content differently. So BGRA
// unless the page has no transparent object, no annotation and no form fields (whose
// appearances are not looked into). On the white fill the fourth byte stays 0xFF in both, so
// either gives R, G, B, 255 (with FPDF_REVERSE_BYTE_ORDER).
int bitmap_format_for(const PdfDocument& document, FPDF_PAGE page) {
  if (document.form() || FPDFPage_GetAnnotCount(page) != 0) return FPDFBitmap_BGRA;
  const int count = FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i)
    if (FPDF_PAGEOBJECT object = FPDFPage_GetObject(page, i); object && has_transparency(object)) return FPDFBitmap_BGRA;
  return FPDFBitmap_BGRx;
}

// The common render step: the page drawn on opaque white, as many pixels wide as
// `pixel_width(page width in points)` gives (at least 1), into the memory `buffer(width,
// height)` hands out (width × height × 4 bytes), which is filled white first; PDFium draws
// straight into it, so nothing is copied afterwards. The size drawn, or none.
template <class WidthFor>
std::optional<PixelSize> render_page(const PdfDocument& document, std::uint64_t index, WidthFor pixel_width, Draw draw,
                                     int flags, const PixelBuffer& buffer) {
  if (!document) return std::nullopt;
  const int count = FPDF_GetPageCount(document.get());
  if (count <= 0 || index >= static_cast<std::uint64_t>(count)) return std::nullopt;
  ScopedPage page = load_page(document.get(), static_cast<int>(index));
  if (!page) return std::nullopt;

  const float pw = usable_page_extent(FPDF_GetPageWidthF(page.get()));
  const float ph = usable_page_extent(FPDF_GetPageHeightF(page.get()));
  const float scale = static_cast<float>(std::max(pixel_width(pw), std::int32_t{1})) / pw;
  const int width = std::max(round_to_i32(pw * scale), 1);
  const int height = std::max(round_to_i32(ph * scale), 1);
  if (width > std::numeric_limits<int>::max() / 4) return std::nullopt;  // no stride for a row
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > MAX_RENDER_PIXELS) return std::nullopt;

  const PixelSize size{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  std::uint8_t* pixels = buffer(size);
  if (!pixels) return std::nullopt;
  std::memset(pixels, 0xFF, std::size_t{size.width} * size.height * 4);
  ScopedBitmap bitmap(FPDFBitmap_CreateEx(width, height, bitmap_format_for(document, page.get()), pixels, width * 4));
  if (!bitmap) return std::nullopt;
  if (draw == Draw::WithAnnotations) {
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, flags);
    if (document.form())
      FPDF_FFLDraw(document.form(), bitmap.get(), page.get(), 0, 0, width, height, 0, flags);
  } else {
    const FS_MATRIX matrix{scale, 0, 0, scale, 0, 0};
    const FS_RECTF clip{0, 0, static_cast<float>(width), static_cast<float>(height)};
    FPDF_RenderPageBitmapWithMatrix(bitmap.get(), page.get(), &matrix, &clip, flags);
  }
  return size;
}

// A render into an image of its own.
template <class WidthFor>
std::optional<RgbaImage> render_page_image(const PdfDocument& document, std::uint64_t index, WidthFor pixel_width, Draw draw,
                                           int flags) {
  RgbaImage image;
  const auto size = render_page(document, index, pixel_width, draw, flags, [&](PixelSize s) {
    image.width = s.width;
    image.height = s.height;
    image.pixels.resize(std::size_t{s.width} * s.height * 4);
    return image.pixels.data();
  });
  if (!size) return std::nullopt;
  return image;
}

constexpr int VIEW_FLAGS = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;
constexpr int PRINT_FLAGS = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER | FPDF_PRINTING;

auto dpi_width(float dpi) {
  return [dpi](float pw) { return round_to_i32(dpi * (pw / 72.0f)); };
}

}  // namespace

std::optional<RgbaImage> render_page_texture(const PdfDocument& document, std::uint64_t page,
                                             std::int32_t target_width, bool with_annotations) {
  auto width = [target_width](float) { return target_width; };
  if (with_annotations) return render_page_image(document, page, width, Draw::WithAnnotations, VIEW_FLAGS);
  return render_page_image(document, page, width, Draw::PageOnly, FPDF_REVERSE_BYTE_ORDER);
}

std::optional<PageBitmap> render_page_dpi(const PdfDocument& document, std::uint64_t page, float dpi) {
  return render_page_image(document, page, dpi_width(dpi), Draw::WithAnnotations, PRINT_FLAGS);
}

std::optional<PixelSize> render_page_into(const PdfDocument& document, const RenderOrder& order, const PixelBuffer& buffer) {
  if (order.print) return render_page(document, order.page, dpi_width(order.dpi), Draw::WithAnnotations, PRINT_FLAGS, buffer);
  auto width = [w = order.width](float) { return w; };
  return render_page(document, order.page, width, Draw::WithAnnotations, VIEW_FLAGS, buffer);
}

std::optional<RgbaImage> rgba_from_bitmap(FPDF_BITMAP bitmap) {
  if (!bitmap) return std::nullopt;
  const int format = FPDFBitmap_GetFormat(bitmap);
  const int width = FPDFBitmap_GetWidth(bitmap);
  const int height = FPDFBitmap_GetHeight(bitmap);
  const int stride = FPDFBitmap_GetStride(bitmap);
  const auto* buffer = static_cast<const std::uint8_t*>(FPDFBitmap_GetBuffer(bitmap));
  int bytes_per_pixel = 0;
  switch (format) {
    case FPDFBitmap_Gray: bytes_per_pixel = 1; break;
    case FPDFBitmap_BGR: bytes_per_pixel = 3; break;
    case FPDFBitmap_BGRx:
    case FPDFBitmap_BGRA: bytes_per_pixel = 4; break;
    default: return std::nullopt;
  }
  if (!buffer || width <= 0 || height <= 0 || stride < width * bytes_per_pixel) return std::nullopt;
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint8_t* out = image.pixels.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = buffer + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x, in += bytes_per_pixel, out += 4) {
      if (format == FPDFBitmap_Gray) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
      } else {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = format == FPDFBitmap_BGRA ? in[3] : 255;
      }
    }
  }
  return image;
}

}  // namespace qv
