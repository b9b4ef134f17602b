#pragma once
// The picture of the image object under a point of a page ("Copy image").

#include <cstdint>
#include <optional>

#include "pdf/document.hpp"
#include "pdf/geometry.hpp"
#include "pdf/image.hpp"

namespace qv {

// The topmost top-level image object whose bounds hold `point` (view space, edges included),
// as PDFium draws it (masks and colour conversion applied) at the image's own pixel size;
// its unprocessed pixels when that fails. None when no image lies under the point or the
// chosen one gives no picture. The document is left as it was.
std::optional<RgbaImage> page_image_at_point(const PdfDocument& document, std::uint64_t page, Point point);

inline std::optional<RgbaImage> page_image_at_point(const Document& document, std::uint64_t page, Point point) {
  if (page >= document.pages.size()) return std::nullopt;
  return page_image_at_point(document.pdf, page, point);
}

// Whether a top-level image object's bounds hold `point` (view space, edges included): the
// same lookup as page_image_at_point without drawing the picture.
bool page_has_image_at_point(const Document& document, std::uint64_t page, Point point);

}  // namespace qv
