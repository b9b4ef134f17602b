#pragma once
// The program's logo, compiled in: the window icon and the "logo" texture of the interface.

#include <cstdint>
#include <span>

namespace qv {

inline constexpr std::uint32_t LOGO_SIDE = 256;

// The logo as a PNG file (256 × 256, RGBA).
std::span<const std::uint8_t> logo_png();

}  // namespace qv
