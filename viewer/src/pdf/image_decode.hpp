#pragma once
// Reading image files: the format from the bytes, the pixel size and EXIF orientation from the
// header alone, and decoding to 8-bit RGBA. PNG, JPEG, GIF and BMP go through stb_image, TIFF
// through libtiff, WebP through libwebp; the other recognised formats are not decoded.
//
// Every decode checks the size in the header first and refuses pictures above
// MAX_IMAGE_PIXELS, so a small file that unpacks to gigabytes gives an error, not an
// out-of-memory. Callable from any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/image.hpp"

namespace qv {

enum class ImageFormat { Png, Jpeg, Gif, WebP, Tiff, Dds, Bmp, Ico, Hdr, Avif, OpenExr, Qoi, Pnm, Farbfeld };

// The format whose signature the bytes begin with; none when no signature matches.
std::optional<ImageFormat> detect_image_format(std::span<const std::uint8_t> bytes);

// The most pixels (width × height) a picture may have to be read: 16384 × 16384.
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = std::uint64_t{1} << 28;

// EXIF orientation values: 1 is upright; 2–8 flip and turn as EXIF defines them.
inline constexpr int ORIENTATION_NONE = 1;
// Whether the orientation exchanges width and height (5 to 8).
inline bool orientation_swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

struct ImageInfo {
  ImageFormat format = ImageFormat::Png;
  std::uint32_t width = 0;   // as stored, before the orientation
  std::uint32_t height = 0;  // as stored
  int orientation = ORIENTATION_NONE;  // 1–8; 1 when the file has none or it cannot be read
  std::uint32_t channels = 4;  // what decode_image_stored gives: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

// A picture in 8-bit channels as `channels` says (1 grey; 2 grey, alpha; 3 R, G, B; 4 R, G, B,
// A): rows top to bottom with no gap between them, alpha not premultiplied.
struct StoredImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 4;
  std::vector<std::uint8_t> pixels;
};

// Format, stored size and orientation, without decoding the pixels. Fails for an unrecognised
// or unsupported format, an unreadable header, an empty picture or one above MAX_IMAGE_PIXELS.
std::expected<ImageInfo, std::string> read_image_info(std::span<const std::uint8_t> bytes);

// The picture as stored (orientation not applied), 8-bit RGBA. Fails as read_image_info does,
// or with the decoder's error text.
std::expected<RgbaImage, std::string> decode_image_pixels(std::span<const std::uint8_t> bytes);

// The picture turned and flipped as the orientation says (1 or an unknown value: unchanged).
RgbaImage apply_orientation(RgbaImage image, int orientation);

// decode_image_pixels with the file's orientation applied: the picture as it is meant to be seen.
std::expected<RgbaImage, std::string> decode_image(std::span<const std::uint8_t> bytes);

// About the most memory decoding a picture into `channels` takes at once, in bytes: the
// decoder's picture and the copy taken of it.
std::uint64_t decode_memory_need(const ImageInfo& info, std::uint32_t channels);

// The failure text for a picture that needs more memory than is free (both in bytes).
std::string not_enough_memory_text(std::uint64_t needed, std::uint64_t available);

// decode_image in the channels the file holds where its decoder gives them (PNG, JPEG, GIF, BMP,
// and WebP without alpha), else R, G, B, A: a grey picture takes a quarter of the memory.
std::expected<StoredImage, std::string> decode_image_stored(std::span<const std::uint8_t> bytes);

// The orientation in EXIF data (a TIFF structure, "II*\0" or "MM\0*", optionally preceded by
// "Exif\0\0"): the Orientation entry of the first image directory, or 1 when there is none or
// it cannot be read.
int exif_orientation(std::span<const std::uint8_t> exif);

}  // namespace qv
