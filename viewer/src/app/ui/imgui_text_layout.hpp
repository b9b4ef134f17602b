#pragma once
// Text marks laid out with the interface's own fonts, so a text mark measures the same on
// screen, where the GUI draws it, and in the PDF, where its size and position are written.

#include "app/ui/fonts.hpp"
#include "pdf/text_layout.hpp"

namespace qv {

// The font family a text font is laid out and drawn in.
FontFamily text_font_family(TextFont font);

class ImGuiTextLayouter final : public TextLayouter {
 public:
  // The fonts must stay baked while the layouter is used.
  explicit ImGuiTextLayouter(const UiFonts& fonts) : fonts_(fonts) {}

  // Advances are the baked fonts' own (no kerning), scaled linearly to `size`; rows are one
  // GUI line height apart and a glyph's baseline lies one (rounded) ascent below its row's top,
  // as the GUI draws a row. Arial falls back to the interface font when it was not baked.
  SharedLaidOutText layout(TextFont font, std::string_view text, float size, Rgba color) const override;

 private:
  const UiFonts& fonts_;
};

}  // namespace qv
