/*
 * Shows the document's pages as a grid of thumbnails that can be selected, opened, dragged and
 * given commands through a context menu. Each frame handles the keys first, then lays out and
 * draws the tiles in a scrolling child window, and only afterwards finishes a drag and runs what
 * the tiles asked for. The results object carries this between the steps: it collects the tile
 * rectangles in page order, used for both the insertion line and the drop, together with the
 * requests, so that commands run after the pages have been walked.
 */
#include "app/ui/organiser.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/page_drag.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/page_menus.hpp"
#include "app/ui/page_tiles.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

namespace {

constexpr float NUMBER_SIZE = 13.0f;
constexpr float BADGE_SIZE = 12.0f;
constexpr float EDGE_SCROLL_ZONE = 40.0f;
constexpr float EDGE_SCROLL_STEP = 14.0f;
constexpr Rgba SELECTED_FILL{0xC6, 0x28, 0x28, 60};
constexpr Rgba SHADOW{0, 0, 0, 70};
constexpr Rgba DRAGGED_TINT{255, 255, 255, 90};
constexpr Rgba MUTED{196, 200, 207, 255};

ImVec2 grown_min(const Rect& r, float by) { return {r.min.x - by, r.min.y - by}; }
ImVec2 grown_max(const Rect& r, float by) { return {r.max.x + by, r.max.y + by}; }

// The thumbnail's rectangle in the cell whose top-left corner is `cell`: centred in an image
// box w wide and a·w high, 8 below the cell's top.
Rect image_rect(const OrganiserMetrics& m, ImVec2 cell, const PageInfo& page) {
  // Fits the page into the box by its height-to-width ratio s. With w = 100 and a = 1.5 the box is
  // 100 by 150: a page with s = 2 is limited by the height and becomes 75 by 150, one with s = 0.5
  // is limited by the width and becomes 100 by 50. A page without a width gets s = a and fills the
  // box.
  const float w = m.thumb_width, a = m.max_aspect;
  const float box_x = cell.x + (m.cell.x - w) * 0.5f, box_y = cell.y + 8.0f;
  const float s = page.width > 0 ? page.height / page.width : a;
  const float iw = s > a ? a * w / s : w;
  const float ih = s > a ? a * w : w * s;
  const float x = box_x + (w - iw) * 0.5f, y = box_y + (a * w - ih) * 0.5f;
  return {{x, y}, {x + iw, y + ih}};
}

void draw_tile(App& app, ShellPort* shell, const OrganiserMetrics& m, std::uint64_t page, ImVec2 cell, const Rect& image,
               bool hovered, int& budget) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  // `budget` is shared by the tiles of one frame and passed on by reference. When no texture comes
  // back, a white sheet is drawn in its place.
  const std::optional<TextureId> texture = budgeted_thumbnail(app, shell, page, m.pixel_width, true, budget);
  const bool selected = app.selected_pages.contains(page);
  const bool dragged = is_dragged_page(app, page);

  // Painted from back to front: selection fill, shadow, page, then the outline. The fill reaches 7
  // beyond the page and so stays visible around it.
  if (selected) list->AddRectFilled(grown_min(image, 7), grown_max(image, 7), im_color(SELECTED_FILL), 6.0f);
  list->AddRectFilled({image.min.x, image.min.y + 3}, {image.max.x, image.max.y + 3}, im_color(SHADOW), 2.0f);
  if (texture)
    list->AddImage(im_texture(*texture), im_vec(image.min), im_vec(image.max), {0, 0}, {1, 1},
                   im_color(dragged ? DRAGGED_TINT : ui_color::WHITE));
  else
    list->AddRectFilled(im_vec(image.min), im_vec(image.max), im_color(ui_color::WHITE));
  if (selected) list->AddRect(grown_min(image, 3), grown_max(image, 3), im_color(ui_color::ACCENT), 4.0f, 0, 2.5f);
  else if (hovered) list->AddRect(grown_min(image, 2), grown_max(image, 2), im_color(MUTED), 3.0f, 0, 1.0f);

  // Measured from the image box, not from the image, so the numbers of a row stand on one line
  // whatever the page shapes: with a box 150 high, the centre is 8 + 150 + 16 = 174 below the
  // cell's top.
  const ImVec2 number{cell.x + m.cell.x * 0.5f, cell.y + 8 + m.max_aspect * m.thumb_width + 16};
  draw_centred_text(list, ui_fonts().get(FontFamily::Proportional, NUMBER_SIZE), number,
                    selected ? ui_color::WHITE : MUTED, std::to_string(page + 1));
}

// The tile's pointer handling after its button: a click (`clicked`, not the end of a drag)
// and the release completing a double click, the start of a drag, the menu.
void tile_interaction(App& app, std::uint64_t page, std::uint64_t count, bool clicked, OrganiserResults& results) {
  // The queries below refer to the last item, so the tile's button must still be that item when
  // this is called.
  const ImGuiIO& io = ImGui::GetIO();
  if (clicked && !was_dragged()) {
    organiser_click(app, page, io.KeyCtrl, io.KeyShift);
    // The button reports its click on release, when MouseClickedCount is already back to 0;
    // MouseClickedLastCount keeps the count of the last press.
    if (io.MouseClickedLastCount[ImGuiMouseButton_Left] == 2) results.opened_page = page;
  }
  // Dragging stays true in each frame until the release, so the check of dragged_pages lets the
  // drag start only once.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !app.dragged_pages)
    start_organiser_drag(app, page);
  if (ImGui::BeginPopupContextItem("##tile_menu")) {
    // The menu's choice is only stored in the results; running it here could change the pages
    // while the grid is still walking them.
    organiser_context_menu(app, page, count, results.pending_command, results.pending_transfer);
    ImGui::EndPopup();
  }
}

// The insertion line, edge scrolling, the cursor and the page count while pages are dragged.
void drag_feedback(const App& app, const std::vector<Rect>& tiles, std::optional<Point> drop) {
  if (!app.dragged_pages || !drop || over_other_tab(app, *drop)) return;
  if (!tiles.empty()) {
    // The position can equal the number of tiles, meaning behind the last one. With 5 tiles,
    // position 2 draws the line left of tile 2, and position 5 draws it right of tile 4.
    const std::uint64_t t = drop_insert_position(tiles, *drop, true);
    const Rect& tile = tiles[std::min<std::uint64_t>(t, tiles.size() - 1)];
    const float x = t < tiles.size() ? tile.min.x - 7.0f : tile.max.x + 7.0f;
    ImGui::GetWindowDrawList()->AddLine({x, tile.min.y}, {x, tile.max.y}, im_color(ui_color::ACCENT), 3.0f);
  }
  edge_scroll(drop->y, EDGE_SCROLL_ZONE, EDGE_SCROLL_STEP);
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  if (app.dragged_pages->size() < 2) return;
  const ImVec2 centre{drop->x + 18.0f, drop->y + 18.0f};
  // The badge is 26 by 20 around its centre: for a pointer at (100, 100) the centre is (118, 118)
  // and the corner (105, 108), clear of the pointer.
  const ImVec2 min{centre.x - 13.0f, centre.y - 10.0f};
  ImGui::SetNextWindowPos(min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // ImGui's default minimum window size of 32 by 32 would make the window larger than the badge.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::SetNextWindowSize({26.0f, 20.0f});
  // A window of its own is not clipped by the grid's child window, and NoInputs keeps it from
  // taking the hover from the tiles beneath.
  ImGui::Begin("##dragcount", nullptr,
               ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(min, {min.x + 26.0f, min.y + 20.0f}, im_color(ui_color::ACCENT), 10.0f);
  draw_centred_text(list, ui_fonts().get(FontFamily::Proportional, BADGE_SIZE), centre, ui_color::WHITE,
                    std::to_string(app.dragged_pages->size()));
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace

void show_organiser_grid(App& app, ShellPort* shell, const OrganiserMetrics& m, std::optional<Point> drop_position,
                         OrganiserResults& results) {
  const std::uint64_t count = page_count(app);
  const float available = ImGui::GetContentRegionAvail().x;
  // Keeps 40 free for the margins and uses at least one column, even where the width is too small
  // for it. With 900 available and cells of 200, 860 / 200 gives 4 columns; 10 pages then need (10
  // + 3) / 4 = 3 rows.
  const auto columns = static_cast<std::uint64_t>(std::max(1.0f, std::floor((available - 40.0f) / m.cell.x)));
  const std::uint64_t rows = (count + columns - 1) / columns;
  const ImVec2 block = ImGui::GetCursorScreenPos();
  // Centres the columns: 4 cells of 200 in 900 leave 50 on the left. The minimum of 10 takes
  // effect only where the single forced column hardly fits.
  const ImVec2 origin{block.x + std::max(10.0f, (available - static_cast<float>(columns) * m.cell.x) * 0.5f), block.y + 24.0f};

  int budget = GRID_RENDERS_PER_FRAME;
  results.tiles.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const ImVec2 cell{origin.x + static_cast<float>(i % columns) * m.cell.x, origin.y + static_cast<float>(i / columns) * m.cell.y};
    const Rect image = image_rect(m, cell, app.document->pages[i]);
    // Added for pages scrolled out of view as well, so that an index in this list is the page's
    // index when a drop position is looked up.
    results.tiles.push_back(image);

    ImGui::PushID(static_cast<int>(i));
    // The button reaches 6 beyond the image on each side, hence the 12 added to its width and
    // height.
    ImGui::SetCursorScreenPos(grown_min(image, 6));
    const bool clicked = ImGui::InvisibleButton("orgpage", {image.width() + 12, image.height() + 12});
    note_item(fmt::format("orgpage{}", i));
    const bool hovered = ImGui::IsItemHovered();
    // Tiles out of view keep their button and rectangle but request no thumbnail, which leaves the
    // frame's budget to the visible ones.
    if (ImGui::IsRectVisible(cell, {cell.x + m.cell.x, cell.y + m.cell.y}))
      draw_tile(app, shell, m, i, cell, image, hovered, budget);
    tile_interaction(app, i, count, clicked, results);
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(block);
  // The tiles were placed by hand, so this Dummy gives the child window its scrolling height: the
  // rows plus 24 above and 24 below.
  ImGui::Dummy({available, static_cast<float>(rows) * m.cell.y + 48.0f});
  drag_feedback(app, results.tiles, drop_position);
}

void show_organiser(App& app, FrameInput* input, ShellPort* shell) {
  // The grid reads the document without a check of its own and relies on this one.
  if (!app.document || app.document->pages.empty()) return;
  // Keys are skipped when no input is passed. A true result ends the frame before metrics and
  // tiles are worked out.
  if (input && organiser_keys(app, *input)) return;
  const OrganiserMetrics metrics =
      organiser_metrics(app, ImGui::GetContentRegionAvail().x, ImGui::GetIO().DisplayFramebufferScale.x);
  const std::optional<Point> drop = pointer_position();
  OrganiserResults results;
  ImGui::BeginChild("##organiser_grid", {0, 0});
  show_organiser_grid(app, shell, metrics, drop, results);
  ImGui::EndChild();
  // Needs the complete tile list, so it follows the grid, and it precedes the stored requests,
  // which may change the pages that the rectangles belong to.
  if (app.dragged_pages && pointer_released()) finish_page_drag(app, results.tiles, drop, true, drop);
  run_organiser_results(app, results);
}

}  // namespace qv
