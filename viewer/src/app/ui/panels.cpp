/*
 * Places borderless windows along the sides of a shrinking rectangle and fills what remains. Each
 * side panel reads the caller's area, lays out its window in it, runs the content callback between
 * the window's begin and end, and then moves one edge of the area inwards. The order of calls is
 * therefore the layout order, and the central area has to come last.
 */
#include "app/ui/panels.hpp"

#include <imgui_internal.h>

#include <cfloat>

#include "app/ui/widgets.hpp"

namespace qv {

namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

// Begins a panel window with its fill and margins (the vertical ones only when they are the
// same above and below); the caller sets position and size.
void begin_panel(const char* id, Rgba fill, ImVec2 padding, ImGuiWindowFlags flags) {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, im_color(fill));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::Begin(id, nullptr, PANEL_FLAGS | flags);
  // Begin has already taken these values for the window; popping them here keeps them from
  // reaching child windows and popups the content opens.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

}  // namespace

Rect side_panel(const char* id, PanelSide side, Rect& area, const PanelOptions& options,
                const std::function<void()>& content) {
  const float width = area.width();
  ImGuiWindowFlags flags = options.flags;
  if (side == PanelSide::Left) {
    ImGui::SetNextWindowPos(im_vec(area.min));
    ImGui::SetNextWindowSize({options.width, area.height()});
  } else {
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
    // The pivot {0, 1} pins a bottom panel's lower left corner, so it grows upwards as its content
    // gets higher.
    if (side == PanelSide::Top) ImGui::SetNextWindowPos(im_vec(area.min));
    else ImGui::SetNextWindowPos({area.min.x, area.max.y}, ImGuiCond_Always, {0.0f, 1.0f});
    // Equal minimum and maximum widths fix the width, leaving only the height to the automatic
    // resize.
    ImGui::SetNextWindowSizeConstraints({width, 0.0f}, {width, FLT_MAX});
  }
  const PanelMargins& m = options.margins;
  // Window padding has a single vertical value for top and bottom. Margins of 8 and 4 therefore
  // use padding 0: the cursor starts at 8, and 4 is added to the content's measured extent
  // afterwards.
  const bool even = m.top == m.bottom;
  begin_panel(id, options.fill, {m.horizontal, even ? m.top : 0.0f}, flags);
  if (!even) ImGui::SetCursorPosY(m.top);
  content();
  if (!even) ImGui::GetCurrentWindow()->DC.CursorMaxPos.y += m.bottom;
  // Read before End, while the panel is still the current window.
  const Rect rect = rect_of(ImGui::GetWindowPos(), {ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                                     ImGui::GetWindowPos().y + ImGui::GetWindowSize().y});
  ImGui::End();

  switch (side) {
    // The clamp keeps the area from turning inside out: with an area from 0 to 100 and a panel
    // ending at 130, the top stops at 100 and the remaining height is 0.
    case PanelSide::Top: area.min.y = std::min(area.max.y, rect.max.y); break;
    case PanelSide::Bottom: area.max.y = std::max(area.min.y, rect.min.y); break;
    case PanelSide::Left: area.min.x = std::min(area.max.x, rect.max.x); break;
  }
  return rect;
}

void central_area(const char* id, const Rect& area, Rgba fill, const std::function<void()>& content) {
  ImGui::SetNextWindowPos(im_vec(area.min));
  ImGui::SetNextWindowSize({area.width(), area.height()});
  begin_panel(id, fill, {0.0f, 0.0f}, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  content();
  ImGui::End();
}

}  // namespace qv
