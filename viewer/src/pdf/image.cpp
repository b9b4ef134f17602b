/*
 * Shrinks an RGBA picture by averaging: one common scale gives the target size, then each target
 * pixel gets the rounded mean of a block of source pixels, channel by channel.
 */
#include "pdf/image.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

RgbaImage scaled_to_fit(const RgbaImage& image, std::uint32_t max_side) {
  if (image.width <= max_side && image.height <= max_side) return image;
  const double scale = static_cast<double>(max_side) / std::max(image.width, image.height);
  RgbaImage out;
  // The floor would take a thin side to 0, so it is held at 1: 1000 × 2 with max_side 100 has
  // scale 0.1 and becomes 100 × 1.
  out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(image.width * scale)));
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(image.height * scale)));
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  // Each target pixel averages the source pixels its area covers.
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * image.height / out.height);
    const std::uint32_t y1 = std::max(y0 + 1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(y + 1) * image.height / out.height));
    for (std::uint32_t x = 0; x < out.width; ++x) {
      // Neighbouring blocks meet without gap or overlap: 10 columns into 4 give 0–2, 2–5, 5–7 and
      // 7–10, end excluded. The products are 64-bit so that they cannot overflow.
      const std::uint32_t x0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * image.width / out.width);
      const std::uint32_t x1 = std::max(x0 + 1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(x + 1) * image.width / out.width));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy)
        for (std::uint32_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 4 + c];
      const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      // Adding half the count rounds to nearest: a sum of 7 over 2 pixels gives 4.
      for (int c = 0; c < 4; ++c)
        out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace qv
