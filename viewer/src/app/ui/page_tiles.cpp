/*
 * Serves page thumbnails from a cache or renders them while a budget lasts, paints outlines and
 * centred text into a draw list, and answers questions about this frame's pointer. Nothing is kept
 * here between calls: the state lives in the App, in the GUI and in the budget passed by
 * reference, so tiles share a limit only when their caller hands them the same counter.
 */
#include "app/ui/page_tiles.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>

#include "app/app.hpp"
#include "app/thumbnails.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

std::optional<TextureId> budgeted_thumbnail(App& app, ShellPort* shell, std::uint64_t page, std::int32_t pixel_width,
                                            bool grid, int& budget) {
  if (std::optional<TextureId> cached = cached_thumbnail(app, page, grid)) return cached;
  if (thumbnail_failed(app, page, grid)) return std::nullopt;
  if (budget > 0) {
    --budget;
    return thumbnail_texture(app, page, pixel_width, grid);
  }
  // Reached only when the page is neither cached nor failed and the budget is spent. Failed pages
  // return earlier, so they can't keep requesting frames.
  if (shell) shell->repaint_after(std::chrono::milliseconds(0));
  return std::nullopt;
}

void outline_outside(ImDrawList* list, const Rect& rect, float grow, float radius, float thickness, Rgba color) {
  // The GUI centres a stroke on its path, so the path moves out by half the thickness: grow 2 and
  // thickness 4 put it 4 outside, and the stroke covers 2 to 6.
  const float out = grow + thickness * 0.5f;
  list->AddRect({rect.min.x - out, rect.min.y - out}, {rect.max.x + out, rect.max.y + out}, im_color(color),
                radius + thickness * 0.5f, 0, thickness);
}

void draw_centred_text(ImDrawList* list, FontRef font, ImVec2 centre, Rgba color, std::string_view text) {
  if (!font.font) return;
  const ImVec2 size = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  draw_text(list, font, {IM_ROUND(centre.x - size.x * 0.5f), IM_ROUND(centre.y - size.y * 0.5f)}, im_color(color), text);
}

std::optional<Point> pointer_position() {
  if (!ImGui::IsMousePosValid()) return std::nullopt;
  const ImVec2 p = ImGui::GetIO().MousePos;
  return Point{p.x, p.y};
}

bool pointer_released() {
  const ImGuiIO& io = ImGui::GetIO();
  return std::any_of(std::begin(io.MouseReleased), std::end(io.MouseReleased), [](bool r) { return r; });
}

bool was_dragged() {
  const ImGuiIO& io = ImGui::GetIO();
  // The farthest distance since the press counts, so a drag that returns to its start is still a
  // drag. Both sides are squared: a threshold of 6 compares as 36.
  return io.MouseReleased[ImGuiMouseButton_Left] &&
         io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] >= io.MouseDragThreshold * io.MouseDragThreshold;
}

bool is_dragged_page(const App& app, std::uint64_t page) {
  return app.dragged_pages && std::ranges::find(*app.dragged_pages, page) != app.dragged_pages->end();
}

bool over_other_tab(const App& app, Point at) {
  for (std::uint64_t i = 0; i < app.tab_rects.size(); ++i)
    if (i != app.active_tab && app.tab_rects[i].contains(at)) return true;
  return false;
}

void edge_scroll(float y, float zone, float step) {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The top zone is tested first and wins where the two overlap in a low window.
  if (y < window->InnerRect.Min.y + zone) ImGui::SetScrollY(std::max(0.0f, ImGui::GetScrollY() - step));
  else if (y > window->InnerRect.Max.y - zone) ImGui::SetScrollY(std::min(ImGui::GetScrollMaxY(), ImGui::GetScrollY() + step));
}

}  // namespace qv
