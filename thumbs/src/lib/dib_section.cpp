/*
 * Allocates a bitmap as two zeroed heap blocks, a descriptor and its pixels, and frees the pair
 * together.
 */
#include "dib_section.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace qv::thumbs {

HBITMAP CreateDIBSection(const BITMAPINFOHEADER& header, void** bits) noexcept {
  if (bits) *bits = nullptr;
  if (!bits || header.biSize != sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
      header.biBitCount != 32 || header.biCompression != BI_RGB) {
    return nullptr;
  }
  const int64_t width = header.biWidth;
  // The sign of the height does not affect the size; widening first keeps -2147483648 from
  // overflowing when negated. A header of 256 by -128 needs 256 * 128 * 4 = 131072 bytes.
  const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
  if (width <= 0 || height <= 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (bytes > std::numeric_limits<size_t>::max() / 2) return nullptr;

  auto* section = static_cast<QV_DIB_SECTION*>(std::calloc(1, sizeof(QV_DIB_SECTION)));
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!section || !pixels) {
    // One of the two may have succeeded; free ignores a null pointer.
    std::free(section);
    std::free(pixels);
    return nullptr;
  }
  section->header = header;
  section->bits = pixels;
  *bits = pixels;
  return section;
}

} // namespace qv::thumbs

extern "C" QV_THUMBS_API BOOL DeleteDibSection(HBITMAP bitmap) {
  if (!bitmap) return FALSE;
  // Pixels go first, as their address is read from the descriptor.
  std::free(bitmap->bits);
  std::free(bitmap);
  return TRUE;
}
