/*
 * Keeps one process-wide callback and hands it item rectangles in screen coordinates; while it is
 * empty, both note functions return without calling anything.
 */
#include "app/ui/item_probe.hpp"

#include <imgui.h>

namespace qv {

namespace {

ItemWatcher& watcher() {
  static ItemWatcher current;
  return current;
}

}  // namespace

void watch_items(ItemWatcher w) { watcher() = std::move(w); }

void note_item(std::string_view name, std::string_view text) {
  if (!watcher()) return;
  // ImGui still holds the previous item's rectangle here.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  watcher()(name, text, Rect{{min.x, min.y}, {max.x, max.y}});
}

void note_item_rect(std::string_view name, std::string_view text, const Rect& rect) {
  if (watcher()) watcher()(name, text, rect);
}

}  // namespace qv
