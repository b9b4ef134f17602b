#include "app/ui/imgui_text_layout.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/recent_files.hpp"

namespace qv {

FontFamily text_font_family(TextFont font) {
  switch (font) {
    case TextFont::Arial: return FontFamily::Arial;
    case TextFont::ArialBold: return FontFamily::ArialBold;
    case TextFont::Interface: break;
  }
  return FontFamily::Proportional;
}

SharedLaidOutText ImGuiTextLayouter::layout(TextFont font, std::string_view text, float size, Rgba color) const {
  auto result = std::make_shared<LaidOutText>();
  result->color = color;
  result->size = size;
  result->font = font;

  // Measured in the family's measuring font, whose advances carry the least rounding; every
  // size scales the same way.
  const UiFonts::Baked baked = fonts_.measuring(text_font_family(font));
  const float scale = baked.font && baked.em > 0 ? size / baked.em : 0;
  const float row_height = baked.font ? baked.font->FontSize * scale : 0;
  const float baseline = baked.font ? std::round(baked.font->Ascent) * scale : 0;

  // Advances in the baked font's pixels; the GUI's characters are 16-bit, others take the
  // fallback glyph's advance.
  lay_out_rows(*result, text_characters(text), scale, row_height, baseline, [&](char32_t c) -> double {
    if (!baked.font) return 0;
    return baked.font->GetCharAdvance(c <= 0xFFFF ? static_cast<ImWchar>(c) : static_cast<ImWchar>(0xFFFD));
  });
  return result;
}

}  // namespace qv
