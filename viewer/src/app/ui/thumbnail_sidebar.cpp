#include "app/ui/thumbnail_sidebar.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/page_drag.hpp"
#include "app/thumbnails.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/page_menus.hpp"
#include "app/ui/page_tiles.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

namespace {

constexpr float LABEL_HEIGHT = 22.0f;  // below the image, for the page number
constexpr float TILE_GAP = 8.0f;
constexpr float OUTLINE_ROOM = 6.0f;  // the current page's outline lies this far outside its image
constexpr float NUMBER_SIZE = 12.0f;
constexpr float EDGE_SCROLL_ZONE = 30.0f;
constexpr float EDGE_SCROLL_STEP = 10.0f;
constexpr Rgba SHADOW{0, 0, 0, 28};
constexpr Rgba FADED{255, 255, 255, 110};

// What the list needs, worked out once per frame.
struct SidebarFrame {
  std::uint64_t count = 0;
  float tile_width = 0;
  std::int32_t pixel_width = 0;
  int budget = SIDEBAR_RENDERS_PER_FRAME;
  std::vector<Rect> tiles;
  std::optional<Point> pointer;
};

void draw_tile(App& app, ShellPort& shell, SidebarFrame& frame, std::uint64_t page, const Rect& image, bool hovered) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Outlines may reach past the list's sides, into the panel's margin and over the scroll bar.
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  ImGui::PushClipRect({clip.Min.x - OUTLINE_ROOM, clip.Min.y}, {clip.Max.x + OUTLINE_ROOM, clip.Max.y}, false);
  const std::optional<TextureId> texture = budgeted_thumbnail(app, &shell, page, frame.pixel_width, false, frame.budget);
  const ImVec2 min = im_vec(image.min), max = im_vec(image.max);
  list->AddRectFilled({min.x, min.y + 1.5f}, {max.x, max.y + 1.5f}, im_color(SHADOW), 2.0f);
  if (texture) list->AddImage(im_texture(*texture), min, max, {0, 0}, {1, 1}, im_color(is_dragged_page(app, page) ? FADED : ui_color::WHITE));
  else list->AddRectFilled(min, max, im_color(ui_color::WHITE));

  const bool current = page == app.current_page;
  if (current) outline_outside(list, image, 3.0f, 4.0f, 2.5f, ui_color::ACCENT);
  else if (hovered) outline_outside(list, image, 2.0f, 3.0f, 1.0f, ui_color::SECONDARY);

  const FontRef font = ui_fonts().get(current ? FontFamily::Strong : FontFamily::Proportional, NUMBER_SIZE);
  draw_centred_text(list, font, {(min.x + max.x) * 0.5f, max.y + 12.0f}, current ? ui_color::ACCENT : ui_color::SECONDARY,
                    std::to_string(page + 1));
  ImGui::PopClipRect();
}

void show_thumbnail_list(App& app, ShellPort& shell, SidebarFrame& frame, SidebarResults& results) {
  const float left = ImGui::GetCursorScreenPos().x + std::max(0.0f, (ImGui::GetContentRegionAvail().x - frame.tile_width) * 0.5f);
  float y = ImGui::GetCursorScreenPos().y + OUTLINE_ROOM;  // room for the first tile's outline
  // Only the tiles in view take the pointer (no other can be clicked, dragged or opened), and the
  // tile whose menu is open, so a long document costs a frame no more than a short one.
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID menu_key = ImGui::GetID("##open_thumb_menu");
  const int menu_page = storage.GetInt(menu_key, -1);
  int open_menu = -1;
  for (std::uint64_t p = 0; p < frame.count; ++p) {
    const PageInfo& info = app.document->pages[p];
    const float th = info.height * frame.tile_width / info.width;
    const Rect image{{left, y}, {left + frame.tile_width, y + th}};
    frame.tiles.push_back(image);
    const bool in_view = y + th + LABEL_HEIGHT >= clip.Min.y && y <= clip.Max.y;
    if (!in_view && static_cast<int>(p) != menu_page) {
      y += th + LABEL_HEIGHT + TILE_GAP;
      continue;
    }

    ImGui::PushID(static_cast<int>(p));
    ImGui::SetCursorScreenPos({left, y});
    const bool pressed = ImGui::InvisibleButton("##thumb", {frame.tile_width, th + LABEL_HEIGHT});
    note_item(fmt::format("thumb{}", p));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemVisible()) draw_tile(app, shell, frame, p, image, hovered);

    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
      app.dragged_pages = std::vector<std::uint64_t>{p};
    if (pressed && !was_dragged()) results.page_to_show = p;
    if (ImGui::BeginPopupContextItem("##thumb_menu")) {
      open_menu = static_cast<int>(p);
      thumbnail_context_menu(app, p, frame.count, results.pending_command, results.pending_transfer);
      ImGui::EndPopup();
    }
    ImGui::PopID();
    y += th + LABEL_HEIGHT + TILE_GAP;
  }
  storage.SetInt(menu_key, open_menu);
  ImGui::SetCursorScreenPos({left, y});
  ImGui::Dummy({frame.tile_width, 0});
}

// The drop marker, the scrolling at the list's edges and the cursor while a page is dragged.
void drag_feedback(const App& app, const SidebarFrame& frame) {
  if (!app.dragged_pages || !frame.pointer) return;
  const Point at = *frame.pointer;
  if (over_other_tab(app, at)) return;
  if (!frame.tiles.empty()) {
    const std::uint64_t t = drop_insert_position(frame.tiles, at, false);
    const Rect& tile = frame.tiles[std::min<std::uint64_t>(t, frame.tiles.size() - 1)];
    const float y = t < frame.tiles.size() ? tile.min.y - 6.0f : tile.max.y + 6.0f;
    ImGui::GetWindowDrawList()->AddLine({tile.min.x - 4.0f, y}, {tile.max.x + 4.0f, y}, im_color(ui_color::ACCENT), 3.0f);
  }
  edge_scroll(at.y, EDGE_SCROLL_ZONE, EDGE_SCROLL_STEP);
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

}  // namespace

void show_thumbnail_sidebar(App& app, ShellPort& shell, SidebarResults& results) {
  SidebarFrame frame;
  frame.count = page_count(app);
  frame.tile_width = std::max(60.0f, ImGui::GetContentRegionAvail().x - 20.0f);
  frame.pixel_width = round_to_i32(static_cast<double>(ImGui::GetIO().DisplayFramebufferScale.x) * frame.tile_width);
  frame.tiles.reserve(frame.count);
  frame.pointer = pointer_position();
  // The page being read comes first: while the page view has still to render the current page,
  // the thumbnails wait for the next frame.
  const std::uint64_t current = app.current_page;
  if (in_document_view(app) && current < frame.count && !app.page_textures.contains(current) &&
      !app.failed_page_renders.contains(current))
    frame.budget = 0;

  ImGui::BeginChild("##thumbnail_list", {0, 0});
  show_thumbnail_list(app, shell, frame, results);
  drag_feedback(app, frame);
  ImGui::EndChild();

  if (app.dragged_pages && pointer_released()) finish_page_drag(app, frame.tiles, frame.pointer, false, frame.pointer);
}

}  // namespace qv
