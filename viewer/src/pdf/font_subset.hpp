#pragma once
// Cutting a TrueType font down to the glyphs some text needs, so a PDF embeds what it shows
// rather than the whole font.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pdf/bytes.hpp"

namespace qv {

// The font (a TrueType or OpenType file) with only the glyphs of `characters` (their cmap
// entries, metrics and outlines, with .notdef and the parts of composite glyphs), made by
// HarfBuzz's subsetter; characters the font lacks are left out. None when HarfBuzz cannot read
// or cut the font. Safe from any thread.
std::optional<Bytes> subset_font(std::span<const std::uint8_t> font, std::u32string_view characters);

}  // namespace qv
