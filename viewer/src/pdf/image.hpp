#pragma once
// Colours and RGBA pictures as the engine hands them out.

#include <cstdint>
#include <vector>

namespace qv {

// One colour, 8 bits per channel, alpha not premultiplied.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A picture: `pixels` holds width × height × 4 bytes, rows top to bottom with no gap between
// them, each pixel R, G, B, A (alpha not premultiplied).
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  Rgba pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
};

// The picture scaled down (by box filtering) so that neither side exceeds `max_side`; the same
// picture when it already fits.
RgbaImage scaled_to_fit(const RgbaImage& image, std::uint32_t max_side);

}  // namespace qv
