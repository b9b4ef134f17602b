/*
 * Wraps a FreeType library and face in one object. The constructor leaves the face null on any
 * failure, and the queries test that through usable(), answering 0 or none instead of calling
 * FreeType.
 */
#include "pdf/font_program.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <limits>

namespace qv {

struct FontProgram::State {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  // The face goes first, since it belongs to the library.
  ~State() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FontProgram::FontProgram(std::span<const std::uint8_t> font) : state_(std::make_unique<State>()) {
  if (font.empty() || font.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) return;
  if (FT_Init_FreeType(&state_->library) != 0) {
    state_->library = nullptr;
    return;
  }
  if (FT_New_Memory_Face(state_->library, font.data(), static_cast<FT_Long>(font.size()), 0, &state_->face) != 0) {
    state_->face = nullptr;
    return;
  }
  // advance_width divides by units_per_EM, so a face where it is zero is dropped as well.
  if (FT_Select_Charmap(state_->face, FT_ENCODING_UNICODE) != 0 || state_->face->units_per_EM == 0) {
    FT_Done_Face(state_->face);
    state_->face = nullptr;
  }
}

// These are defaulted here because State is an incomplete type in the header.
FontProgram::~FontProgram() = default;
FontProgram::FontProgram(FontProgram&&) noexcept = default;
FontProgram& FontProgram::operator=(FontProgram&&) noexcept = default;

// A moved-from object has no state and counts as unusable.
bool FontProgram::usable() const { return state_ && state_->face; }

unsigned FontProgram::glyph_for(char32_t c) const {
  return usable() ? FT_Get_Char_Index(state_->face, static_cast<FT_ULong>(c)) : 0;
}

unsigned FontProgram::glyph_count() const {
  return usable() ? static_cast<unsigned>(std::max<FT_Long>(state_->face->num_glyphs, 0)) : 0;
}

std::optional<int> FontProgram::advance_width(unsigned glyph) const {
  if (!usable() || glyph >= glyph_count()) return std::nullopt;
  FT_Fixed advance = 0;
  if (FT_Get_Advance(state_->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0) return std::nullopt;
  // Unscaled advances are in font units: 1139 units in an em of 2048 give 556.15, rounded to 556.
  return static_cast<int>(std::lround(static_cast<double>(advance) * 1000.0 / state_->face->units_per_EM));
}

}  // namespace qv
