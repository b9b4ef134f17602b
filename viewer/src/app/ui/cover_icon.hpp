#pragma once
// The Cover tool's icon, which no icon font has: five text lines with a white block over the
// right part of the middle three, painted once per run into a texture named "cover_icon".

#include <string_view>

#include "app/ui/buttons.hpp"
#include "pdf/image.hpp"

namespace qv {

class App;

inline constexpr std::uint32_t COVER_ICON_PIXELS = 96;

// The icon's pixels: white, the alpha being the shape's coverage (16 samples per pixel).
RgbaImage cover_icon_image();

// A button face of the icon at `edge` × `edge` logical pixels in `color`, then the label (when
// not empty) at 14 in the same colour. The texture is made on the first call and kept.
ImageFace paint_cover_icon(App& app, float edge, std::string_view label, Rgba color);

}  // namespace qv
