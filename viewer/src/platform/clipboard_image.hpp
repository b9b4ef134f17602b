#pragma once
// An image from the system clipboard, read through xclip.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "pdf/bytes.hpp"

namespace qv {

// Larger clipboard images are not taken.
inline constexpr std::uint64_t MAX_CLIPBOARD_IMAGE_PIXELS = 100'000'000;

struct ClipboardImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;  // width × height × 4 bytes, alpha premultiplied
};

// The clipboard's image, asked anew each call: none without xclip, without an X display, when
// the clipboard holds no image type it offers or when reading or decoding fails.
std::optional<ClipboardImage> clipboard_image();

// The same through the given xclip program.
std::optional<ClipboardImage> clipboard_image(const std::filesystem::path& xclip);

// Straight 8-bit RGBA to premultiplied, each colour byte c becoming round(c × a ÷ 255).
void premultiply_alpha(Bytes& rgba);

}  // namespace qv
