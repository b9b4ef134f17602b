#include "app/ui/imgui_text_layout.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/recent_files.hpp"

namespace qv {

namespace {

FontFamily family_of(TextFont font) {
  switch (font) {
    case TextFont::Arial: return FontFamily::Arial;
    case TextFont::ArialBold: return FontFamily::ArialBold;
    case TextFont::Interface: break;
  }
  return FontFamily::Proportional;
}

}  // namespace

FontRef ImGuiTextLayouter::font_for(TextFont font, float size) const { return fonts_.get(family_of(font), size); }

SharedLaidOutText ImGuiTextLayouter::layout(TextFont font, std::string_view text, float size, Rgba color) const {
  auto result = std::make_shared<LaidOutText>();
  result->color = color;
  result->size = size;
  result->font = font;

  // Measured in the largest baked font, whose advances carry the least rounding; every baked
  // size scales the same way.
  const UiFonts::Baked baked = fonts_.largest(family_of(font));
  const float scale = baked.font && baked.em > 0 ? size / baked.em : 0;
  const float row_height = baked.font ? baked.font->FontSize * scale : 0;
  const float baseline = baked.font ? std::round(baked.font->Ascent) * scale : 0;

  const std::u32string chars = text_characters(text);
  LaidOutRow row;
  float pen = 0;
  auto end_row = [&] {
    row.pos = {0, static_cast<float>(result->rows.size()) * row_height};
    row.width = pen;
    row.height = row_height;
    result->rows.push_back(std::move(row));
    row = LaidOutRow{};
    pen = 0;
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\n' || c == U'\r') {
      if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      end_row();
      continue;
    }
    row.glyphs.push_back({c, {pen, baseline}});
    if (baked.font) {
      // The GUI's characters are 16-bit; others take the fallback glyph's advance.
      const ImWchar w = c <= 0xFFFF ? static_cast<ImWchar>(c) : static_cast<ImWchar>(0xFFFD);
      pen += baked.font->GetCharAdvance(w) * scale;
    }
  }
  end_row();

  float width = 0;
  for (const LaidOutRow& r : result->rows) width = std::max(width, r.width);
  result->rect = {{0, 0}, {width, static_cast<float>(result->rows.size()) * row_height}};
  return result;
}

}  // namespace qv
