#include "app/ui/imgui_text_layout.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/recent_files.hpp"

namespace qv {

FontRef ImGuiTextLayouter::font_for(TextFont font, float size) const {
  FontFamily family = FontFamily::Proportional;
  if (font == TextFont::Arial) family = FontFamily::Arial;
  if (font == TextFont::ArialBold) family = FontFamily::ArialBold;
  // The largest baked size keeps the advances' rounding smallest.
  return fonts_.get(family, std::max(size, UiFonts::baked_sizes(family).back()));
}

SharedLaidOutText ImGuiTextLayouter::layout(TextFont font, std::string_view text, float size, Rgba color) const {
  auto result = std::make_shared<LaidOutText>();
  result->color = color;
  result->size = size;
  result->font = font;

  const FontRef baked = font_for(font, size);
  // Pixels of the laid-out text per pixel of the baked font.
  const float scale = baked.font ? size * (baked.size / baked.font->FontSize) / baked.size * (baked.font->FontSize / baked.size) : 0;
  (void)scale;
  float row_height = 0, baseline = 0, per_unit = 0;
  if (baked.font) {
    // `baked.size` is the drawing size for an em of max(size, largest); rescale it to `size`.
    const float em_scale = size / std::max(size, UiFonts::baked_sizes(font == TextFont::Arial       ? FontFamily::Arial
                                                                      : font == TextFont::ArialBold ? FontFamily::ArialBold
                                                                                                    : FontFamily::Proportional)
                                                        .back());
    per_unit = baked.size * em_scale / baked.font->FontSize;
    row_height = baked.font->FontSize * per_unit;
    baseline = std::round(baked.font->Ascent) * per_unit;
  }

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
      const ImWchar w = c <= 0xFFFF ? static_cast<ImWchar>(c) : static_cast<ImWchar>(0xFFFD);
      pen += baked.font->GetCharAdvance(w) * per_unit;
    }
  }
  end_row();

  float width = 0;
  for (const LaidOutRow& r : result->rows) width = std::max(width, r.width);
  result->rect = {{0, 0}, {width, static_cast<float>(result->rows.size()) * row_height}};
  return result;
}

}  // namespace qv
