#pragma once
// The page organiser: a grid of page tiles that replaces the page view while it is open. Tiles
// are selected by clicks (Ctrl toggles, Shift selects a range), dragged into a new order or
// onto another tab, opened with a double click and acted on through their context menu.

#include <optional>

#include "app/organiser_actions.hpp"
#include "pdf/geometry.hpp"

namespace qv {

class App;
class ShellPort;
struct FrameInput;

inline constexpr int GRID_RENDERS_PER_FRAME = 3;

// Draws the tiles into the current scroll area and notes what happened in `results`: the
// thumbnail rectangles, a double-clicked page and the tile menu's request. It starts page
// drags and changes the selection; it runs no command. `shell` (when given) is asked for the
// next frame while visible thumbnails are still missing.
void show_organiser_grid(App& app, ShellPort* shell, const OrganiserMetrics& metrics, std::optional<Point> drop_position,
                         OrganiserResults& results);

// The whole organiser in the current window: its keys (from `input`, when given), the tiles in
// a scroll area sized from the available width, the end of a page drag, then what the tiles
// asked for. Draws nothing without pages.
void show_organiser(App& app, FrameInput* input = nullptr, ShellPort* shell = nullptr);

}  // namespace qv
