#pragma once
// Which panels a frame shows, from the width the panels share and the App's state.

namespace qv {

class App;

// Below this content width (logical points) the narrow layout is used.
inline constexpr float NARROW_LAYOUT_BELOW = 760.0f;

struct PanelPlan {
  bool narrow = false;
  bool compact_header = false;  // narrow: the top header
  bool tool_palette = false;    // narrow, with a document: the bottom palette
  bool toolbar = false;         // wide: the top toolbar
  bool tab_strip = false;
  bool search_bar = false;
  bool status_bar = false;      // wide only
  bool sidebar = false;         // wide, with a document, organiser closed, sidebar not hidden
  bool dark_central = false;    // the central panel's fill: dark with a document, light without
};

// The width between two window edges, each snapped to the nearest 1/32 point first.
float snapped_content_width(float left, float right);

PanelPlan plan_panels(const App& app, float content_width);

}  // namespace qv
