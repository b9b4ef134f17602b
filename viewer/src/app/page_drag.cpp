/*
 * Turns a drop of dragged thumbnails into a page transfer or a new page order. finish_page_drag
 * first looks for a tab under the pointer; failing that, drop_insert_position picks a gap between
 * tiles, move_pages_order builds the order for it, and positions_after_reorder tells where the
 * dragged pages went. The helpers work on plain numbers and rectangles, and only finish_page_drag
 * touches the App.
 */
#include "app/page_drag.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/app.hpp"
#include "app/page_transfer.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

// With 5 pages, moving 1 and 3 to target 4 leaves 0, 2, 4; the block goes in before 4, giving 0,
// 2, 1, 3, 4.
std::vector<std::uint64_t> move_pages_order(std::uint64_t count, std::span<const std::uint64_t> pages,
                                            std::uint64_t target) {
  std::vector<std::uint64_t> moved;
  for (std::uint64_t page : pages)
    if (page < count) moved.push_back(page);
  // Sorted and freed of duplicates so that the single pass below can match against it, and so that
  // count - moved.size() cannot go below zero.
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());

  std::vector<std::uint64_t> rest;
  rest.reserve(count - moved.size());
  for (std::uint64_t i = 0, m = 0; i < count; ++i) {
    if (m < moved.size() && moved[m] == i) ++m;
    else rest.push_back(i);
  }
  // The target counts old positions, so it is looked up among the pages that stay. If the target
  // itself moves, the next staying page takes its role; a target of count appends the block.
  const auto before = static_cast<std::ptrdiff_t>(std::lower_bound(rest.begin(), rest.end(), target) - rest.begin());

  std::vector<std::uint64_t> order;
  order.reserve(count);
  order.insert(order.end(), rest.begin(), rest.begin() + before);
  order.insert(order.end(), moved.begin(), moved.end());
  order.insert(order.end(), rest.begin() + before, rest.end());
  return order;
}

std::vector<std::uint64_t> positions_after_reorder(std::span<const std::uint64_t> order,
                                                   std::span<const std::uint64_t> pages) {
  std::vector<std::uint64_t> positions;
  for (std::uint64_t page : pages) {
    const auto found = std::find(order.begin(), order.end(), page);
    if (found != order.end()) positions.push_back(static_cast<std::uint64_t>(found - order.begin()));
  }
  return positions;
}

std::uint64_t drop_insert_position(std::span<const Rect> tiles, Point at, bool grid) {
  if (tiles.empty()) return 0;
  std::uint64_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  for (std::uint64_t i = 0; i < tiles.size(); ++i) {
    const Point c = tiles[i].center();
    // In a grid the vertical distance weighs three times, which favours tiles in the pointer's
    // row: one 100 to the side scores 100 and beats one 40 below, which scores 120.
    const float distance = grid ? std::abs(c.x - at.x) + 3.0f * std::abs(c.y - at.y) : std::abs(c.y - at.y);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  const Point c = tiles[best].center();
  const bool after = grid ? at.x > c.x : at.y > c.y;
  return after ? best + 1 : best;
}

std::optional<std::uint64_t> tab_under_pointer(std::span<const Rect> tab_rects, std::optional<Point> drop,
                                               std::optional<Point> hover) {
  for (std::uint64_t i = 0; i < tab_rects.size(); ++i)
    if ((drop && tab_rects[i].contains(*drop)) || (hover && tab_rects[i].contains(*hover))) return i;
  return std::nullopt;
}

void finish_page_drag(App& app, std::span<const Rect> tiles, std::optional<Point> drop, bool grid,
                      std::optional<Point> hover) {
  // Emptied before anything else, so every return below leaves the drag ended.
  std::optional<std::vector<std::uint64_t>> dragged = std::exchange(app.dragged_pages, std::nullopt);
  if (!dragged || !drop) return;

  // Tabs are tested before tiles, because drop_insert_position always finds a nearest tile,
  // however far away the drop was.
  if (std::optional<std::uint64_t> tab = tab_under_pointer(app.tab_rects, drop, hover)) {
    if (*tab != app.active_tab) transfer_pages(app, *tab, std::move(*dragged), true);
    return;
  }

  const std::uint64_t count = tiles.size();
  const std::vector<std::uint64_t> order = move_pages_order(count, *dragged, drop_insert_position(tiles, *drop, grid));
  bool unchanged = true;
  // Dropping page 2 in front of page 2 or page 3 gives back the same order; stopping here avoids a
  // command, and an undo step, that changes nothing.
  for (std::uint64_t k = 0; k < order.size() && unchanged; ++k) unchanged = order[k] == k;
  if (unchanged) return;

  const std::vector<std::uint64_t> positions = positions_after_reorder(order, *dragged);
  run_document_command(app, ReorderPages{order});
  app.selected_pages = {positions.begin(), positions.end()};
  if (!positions.empty()) app.current_page = positions.front();
  app.status = tr("Pages reordered", "Seiten neu sortiert");
}

}  // namespace qv
