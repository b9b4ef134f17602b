// An image file as the image tool and the images-to-PDF conversion read it.

#include <cstdint>

#include "fuzz/fuzz_entries.hpp"
#include "pdf/image_decode.hpp"

namespace qv::fuzz {
namespace {

// Pictures above this many pixels are only read up to their header: decoding the largest one
// allowed (MAX_IMAGE_PIXELS) takes a gigabyte and seconds, which would starve the fuzzer while
// showing nothing the smaller ones don't.
constexpr std::uint64_t DECODED_PIXELS_AT_MOST = std::uint64_t{1} << 22;

bool valid_orientation(int orientation) { return orientation >= 1 && orientation <= 8; }

}  // namespace

void image_input(Input input) {
  (void)detect_image_format(input);
  check(valid_orientation(exif_orientation(input)), "EXIF orientation out of range");

  const auto info = read_image_info(input);
  if (!info) {
    check(!decode_image_pixels(input).has_value(), "decoded a picture whose header does not read");
    return;
  }
  const std::uint64_t pixels = std::uint64_t{info->width} * info->height;
  check(pixels > 0 && pixels <= MAX_IMAGE_PIXELS, "the header's size is outside the limits");
  check(valid_orientation(info->orientation), "orientation out of range");
  if (pixels > DECODED_PIXELS_AT_MOST) return;

  const auto image = decode_image(input);
  if (!image) return;
  const bool swapped = orientation_swaps_sides(info->orientation);
  check(image->width == (swapped ? info->height : info->width) &&
            image->height == (swapped ? info->width : info->height),
        "the decoded size differs from the header's");
  check(image->pixels.size() == std::uint64_t{image->width} * image->height * 4, "pixel count differs from the size");
}

}  // namespace qv::fuzz
