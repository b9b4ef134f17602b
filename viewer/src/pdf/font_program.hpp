#pragma once
// A TrueType or OpenType font file read through FreeType: which glyph shows a character, how
// many glyphs there are and how far each one advances.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace qv {

class FontProgram {
 public:
  // Reads the font in place: the bytes must outlive the object. A font FreeType cannot read,
  // or one without a Unicode character map, gives an object that is not usable().
  explicit FontProgram(std::span<const std::uint8_t> font);
  ~FontProgram();
  FontProgram(FontProgram&&) noexcept;
  FontProgram& operator=(FontProgram&&) noexcept;

  bool usable() const;
  // The glyph of the character through the Unicode character map; 0 (.notdef) when none.
  unsigned glyph_for(char32_t c) const;
  unsigned glyph_count() const;
  // The glyph's advance in thousandths of the em, rounded (the unit of a PDF font's widths);
  // none when FreeType cannot read it.
  std::optional<int> advance_width(unsigned glyph) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv
