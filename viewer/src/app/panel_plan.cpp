/*
 * Chooses the panels for a frame from the content width and the App's state, without changing
 * either.
 */
#include "app/panel_plan.hpp"

#include <cmath>

#include "app/app.hpp"

namespace qv {

// Edges 0.01 and 760.02 snap to 0 and 760.03125, so the width is 760.03125.
float snapped_content_width(float left, float right) {
  return std::round(right * 32.0f) / 32.0f - std::round(left * 32.0f) / 32.0f;
}

PanelPlan plan_panels(const App& app, float content_width) {
  PanelPlan plan;
  const bool open = app.document.has_value();
  const bool several_tabs = app.tabs.size() >= 2;
  plan.narrow = content_width < NARROW_LAYOUT_BELOW;
  if (plan.narrow) {
    plan.compact_header = true;
    plan.tool_palette = open;
    plan.tab_strip = several_tabs;
  } else {
    plan.toolbar = true;
    plan.tab_strip = open || several_tabs;
    plan.status_bar = true;
    plan.sidebar = open && !app.organiser_open && !app.settings.hide_sidebar;
  }
  // The organiser hides the search bar in both layouts, but search_open keeps its value.
  plan.search_bar = app.search_open && open && !app.organiser_open;
  plan.dark_central = open;
  return plan;
}

}  // namespace qv
