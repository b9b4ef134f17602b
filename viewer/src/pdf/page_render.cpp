#include "pdf/page_render.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pdf/pdfium_handles.hpp"

namespace qv {

using namespace pdfium;

namespace {

constexpr FPDF_DWORD OPAQUE_WHITE = 0xFFFFFFFF;

enum class Draw { WithAnnotations, PageOnly };

// Copies the rendered rows out; the pixels already stand in R, G, B, A order
// (FPDF_REVERSE_BYTE_ORDER). None when the bitmap holds fewer bytes than width × height × 4.
std::optional<RgbaImage> read_rgba_rows(FPDF_BITMAP bitmap) {
  const int width = FPDFBitmap_GetWidth(bitmap);
  const int height = FPDFBitmap_GetHeight(bitmap);
  const int stride = FPDFBitmap_GetStride(bitmap);
  const auto* buffer = static_cast<const std::uint8_t*>(FPDFBitmap_GetBuffer(bitmap));
  if (!buffer || width <= 0 || height <= 0) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (stride < 0 || static_cast<std::size_t>(stride) < row) return std::nullopt;
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(image.pixels.data() + row * static_cast<std::size_t>(y),
                buffer + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y), row);
  return image;
}

// The common render step: the page drawn on opaque white, as many pixels wide as
// `pixel_width(page width in points)` gives (at least 1).
template <class WidthFor>
std::optional<RgbaImage> render_page(const PdfDocument& document, std::uint64_t index, WidthFor pixel_width,
                                     Draw draw, int flags) {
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

  ScopedBitmap bitmap(FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0));
  if (!bitmap) return std::nullopt;
  FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, OPAQUE_WHITE);
  if (draw == Draw::WithAnnotations) {
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, flags);
    if (document.form())
      FPDF_FFLDraw(document.form(), bitmap.get(), page.get(), 0, 0, width, height, 0, flags);
  } else {
    const FS_MATRIX matrix{scale, 0, 0, scale, 0, 0};
    const FS_RECTF clip{0, 0, static_cast<float>(width), static_cast<float>(height)};
    FPDF_RenderPageBitmapWithMatrix(bitmap.get(), page.get(), &matrix, &clip, flags);
  }
  return read_rgba_rows(bitmap.get());
}

}  // namespace

std::optional<RgbaImage> render_page_texture(const PdfDocument& document, std::uint64_t page,
                                             std::int32_t target_width, bool with_annotations) {
  auto width = [target_width](float) { return target_width; };
  if (with_annotations)
    return render_page(document, page, width, Draw::WithAnnotations, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  return render_page(document, page, width, Draw::PageOnly, FPDF_REVERSE_BYTE_ORDER);
}

std::optional<PageBitmap> render_page_dpi(const PdfDocument& document, std::uint64_t page, float dpi) {
  auto width = [dpi](float pw) { return round_to_i32(dpi * (pw / 72.0f)); };
  return render_page(document, page, width, Draw::WithAnnotations,
                     FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER | FPDF_PRINTING);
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
