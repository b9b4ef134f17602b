// Rendering the first page of a PDF into thumbnail pixels.
#pragma once

#include "pdfium_binding.hpp"
#include "quillvane_thumbs.h"

#include <cstdint>
#include <span>

namespace qv::thumbs {

inline constexpr uint32_t MIN_THUMBNAIL_SIZE = 16;
inline constexpr uint32_t MAX_THUMBNAIL_SIZE = 2048;

struct ThumbnailSize {
  int32_t width;
  int32_t height;
};

// The wanted longer edge, kept within MIN_THUMBNAIL_SIZE..MAX_THUMBNAIL_SIZE.
uint32_t clamp_thumbnail_edge(uint32_t cx) noexcept;

// The bitmap size for a page of the given size in points whose longer edge becomes edge
// pixels. A side under 1 pt (or not a finite number) counts as 1 pt; each side is at least 1.
ThumbnailSize thumbnail_size(float page_width, float page_height, uint32_t edge) noexcept;

// Opens pdf without a password and renders its first page onto white with annotations and
// form fields, the longer edge edge pixels long, into a new top-down 32-bit section (bytes B,
// G, R, 255) that out receives; the caller frees it with DeleteDibSection. E_FAIL, out left as
// it was, when the document does not open, the page does not load or the bitmap cannot be made.
HRESULT render_first_page(const pdfium::Api& api, std::span<const uint8_t> pdf, uint32_t edge,
                          HBITMAP& out);

} // namespace qv::thumbs
