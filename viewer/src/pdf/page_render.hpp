#pragma once
// Rendering one page to RGBA pixels. Nothing is cached; callers choose what to render.

#include <cstdint>
#include <functional>
#include <optional>

#include "pdf/document.hpp"
#include "pdf/image.hpp"

namespace qv {

// One page rendered for printing and export: RGBA rows top to bottom, no gaps, alpha 255
// (pages are drawn on opaque white).
using PageBitmap = RgbaImage;

// No page is rendered into a bitmap of more pixels than this (1 GiB of RGBA); such a render
// gives none instead.
inline constexpr std::uint64_t MAX_RENDER_PIXELS = std::uint64_t{1} << 28;

// Renders page `page` `target_width` pixels wide (values below 1 count as 1), as high as the
// page's proportions give, for the GUI to upload as a texture. With annotations, annotations
// and form fields are drawn; without, neither. None when the page cannot be loaded or rendered.
std::optional<RgbaImage> render_page_texture(const PdfDocument& document, std::uint64_t page,
                                             std::int32_t target_width, bool with_annotations);

// Renders page `page` at `dpi` dots per inch for printing (annotations, form fields and
// print-only content drawn). Callable from a worker thread on a document of its own.
std::optional<PageBitmap> render_page_dpi(const PdfDocument& document, std::uint64_t page, float dpi);

inline std::optional<RgbaImage> render_page_texture(const Document& document, std::uint64_t page,
                                                    std::int32_t target_width, bool with_annotations) {
  return render_page_texture(document.pdf, page, target_width, with_annotations);
}
inline std::optional<PageBitmap> render_page_dpi(const Document& document, std::uint64_t page, float dpi) {
  return render_page_dpi(document.pdf, page, dpi);
}

// What one render is: a page for the page view and the thumbnails, `width` pixels wide (as
// render_page_texture with annotations), or, with `print`, a page for printing and export at
// `dpi` (as render_page_dpi). The render helpers take these orders.
struct RenderOrder {
  std::uint64_t page = 0;
  std::int32_t width = 0;
  float dpi = 0;
  bool print = false;
};

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// Hands out the memory for a render of the given size (width × height × 4 bytes); null refuses.
using PixelBuffer = std::function<std::uint8_t*(PixelSize)>;

// Renders as `order` says, into the memory `buffer` hands out (RGBA rows, no gaps, alpha 255),
// with exactly the pixels of render_page_texture or render_page_dpi. The size rendered; none
// when the page cannot be rendered.
std::optional<PixelSize> render_page_into(const PdfDocument& document, const RenderOrder& order, const PixelBuffer& buffer);

// Converts a PDFium bitmap of any format (gray, BGR, BGRx, BGRA, taken as unmultiplied) to
// RGBA, honouring its stride; none for an unknown format or no pixels.
std::optional<RgbaImage> rgba_from_bitmap(pdfium::FPDF_BITMAP bitmap);

}  // namespace qv
