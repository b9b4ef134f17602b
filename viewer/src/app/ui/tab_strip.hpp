#pragma once
// The row of document tabs with a new-tab button: a click activates a tab, its close button or
// a middle click closes it, and while pages are dragged the tab under the pointer is marked as
// the drop target.

#include <cstdint>
#include <optional>
#include <span>

#include "pdf/geometry.hpp"

namespace qv {

class App;

// Draws the strip as a panel at the top of `area` (which shrinks by it), replaces
// `app.tab_rects` with this frame's tab rectangles and carries out the click: a close request
// wins over an activation, and of each kind the last one counts.
void handle_tab_strip(App& app, Rect& area);

// The tab marked while pages are dragged: the first of last frame's rectangles that holds the
// pointer (edges included), unless it is the active tab.
std::optional<std::uint64_t> tab_drop_target(std::span<const Rect> last_rects, std::optional<Point> pointer,
                                             std::uint64_t active_tab);

// A primary click at `click` closes the tab when it lies in the close button grown by this
// much on every side.
inline constexpr float CLOSE_BUTTON_SLACK = 4.0f;
// Titles wider than this are cut at their end with an ellipsis.
inline constexpr float TAB_TITLE_MAX_WIDTH = 190.0f;

}  // namespace qv
