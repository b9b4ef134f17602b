#pragma once
// Panels: windows along one side of the area that is still free, each taking the outer edge
// of its side, so the panel made first lies outermost; the central area takes what is left.

#include <functional>

#include <imgui.h>

#include "pdf/geometry.hpp"
#include "pdf/image.hpp"

namespace qv {

enum class PanelSide { Top, Bottom, Left };

// Inner margins; every panel has the same margin left and right.
struct PanelMargins {
  float horizontal = 0, top = 0, bottom = 0;
};

struct PanelOptions {
  PanelMargins margins;
  Rgba fill;
  float width = 0;  // left panels: the width, margins included
  ImGuiWindowFlags flags = 0;  // added to the panel window's own
};

// Draws a panel with `content` along `side` of `area` and takes its space out of `area`. A top
// or bottom panel is as high as its content (as the last frame measured it); a left panel is
// options.width wide. Returns the panel's rectangle.
Rect side_panel(const char* id, PanelSide side, Rect& area, const PanelOptions& options,
                const std::function<void()>& content);

// Draws the rest of the window, `area`, filled, with no margins.
void central_area(const char* id, const Rect& area, Rgba fill, const std::function<void()>& content);

inline ImVec2 im_vec(Point p) { return {p.x, p.y}; }
inline Point point_of(ImVec2 v) { return {v.x, v.y}; }
inline Rect rect_of(ImVec2 min, ImVec2 max) { return {{min.x, min.y}, {max.x, max.y}}; }

}  // namespace qv
