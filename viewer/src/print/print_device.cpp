/*
 * Computes where a page lands on the paper and turns bitmaps for pages that lie across it. Both
 * functions depend only on their arguments. place_page merely reports that a turn is needed; the
 * bitmap has to be passed through rotate_clockwise separately.
 */
#include "print/print_device.hpp"

#include <cmath>
#include <cstring>

#include "pdf/geometry.hpp"

namespace qv {

// A 792 by 612 point page on a 2400 by 3000 pixel area at 300 dpi is turned, giving pw = 2550 and
// ph = 3300. The scale is min(0.941, 0.909) = 0.909, so the image is 2318 by 3000 pixels at x =
// 41, y = 0.
PagePlacement place_page(float width, float height, const DeviceGeometry& device) {
  const float horz = static_cast<float>(device.horz_res);
  const float vert = static_cast<float>(device.vert_res);
  const float dpi_x = static_cast<float>(device.dpi_x);
  const float dpi_y = static_cast<float>(device.dpi_y);

  PagePlacement placement;
  const bool page_landscape = height < width;
  const bool paper_landscape = device.vert_res < device.horz_res;  // a square sheet counts as portrait
  placement.turned = page_landscape != paper_landscape;

  // The page's size on paper at full scale, in device pixels.
  const float pw = (placement.turned ? height : width) / 72.0f * dpi_x;
  const float ph = (placement.turned ? width : height) / 72.0f * dpi_y;
  // Shrunk to fit, never enlarged (fmin passes over a NaN from a degenerate device).
  placement.scale = std::fmin(std::fmin(horz / pw, vert / ph), 1.0f);
  // The cap affects only the rendered bitmap: at 600 dpi and scale 1 it is rendered at 300, while
  // the rectangle keeps its full size in device pixels.
  placement.render_dpi = std::fmin(placement.scale * dpi_x, MAX_PRINT_DPI);

  const float dw = pw * placement.scale;
  const float dh = ph * placement.scale;
  placement.x = round_to_i32((horz - dw) / 2.0f);
  placement.y = round_to_i32((vert - dh) / 2.0f);
  placement.width = round_to_i32(dw);
  placement.height = round_to_i32(dh);
  return placement;
}

PageBitmap rotate_clockwise(const PageBitmap& bitmap) {
  PageBitmap turned;
  turned.width = bitmap.height;
  turned.height = bitmap.width;
  turned.pixels.resize(bitmap.pixels.size());
  const std::size_t old_width = bitmap.width;
  const std::size_t old_height = bitmap.height;
  for (std::size_t y = 0; y < old_height; ++y) {
    const std::uint8_t* row = bitmap.pixels.data() + y * old_width * 4;
    // The top row becomes the rightmost column. A turned row is old_height pixels long, hence that
    // stride in the target index.
    const std::size_t new_column = old_height - 1 - y;
    for (std::size_t x = 0; x < old_width; ++x)
      std::memcpy(turned.pixels.data() + (x * old_height + new_column) * 4, row + x * 4, 4);
  }
  return turned;
}

}  // namespace qv
