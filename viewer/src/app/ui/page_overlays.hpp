#pragma once
// What the page view paints over a page: search hits, the marks with the selected one's frame
// and handle, the outlines of editable lines, the text selection; and, once every page is
// drawn, the preview of a rectangle or stroke being dragged.
//
// The colours here are premultiplied RGBA, as the page view defines them; the GUI blends
// straight alpha, so each is converted when it is handed to the draw list.

#include <cstdint>

#include <imgui.h>

#include "app/ui/fonts.hpp"
#include "pdf/geometry.hpp"
#include "pdf/image.hpp"
#include "pdf/text_layout.hpp"

namespace qv {

class App;
struct PageViewFrame;

namespace overlay_color {
inline constexpr Rgba BLUE{30, 110, 230, 255};          // selection frames, editors, hovered lines
inline constexpr Rgba CURRENT_HIT{120, 56, 0, 120};
inline constexpr Rgba OTHER_HIT{90, 71, 0, 90};
inline constexpr Rgba LINE_OUTLINE{8, 30, 63, 70};
inline constexpr Rgba TEXT_SELECTION{30, 90, 200, 80};
inline constexpr Rgba COVER_PREVIEW_OUTLINE{160, 160, 160, 255};
inline constexpr std::uint8_t HIGHLIGHT_ALPHA = 105;
inline constexpr std::uint8_t SELECTION_HIGHLIGHT_ALPHA = 120;
}  // namespace overlay_color

// A colour made translucent, premultiplied: each colour byte c becomes c × alpha ÷ 255 rounded
// to the nearest integer.
Rgba translucent(Rgba color, std::uint8_t alpha);

// A premultiplied colour as the GUI takes it (straight alpha): each colour byte c becomes
// c × 255 ÷ alpha, rounded and at most 255; alpha 0 is transparent black.
ImU32 straight_color(Rgba premultiplied);

// The screen position of view-space point `p` of page `page`.
ImVec2 screen_point(const PageViewFrame& frame, float zoom, std::uint64_t page, Point p);

// Where a rectangle's outline lies.
enum class OutlineSide { Outside, Inside };

// An outline of `thickness` along the rectangle's edge, wholly outside or inside it.
void outline_rect(ImDrawList* list, ImVec2 min, ImVec2 max, Rgba premultiplied, float rounding, float thickness,
                  OutlineSide side = OutlineSide::Outside);

// The font a text mark's font is drawn with at `size` (pixels on screen) for these characters:
// baked at that size, or, with `bake` false while the zoom changes, one baked at another size.
FontRef text_mark_font(TextFont font, float size, std::u32string_view characters, bool bake = true);

// Draws a laid-out text of a text mark with its top-left corner at `top_left`, each glyph where
// the layout put it; only the glyphs within the list's clip rectangle are baked and drawn.
void draw_laid_out_text(ImDrawList* list, const LaidOutText& text, ImVec2 top_left, bool bake = true);

// The preview of the rectangle or pen stroke being dragged, when one is.
void draw_drag_preview(App& app, const PageViewFrame& frame);

}  // namespace qv
