/*
 * Computes the icon from geometry instead of loading it: a test decides whether a point lies in
 * the shape, and the image takes its alpha from 16 such tests per pixel. The button face then
 * tints the white texture, so one texture held in the App serves any colour and size.
 */
#include "app/ui/cover_icon.hpp"

#include <cmath>

#include "app/app.hpp"

namespace qv {

namespace {

// The shape on a 24 × 24 grid, y downwards.
bool inside_cover_icon(float x, float y) {
  // Tested before the clear band, which encloses the block and would otherwise erase it.
  if (x >= 11.5f && x <= 21.5f && y >= 7.0f && y <= 17.0f) return true;  // the cover block
  if (x < 2.5f || x > 21.5f) return false;
  // Leaves a gap of 1.5 units around the block, so the middle three lines end at x = 10.
  const bool in_clear_band = x >= 10.0f && x <= 23.0f && y >= 5.5f && y <= 18.5f;
  if (in_clear_band) return false;
  auto on_line = [&](float centre) { return std::fabs(y - centre) <= 0.9f; };
  return on_line(3.5f) || on_line(8.5f) || on_line(12.0f) || on_line(15.5f) || (on_line(20.5f) && x <= 14.0f);
}

}  // namespace

RgbaImage cover_icon_image() {
  constexpr std::uint32_t n = COVER_ICON_PIXELS;
  constexpr float unit = 24.0f / n;
  constexpr float offsets[4] = {0.125f, 0.375f, 0.625f, 0.875f};
  RgbaImage image{n, n, std::vector<std::uint8_t>(std::size_t{n} * n * 4, 255)};
  for (std::uint32_t row = 0; row < n; ++row) {
    for (std::uint32_t column = 0; column < n; ++column) {
      int covered = 0;
      for (float sy : offsets)
        for (float sx : offsets) covered += inside_cover_icon((column + sx) * unit, (row + sy) * unit);
      // Eight of sixteen samples inside give 8 * 255 / 16 = 127.
      image.pixels[(std::size_t{row} * n + column) * 4 + 3] = static_cast<std::uint8_t>(covered * 255 / 16);
    }
  }
  return image;
}

ImageFace paint_cover_icon(App& app, float edge, std::string_view label, Rgba color) {
  if (!app.cover_icon) app.cover_icon = app.services.textures.create("cover_icon", cover_icon_image());
  ImageFace face;
  face.texture = im_texture(*app.cover_icon);
  face.image_size = {edge, edge};
  face.tint = im_color(color);
  if (!label.empty()) {
    face.label_font = ui_fonts().get(FontFamily::Proportional, ICON_LABEL_SIZE);
    face.label = std::string(label);
    face.label_color = im_color(color);
  }
  return face;
}

}  // namespace qv
