#pragma once
// Image files become one new PDF, one A4 page per image: landscape when the image is wider
// than high, else portrait; the image scaled to fit the page (enlarged or reduced) and
// centred, turned as its EXIF orientation says. JPEG files go into the PDF unchanged (their
// orientation is applied through the image's matrix); other formats are decoded to pixels,
// turned, and embedded as pixels.

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/bytes.hpp"

namespace qv {

// A4 in points.
inline constexpr double A4_SHORT_SIDE = 595.28;
inline constexpr double A4_LONG_SIDE = 841.89;

// Whether a loaded file is an image: by its extension (jpg, jpeg, png, bmp, gif, webp, tif,
// tiff, any letter case; a name without "." is its own extension), else, unless its bytes
// begin with "%PDF", by a known image signature at the start of its bytes.
bool is_image_file(std::string_view name, std::span<const std::uint8_t> bytes);

struct ImageFile {
  std::string name;  // shown in front of an error
  Bytes bytes;
};

// One image box on a page: the PDF matrix (a, b, c, d, e, f) that maps the image's unit square
// onto the page, and the page's size.
struct ImagePlacement {
  double page_width = 0, page_height = 0;
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// The page and matrix for an image shown w × h pixels (after its orientation) with the given
// EXIF orientation (1–8; any other value counts as 1): the box fits the page and is centred.
ImagePlacement place_image(double shown_width, double shown_height, int orientation);

// The PDF, or "{name}: {reason}" for the first image that fails (no PDF then), or
// "No images selected." for an empty list. A picture whose conversion would take more memory
// than `memory_budget` bytes, together with what the pages before it hold, fails so instead of
// being tried. Needs PDFium loaded; any thread.
std::expected<Bytes, std::string> images_to_pdf(const std::vector<ImageFile>& images,
                                                std::uint64_t memory_budget = std::numeric_limits<std::uint64_t>::max());

}  // namespace qv
