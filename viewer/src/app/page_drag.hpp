#pragma once
// Sorting pages by dragging their thumbnails, in the organiser grid and in the sidebar list.
// The view fills `dragged_pages` when a drag starts and collects one rectangle per page each
// frame; when a pointer button is released, finish_page_drag decides what the drop means:
// onto another tab it moves the pages there, among the thumbnails it puts them in a new order.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf/geometry.hpp"

namespace qv {

class App;

// The page order that moves `pages` (those below `count`, as one block in ascending order) in
// front of old position `target`: order[new position] = old index, `count` entries.
std::vector<std::uint64_t> move_pages_order(std::uint64_t count, std::span<const std::uint64_t> pages,
                                            std::uint64_t target);

// The new positions of `pages` under a page order (order[new position] = old index), in the
// order of `pages`; a page the order does not hold is left out.
std::vector<std::uint64_t> positions_after_reorder(std::span<const std::uint64_t> order,
                                                   std::span<const std::uint64_t> pages);

// Where a drop at `at` inserts among the tiles (0 .. tiles.size()): the nearest tile by
// |dx| + 3·|dy| in a grid, by |dy| in a list (the first one on a tie), and after it when `at`
// lies past its centre (right of it in a grid, below it in a list).
std::uint64_t drop_insert_position(std::span<const Rect> tiles, Point at, bool grid);

// The first tab rectangle holding `drop` or `hover` (edges included); none when neither lies
// on a tab.
std::optional<std::uint64_t> tab_under_pointer(std::span<const Rect> tab_rects, std::optional<Point> drop,
                                               std::optional<Point> hover);

// Ends the page drag in a frame with a pointer-button release. `tiles` are this frame's page
// rectangles in page order, `drop` the pointer's interaction position, `hover` its hover
// position. A drop on another tab moves the pages there; on the active tab, or without a
// position, nothing happens; otherwise the pages are reordered as one undoable step, then
// selected at their new places, the first of them current. `dragged_pages` is empty afterwards.
void finish_page_drag(App& app, std::span<const Rect> tiles, std::optional<Point> drop, bool grid,
                      std::optional<Point> hover = std::nullopt);

}  // namespace qv
