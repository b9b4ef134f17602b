#pragma once
// Image files built at test time: PNG, JPEG and BMP through stb_image_write, TIFF through
// libtiff, WebP through libwebp, GIF by hand; EXIF orientation blocks written byte by byte.

#include <cstdint>

#include "pdf/bytes.hpp"
#include "pdf/image.hpp"
#include "pdf/image_decode.hpp"

namespace qv::test {

inline constexpr Rgba RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255}, YELLOW{255, 255, 0, 255};

// w × h pixels in four quadrants: top-left red, top-right green, bottom-left blue,
// bottom-right yellow (w and h even).
RgbaImage quadrant_image(std::uint32_t w, std::uint32_t h);

Bytes png_bytes(const RgbaImage& image);
Bytes png_bytes(const StoredImage& image);  // with the picture's channels
Bytes jpeg_bytes(const RgbaImage& image);
Bytes bmp_bytes(const RgbaImage& image);
Bytes webp_bytes(const RgbaImage& image);
// A WebP in the extended container (VP8X) with an EXIF chunk carrying the orientation.
Bytes webp_bytes_with_exif(const RgbaImage& image, int orientation);
// A TIFF (RGBA, uncompressed) with its Orientation tag.
Bytes tiff_bytes(const RgbaImage& image, int orientation = 1);
// A 1 × 1 GIF whose one pixel is red.
Bytes red_pixel_gif();

// A TIFF-structured EXIF block ("Exif\0\0" prefix optional) whose first directory holds only
// the Orientation entry.
Bytes exif_block(int orientation, bool big_endian = false, bool with_prefix = true);
// The JPEG with an APP1 EXIF segment right after its start marker.
Bytes with_jpeg_exif(const Bytes& jpeg, int orientation);
// The PNG with an eXIf chunk right after its header chunk.
Bytes with_png_exif(const Bytes& png, int orientation);

// The JPEG with the size in its frame header replaced (the pixel data stays as it was).
Bytes with_jpeg_size(Bytes jpeg, std::uint16_t width, std::uint16_t height);
// A PNG that consists of its signature, a header chunk for the size and the end chunk.
Bytes png_header_only(std::uint32_t width, std::uint32_t height);

// A PNG of 8-bit grey pixels of one value, compressed row by row (so a picture of gigabytes
// costs a few hundred kilobytes and no more memory than a row to make).
Bytes grey_png(std::uint32_t width, std::uint32_t height, std::uint8_t value);

}  // namespace qv::test
