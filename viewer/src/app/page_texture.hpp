#pragma once
// GUI textures as the App keeps them: plain integer handles of the window's texture service.

#include <cstdint>

namespace qv {

// A texture of the TextureService; 0 is never a texture.
using TextureId = std::uint64_t;

// One rendered page kept by the page view, uploaded under the name "page{}" with its index.
struct PageTexture {
  TextureId texture = 0;
  std::uint32_t pixel_width = 0;  // physical pixels it was rendered at
};

}  // namespace qv
