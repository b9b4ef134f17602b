#pragma once
// GUI textures as the App keeps them: plain integer handles of the window's texture service.

#include <cstdint>
#include <vector>

#include "pdf/image.hpp"

namespace qv {

// A texture of the TextureService; 0 is never a texture.
using TextureId = std::uint64_t;

// One rendered page kept by the page view, uploaded under the name "page{}" with its index.
// A large one is kept as strips of rows, one texture each, top to bottom: `texture` holds the
// first `strip_rows` rows, each of `strips_below` as many of the next (the last what is left).
struct PageTexture {
  TextureId texture = 0;
  std::uint32_t pixel_width = 0;  // physical pixels it was rendered at
  std::vector<TextureId> strips_below;
  std::uint32_t strip_rows = 0;    // with strips: the rows of each strip
  std::uint32_t pixel_height = 0;  // its rows (with strips: of all of them)
};

// A page's render on its way into a texture a strip a frame (see page_view.hpp).
struct PageUpload {
  std::uint64_t page = 0;
  std::uint32_t pixel_width = 0;
  RgbaImage image;
  std::vector<TextureId> strips;  // made so far, top to bottom
  std::uint32_t rows_done = 0;
};

}  // namespace qv
