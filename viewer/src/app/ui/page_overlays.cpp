/*
 * Paints what lies on top of a rendered page: search hits, marks, outlines of editable lines, the
 * text selection and the preview of a drag. Positions are kept in page units and turned into
 * screen positions by screen_point, from the page's rectangle in the frame and the zoom.
 * PageOverlay draws for one page, and the order of its calls decides what covers what. Fill and
 * outline colours are passed around premultiplied and converted by straight_color just before they
 * reach the draw list.
 */
#include "app/ui/page_overlays.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/hit_test.hpp"
#include "app/page_view.hpp"
#include "app/search.hpp"
#include "app/ui/imgui_text_layout.hpp"
#include "app/ui/page_view.hpp"
#include "app/ui/page_view_steps.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

namespace {

constexpr float HIT_ROUNDING = 1.0f;
constexpr float FRAME_GAP = 3.0f;  // the selection frame lies this far outside the mark
constexpr float FRAME_THICKNESS = 1.5f;
constexpr float FRAME_ROUNDING = 2.0f;
constexpr float HANDLE_SIDE = 9.0f;
constexpr float LINE_GROW = 2.0f;
// In screen pixels, so thin ink stays visible when zoomed out: a width of 1 at zoom 0.25 is drawn
// at 0.6, not 0.25.
constexpr float MIN_STROKE = 0.6f;

// Scales one channel by alpha, rounded to nearest: 200 at alpha 128 becomes 100.
std::uint8_t scaled_byte(std::uint8_t c, std::uint8_t alpha) {
  return static_cast<std::uint8_t>(std::lround(static_cast<double>(c) * alpha / 255.0));
}

void fill_rect(ImDrawList* list, ImVec2 min, ImVec2 max, Rgba premultiplied, float rounding = 0) {
  list->AddRectFilled(min, max, straight_color(premultiplied), rounding);
}

// Moves a corner along both axes; a rectangle grows when its min gets a negative and its max a
// positive amount.
ImVec2 grown(ImVec2 v, float by) { return {v.x + by, v.y + by}; }

// Lives for one call: it holds references to the app and the frame. `list` is left out when it is
// built and so takes the window current at that moment, which has to be the page view's.
struct PageOverlay {
  App& app;
  const PageViewFrame& frame;
  std::uint64_t page;
  ImDrawList* list = ImGui::GetWindowDrawList();

  ImVec2 at(Point p) const { return screen_point(frame, app.zoom, page, p); }
  void fill_view_rect(const Rect& r, Rgba color, float rounding = 0) const {
    fill_rect(list, at(r.min), at(r.max), color, rounding);
  }

  void search_hits() const {
    for (const HitRects& hit : search_hit_rects(app, page))
      for (const Rect& r : hit.rects)
        fill_view_rect(r, hit.current ? overlay_color::CURRENT_HIT : overlay_color::OTHER_HIT, HIT_ROUNDING);
  }

  void mark(const Element& element) const {
    // The overload of draw is picked by the mark's kind, so a new kind does not compile until it
    // has one. The frame follows the body and lies over it.
    std::visit([&](const auto& kind) { draw(element, kind); }, element.kind);
    if (app.selected_element == element.id) selection_frame(element);
  }

  void draw(const Element&, const Element::Highlight& highlight) const {
    const Rgba color = translucent(highlight.color, overlay_color::HIGHLIGHT_ALPHA);
    for (const Rect& r : highlight.rects) fill_view_rect(r, color);
  }
  void draw(const Element&, const Element::Cover& cover) const { fill_view_rect(cover.rect, ui_color::WHITE); }
  void draw(const Element&, const Element::Ink& ink) const {
    // No points would leave front() without an element, and a single point makes no line, so a
    // mere dot is drawn as a disc as wide as the stroke.
    if (ink.points.empty()) return;
    const float width = std::max(ink.width * app.zoom, MIN_STROKE);
    const ImU32 color = im_color(ink.color);  // a mark's own colour is straight
    if (ink.points.size() == 1) {
      list->AddCircleFilled(at(ink.points.front()), width / 2, color);
      return;
    }
    std::vector<ImVec2> points;
    points.reserve(ink.points.size());
    for (Point p : ink.points) points.push_back(at(p));
    list->AddPolyline(points.data(), static_cast<int>(points.size()), color, ImDrawFlags_None, width);
  }
  void draw(const Element& element, const Element::Text& text) const {
    if (app.editing_element == element.id) return;  // the editor shows it
    // The layout is made at the zoomed size, so its offsets are already screen pixels and just the
    // top left corner goes through at().
    const SharedLaidOutText laid = layout_text_element(app.services.layouter, app.arial_loaded, text.text,
                                                       text.size * app.zoom, text.color, text.bold);
    draw_laid_out_text(list, *laid, at(text.pos), zoom_settled(app));
  }
  void draw(const Element&, const Element::Image& image) const {
    if (!image.image) return;
    const std::uint64_t key = image.image->image_id;
    // The texture is created when an image is first drawn and then reused through its id. Marks
    // with the same id share it, and new pixels under an old id are not uploaded while the entry
    // exists.
    auto texture = app.image_textures.find(key);
    if (texture == app.image_textures.end())
      texture = app.image_textures
                    .emplace(key, app.services.textures.create(fmt::format("img{}", key), image.image->shown()))
                    .first;
    list->AddImage(im_texture(texture->second), at(image.rect.min), at(image.rect.max));
  }

  void selection_frame(const Element& element) const {
    const Rect b = measured_element_bounds(app.services.layouter, app.arial_loaded, element);
    if (b.is_empty()) return;
    const ImVec2 min = grown(at(b.min), -FRAME_GAP), max = grown(at(b.max), FRAME_GAP);
    outline_rect(list, min, max, overlay_color::BLUE, FRAME_ROUNDING, FRAME_THICKNESS);
    // Highlights and ink get a frame without a handle, and a mark being edited shows none either.
    const bool has_handle = std::holds_alternative<Element::Cover>(element.kind) || element.is_text() ||
                            std::holds_alternative<Element::Image>(element.kind);
    if (!has_handle || app.editing_element == element.id) return;
    // Centres the handle on the frame's lower right corner: a corner at 200 gives a square from
    // 195.5 to 204.5.
    const ImVec2 hmin = grown(max, -HANDLE_SIDE / 2), hmax = grown(max, HANDLE_SIDE / 2);
    fill_rect(list, hmin, hmax, ui_color::WHITE, 1.0f);
    outline_rect(list, hmin, hmax, overlay_color::BLUE, 1.0f, FRAME_THICKNESS, OutlineSide::Inside);
  }

  void editable_lines() const {
    const SharedTextLines lines = ready_text_lines(app, page);
    if (!lines) return;  // drawn once the page's lines are read
    const ImGuiIO& io = ImGui::GetIO();
    const bool pointer_known = ImGui::IsMousePosValid();
    // The line under edit is recognised by its page and its exact rectangle, and its outline is
    // left out.
    const std::optional<Rect> edited =
        app.text_edit && app.text_edit->page == page ? std::optional<Rect>(app.text_edit->line.rect) : std::nullopt;
    for (const TextLine& line : *lines) {
      if (edited && line.rect == *edited) continue;
      const ImVec2 min = grown(at(line.rect.min), -LINE_GROW), max = grown(at(line.rect.max), LINE_GROW);
      // Tested against the grown rectangle, so the outline reacts over the whole area it encloses.
      const bool hovered = pointer_known && rect_of(min, max).contains(point_of(io.MousePos));
      outline_rect(list, min, max, hovered ? overlay_color::BLUE : overlay_color::LINE_OUTLINE, 2.0f, 1.0f);
    }
  }

  void text_selection() const {
    if (!app.text_selection || app.text_selection->page != page) return;
    const TextSelection& selection = *app.text_selection;
    const SharedPageChars chars = page_chars(app, page);
    // The empty case is split off because size() - 1 would wrap.
    const std::uint64_t last = chars->empty() ? 0 : chars->size() - 1;
    // A backward drag has its anchor behind its cursor: anchor 9 and cursor 4 give 4 to 9. The
    // upper end is also held to the last character, so 40 on a page of 12 characters becomes 11.
    const std::uint64_t lo = std::min(selection.anchor, selection.cursor);
    const std::uint64_t hi = std::min(std::max(selection.anchor, selection.cursor), last);
    const Rgba color =
        app.tool == Tool::Highlight
            ? translucent(palette_row(HIGHLIGHT_PALETTE, app.settings.hl_color).color,
                          overlay_color::SELECTION_HIGHLIGHT_ALPHA)
            : overlay_color::TEXT_SELECTION;
    for (const Rect& r : merge_char_rects(*chars, lo, hi)) fill_view_rect(r, color, HIT_ROUNDING);
  }
};

}  // namespace

// The result is premultiplied, as fill_rect and outline_rect expect; the alpha that `color` came
// with is ignored.
Rgba translucent(Rgba color, std::uint8_t alpha) {
  return {scaled_byte(color.r, alpha), scaled_byte(color.g, alpha), scaled_byte(color.b, alpha), alpha};
}

// Undoes the premultiplication, up to rounding: 100 at alpha 128 gives 199. Alpha 0 is handled
// first because it cannot be divided by, and the cap at 255 keeps a channel larger than its alpha
// from spilling into the neighbouring bits.
ImU32 straight_color(Rgba c) {
  if (c.a == 0) return IM_COL32(0, 0, 0, 0);
  const auto unscaled = [&](std::uint8_t v) {
    return static_cast<unsigned>(std::min(255L, std::lround(static_cast<double>(v) * 255.0 / c.a)));
  };
  return IM_COL32(unscaled(c.r), unscaled(c.g), unscaled(c.b), c.a);
}

// `page` is not checked here, so callers make sure it is inside page_rects. With the page's corner
// at 100 and zoom 2, a point at 30 lands on 160.
ImVec2 screen_point(const PageViewFrame& frame, float zoom, std::uint64_t page, Point p) {
  const Point corner = frame.page_rects[page].min;
  return {corner.x + zoom * p.x, corner.y + zoom * p.y};
}

void outline_rect(ImDrawList* list, ImVec2 min, ImVec2 max, Rgba premultiplied, float rounding, float thickness,
                  OutlineSide side) {
  // The draw list strokes along a path half a pixel inside the rectangle it is given, the
  // stroke centred on the path.
  const float half = thickness / 2;
  // For a thickness of 1.5, Outside shifts by 1.25; less the half pixel, the path lies 0.75
  // outside and the stroke covers 0 to 1.5 beyond the edge. Inside shifts by -0.25, which puts the
  // same stroke within the edge. The corner radius changes by the same half thickness, so that it
  // fits the path.
  const float shift = side == OutlineSide::Outside ? half + 0.5f : 0.5f - half;
  const float path_rounding = side == OutlineSide::Outside ? rounding + half : std::max(rounding - half, 0.0f);
  list->AddRect(grown(min, -shift), grown(max, shift), straight_color(premultiplied), path_rounding, ImDrawFlags_None,
                thickness);
}

FontRef text_mark_font(TextFont font, float size, std::u32string_view characters, bool bake) {
  return ui_fonts().text_mark(text_font_family(font), size, characters, bake);
}

void draw_laid_out_text(ImDrawList* list, const LaidOutText& text, ImVec2 top_left, bool bake) {
  // The glyphs that can reach into the clip rectangle: a glyph lies within its row and within
  // about an em after its position (a margin of an em each way covers any glyph's overhang).
  const ImVec2 clip_min = list->GetClipRectMin(), clip_max = list->GetClipRectMax();
  const float em = text.size;
  struct Placed {
    ImWchar c;
    ImVec2 pos;
  };
  // Glyphs are collected first because the font is requested with the characters about to be
  // drawn.
  std::vector<Placed> shown;
  std::u32string characters;
  for (const LaidOutRow& row : text.rows) {
    const float top = top_left.y + row.pos.y;
    // Rows and glyphs are skipped only when clearly outside: with an em of 12 and the clip
    // starting at 100, a glyph at 75 is dropped (99) and one at 76 is kept (100).
    if (top + row.height + em < clip_min.y || top - em > clip_max.y) continue;
    for (const LaidOutGlyph& glyph : row.glyphs) {
      if (glyph.character == U' ' || glyph.character == U'\t') continue;
      const float x = top_left.x + row.pos.x + glyph.pos.x;
      if (x + 2 * em < clip_min.x || x - em > clip_max.x) continue;
      // Characters beyond 16 bits are shown as the replacement character instead of being cut down
      // to an unrelated one.
      const ImWchar c = glyph.character <= 0xFFFF ? static_cast<ImWchar>(glyph.character) : static_cast<ImWchar>(0xFFFD);
      shown.push_back({c, {x, top}});
      characters.push_back(c);
    }
  }
  if (shown.empty()) return;
  const FontRef font = text_mark_font(text.font, text.size, characters, bake);
  if (!font.font) return;
  const ImU32 color = im_color({text.color.r, text.color.g, text.color.b, 255});  // text marks are opaque
  // RenderChar adds quads for the texture now bound, so the font's own atlas is bound around the
  // loop and the former texture restored after it.
  list->PushTextureID(font.font->ContainerAtlas->TexID);
  for (const Placed& glyph : shown) font.font->RenderChar(list, font.size, glyph.pos, color, glyph.c);
  list->PopTextureID();
}

void draw_page_overlays(App& app, const PageViewFrame& frame, std::uint64_t page) {
  // This check covers the unchecked index in screen_point for the calls below, which draw from
  // bottom to top.
  if (page >= frame.page_rects.size()) return;
  const PageOverlay overlay{app, frame, page};
  overlay.search_hits();
  for (const Element& element : app.elements)
    if (element.page == page) overlay.mark(element);
  if (app.tool == Tool::EditText) overlay.editable_lines();
  overlay.text_selection();
}

void draw_drag_preview(App& app, const PageViewFrame& frame) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float zoom = app.zoom;
  if (const auto* area = std::get_if<pointer::DraggingRect>(&app.pointer)) {
    if (area->page >= frame.page_rects.size()) return;
    // Puts the corners in order, so the drag may run in any direction.
    const Rect r = Rect::spanning(area->start, area->current);
    const ImVec2 min = screen_point(frame, zoom, area->page, r.min), max = screen_point(frame, zoom, area->page, r.max);
    // Uses the same alpha as a finished highlight, so the colour does not jump on release.
    if (area->highlight) {
      fill_rect(list, min, max,
                translucent(palette_row(HIGHLIGHT_PALETTE, app.settings.hl_color).color, overlay_color::HIGHLIGHT_ALPHA));
    } else {
      // White alone would vanish on a white page, so the preview gets an outline that the finished
      // cover does not have.
      fill_rect(list, min, max, ui_color::WHITE);
      outline_rect(list, min, max, overlay_color::COVER_PREVIEW_OUTLINE, 0.0f, 1.0f);
    }
  } else if (const auto* stroke = std::get_if<pointer::DrawingStroke>(&app.pointer)) {
    if (stroke->page >= frame.page_rects.size()) return;
    std::vector<ImVec2> points;
    points.reserve(stroke->points.size());
    for (Point p : stroke->points) points.push_back(screen_point(frame, zoom, stroke->page, p));
    // The palette colour is treated as premultiplied here, unlike the colour stored in an ink
    // mark; the width follows the same rule as finished ink.
    list->AddPolyline(points.data(), static_cast<int>(points.size()),
                      straight_color(palette_row(INK_PALETTE, app.settings.ink_color).color), ImDrawFlags_None,
                      std::max(zoom * app.settings.ink_width, MIN_STROKE));
  }
}

}  // namespace qv
