#include "app/ui/page_view.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/frame.hpp"
#include "app/ui/page_view_steps.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

namespace {

// Pages this far outside the visible part still get their base layer.
constexpr float PAINT_MARGIN = 50.0f;

// Whether a picture of `width` × `height` pixels over the rectangle puts each of its pixels on
// one of the window's: the rectangle starts on a whole pixel and is less than half a pixel
// wider or higher than the picture (a page's height is rarely a whole number of pixels).
bool pixel_for_pixel(std::uint32_t width, std::uint32_t height, ImVec2 min, ImVec2 max) {
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const auto whole = [](float v) { return std::abs(v - std::round(v)) < 0.01f; };
  return whole(min.x * scale.x) && whole(min.y * scale.y) &&
         std::abs((max.x - min.x) * scale.x - static_cast<float>(width)) < 0.5f &&
         std::abs((max.y - min.y) * scale.y - static_cast<float>(height)) < 0.5f;
}

// The page's picture over the rectangle, strip by strip when it is kept in strips.
void draw_page_texture(ImDrawList* list, TextureService& textures, const PageTexture& texture, ImVec2 min, ImVec2 max) {
  const bool exact = pixel_for_pixel(texture.pixel_width, texture.pixel_height, min, max);
  textures.set_pixel_for_pixel(texture.texture, exact);
  if (texture.strips_below.empty() || texture.pixel_height == 0) {
    list->AddImage(im_texture(texture.texture), min, max);
    return;
  }
  const float per_row = (max.y - min.y) / static_cast<float>(texture.pixel_height);
  std::uint32_t row = 0;
  for (std::size_t k = 0; k <= texture.strips_below.size() && row < texture.pixel_height; ++k) {
    const std::uint32_t rows = std::min(texture.strip_rows, texture.pixel_height - row);
    const TextureId strip = k == 0 ? texture.texture : texture.strips_below[k - 1];
    if (k > 0) textures.set_pixel_for_pixel(strip, exact);
    // The last strip ends where the page does, whatever the rounding: the page covers its rectangle.
    const float bottom = row + rows == texture.pixel_height ? max.y : min.y + per_row * static_cast<float>(row + rows);
    list->AddImage(im_texture(strip), {min.x, min.y + per_row * static_cast<float>(row)}, {max.x, bottom});
    row += rows;
  }
}
constexpr float SHADOW_DX = 1.5f, SHADOW_DY = 2.5f;
// Black at 45/255: the same in straight and in premultiplied alpha.
constexpr ImU32 SHADOW_COLOR = IM_COL32(0, 0, 0, 45);

// The region that takes the pointer: exactly the content's size, clicks and drags of every
// button; its response as the pointer handling reads it. The editors drawn over it later take
// the pointer where they lie.
PageRegionResponse page_region(const PageLayout& layout) {
  // The GUI doesn't accept an item of zero size, so an empty layout still gets a region of 1 × 1.
  const ImVec2 size{std::max(layout.width, 1.0f), std::max(layout.height, 1.0f)};
  PageRegionResponse response;
  // This is true for a click with whichever of the three buttons; it is narrowed to the primary
  // one below.
  response.clicked = ImGui::InvisibleButton("##pages", size,
                                            ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                                ImGuiButtonFlags_MouseButtonMiddle | ImGuiButtonFlags_AllowItemOverlap);
  ImGui::SetItemAllowOverlap();
  response.id = ImGui::GetItemID();
  response.hovered = ImGui::IsItemHovered();
  response.active = ImGui::IsItemActive();
  response.pressed = ImGui::IsItemActivated();
  response.released = ImGui::IsItemDeactivated();
  response.clicked = response.clicked && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  response.secondary_clicked = response.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  response.double_clicked = response.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  return response;
}

}  // namespace

void show_page_view(App& app, ShellPort& shell, const PageLayout& layout, const Rect& visible, float scale,
                    FrameInput* input) {
  PageViewFrame frame;
  frame.layout = &layout;
  frame.input = input;
  frame.origin = point_of(ImGui::GetCursorScreenPos());
  frame.visible = visible;
  frame.clip = {{frame.origin.x + visible.min.x, frame.origin.y + visible.min.y},
                {frame.origin.x + visible.max.x, frame.origin.y + visible.max.y}};
  frame.scale = scale;
  frame.region = page_region(layout);
  frame.page_rects.reserve(layout.rects.size());
  for (const Rect& r : layout.rects)
    frame.page_rects.push_back({{frame.origin.x + r.min.x, frame.origin.y + r.min.y},
                                {frame.origin.x + r.max.x, frame.origin.y + r.max.y}});

  // While the zoom settles the old textures stand in; the frame after it asks for the new ones.
  if (update_page_textures(app, layout, visible, scale).skipped) shell.repaint_after(ZOOM_SETTLE_TIME);

  ImDrawList* list = ImGui::GetWindowDrawList();
  const Rect painted{{visible.min.x - PAINT_MARGIN, visible.min.y - PAINT_MARGIN},
                     {visible.max.x + PAINT_MARGIN, visible.max.y + PAINT_MARGIN}};
  for (std::uint64_t i = 0; i < layout.rects.size(); ++i) {
    if (!rects_touch(layout.rects[i], painted)) continue;
    const Rect& on_screen = frame.page_rects[i];
    const ImVec2 min = im_vec(on_screen.min), max = im_vec(on_screen.max);
    // The shadow, the page's rectangle moved right and down, shows only beside and below the
    // page, which covers the rest of it: only those strips are filled.
    list->AddRectFilled({max.x, min.y + SHADOW_DY}, {max.x + SHADOW_DX, max.y + SHADOW_DY}, SHADOW_COLOR);
    list->AddRectFilled({min.x + SHADOW_DX, max.y}, {max.x, max.y + SHADOW_DY}, SHADOW_COLOR);
    if (const auto texture = app.page_textures.find(i); texture != app.page_textures.end())
      draw_page_texture(list, app.services.textures, texture->second, min, max);
    else
      list->AddRectFilled(min, max, im_color(ui_color::WHITE));
    draw_page_overlays(app, frame, i);
  }

  handle_page_pointer(app, shell, frame);
  draw_page_editors(app, shell, frame);
}

}  // namespace qv
