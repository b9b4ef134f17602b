#include "app/ui/frame_drawer.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "app/app.hpp"
#include "app/panel_plan.hpp"
#include "app/ui/central_panel.hpp"
#include "app/ui/dialogs.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/search_bar.hpp"
#include "app/ui/status_bar.hpp"
#include "app/ui/tab_strip.hpp"
#include "app/ui/thumbnail_sidebar.hpp"
#include "app/ui/toolbar.hpp"
#include "app/ui/widgets.hpp"
#include "app/zoom.hpp"
#include "pdf/document_commands.hpp"

namespace qv {

namespace {

constexpr float SPLITTER_WIDTH = 6.0f;

PanelOptions panel(PanelMargins margins, Rgba fill) {
  PanelOptions options;
  options.margins = margins;
  options.fill = fill;
  return options;
}

// The handle on the sidebar's right edge that the user drags to resize it.
void sidebar_splitter(const Rect& sidebar, float& width) {
  ImGui::SetNextWindowPos({sidebar.max.x - SPLITTER_WIDTH * 0.5f, sidebar.min.y});
  ImGui::SetNextWindowSize({SPLITTER_WIDTH, sidebar.height()});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  ImGui::Begin("##sidebar_splitter", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
  ImGui::InvisibleButton("##drag", {SPLITTER_WIDTH, sidebar.height()});
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (ImGui::IsItemActive())
    width = std::clamp(width + ImGui::GetIO().MouseDelta.x, SIDEBAR_MIN_WIDTH, SIDEBAR_MAX_WIDTH);
  const float x = sidebar.max.x;
  ImGui::GetWindowDrawList()->AddLine({x, sidebar.min.y}, {x, sidebar.max.y}, im_color(ui_color::BORDER));
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

// A menu or pop-up (the main menu and its submenus, a drop-down, a context menu) was on screen
// in the last frame.
bool popup_shown() {
  for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
    if (popup.Window && popup.Window->WasActive) return true;
  return false;
}

// Escape closes the open menus and does nothing else in that press: neither the shortcuts nor
// the dialogs nor the widgets see it. (The toolkit closes pop-ups on Escape only with keyboard
// navigation, which the interface does not use.)
void close_popups_on_escape(FrameInput& input) {
  const auto escape = [](const KeyEvent& event) { return key_event_is(event, Key::Escape); };
  if (!popup_shown() || std::ranges::none_of(input.keys, escape)) return;
  ImGui::ClosePopupsOverWindow(nullptr, true);
  std::erase_if(input.keys, escape);
  // The press counts as seen: it does not read as "just pressed" in this frame, nor in the next.
  ImGuiIO& io = ImGui::GetIO();
  const int key = io.KeyMap[ImGuiKey_Escape];
  if (key >= 0 && key < IM_ARRAYSIZE(io.KeysDownDuration) && io.KeysDownDuration[key] == 0.0f)
    io.KeysDownDuration[key] = FLT_MIN;
}

}  // namespace

void ImGuiFrameDrawer::draw_panels(App& app, FrameInput& input, ShellPort& shell) {
  drawn_.clear();
  ui_fonts().begin_frame();
  close_popups_on_escape(input);
  const ImGuiIO& io = ImGui::GetIO();
  const float width = snapped_content_width(0, io.DisplaySize.x);
  const PanelPlan plan = plan_panels(app, width);
  const bool open = app.document.has_value();
  Rect area{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}};

  // The top panel keeps one identity in both layouts; its content and margins follow the layout.
  if (plan.narrow) {
    drawn_.push_back({PanelKind::CompactHeader, side_panel("##top_panel", PanelSide::Top, area, panel({6, 4, 4}, ui_color::PANEL),
                                                           [&] { show_compact_header(app, open); })});
    if (plan.tool_palette)
      drawn_.push_back({PanelKind::ToolPalette, side_panel("##tool_palette", PanelSide::Bottom, area,
                                                           panel({6, 6, 6}, ui_color::PANEL), [&] { show_tool_palette(app); })});
  } else {
    drawn_.push_back({PanelKind::Toolbar, side_panel("##top_panel", PanelSide::Top, area, panel({10, 7, 7}, ui_color::PANEL),
                                                     [&] { show_toolbar(open, app, shell); })});
  }
  if (plan.tab_strip) {
    const float top = area.min.y;
    handle_tab_strip(app, area);
    drawn_.push_back({PanelKind::TabStrip, {{area.min.x, top}, {area.max.x, area.min.y}}});
  }
  if (plan.search_bar)
    drawn_.push_back({PanelKind::SearchBar, side_panel("##search_bar", PanelSide::Top, area, panel({12, 6, 6}, ui_color::WHITE),
                                                       [&] { show_search_bar(app); })});
  if (plan.status_bar)
    drawn_.push_back({PanelKind::StatusBar, side_panel("##status_bar", PanelSide::Bottom, area, panel({10, 3, 3}, ui_color::PANEL),
                                                       [&] { show_status_bar(app, shell); })});
  if (plan.sidebar) {
    SidebarResults results;
    PanelOptions options = panel({10, 10, 10}, ui_color::CANVAS);
    options.width = sidebar_width_;
    const Rect sidebar = side_panel("##sidebar", PanelSide::Left, area, options, [&] { show_thumbnail_sidebar(app, shell, results); });
    drawn_.push_back({PanelKind::Sidebar, sidebar});
    sidebar_splitter(sidebar, sidebar_width_);
    run_sidebar_results(app, results);  // the shown page, then a transfer or else a command
  }
  drawn_.push_back({PanelKind::Central, area});
  // The page view fills the panel around its pages itself (under a page the fill would only be
  // painted over, which costs a software GL driver dearly); the other contents lie on the fill.
  const Rgba fill = in_document_view(app) ? Rgba{0, 0, 0, 0} : plan.dark_central ? ui_color::PAGE_BACK : ui_color::CANVAS;
  central_area("##central_panel", area, fill, [&] { show_central_panel(app, input, shell); });
}

void ImGuiFrameDrawer::draw_dialogs(App& app, FrameInput& input, ShellPort&) {
  show_dialogs(app, input);
  // An active text field holds the keyboard focus from this frame on.
  input.widget_has_focus = GImGui->WantTextInputNextFrame == 1 || ImGui::GetIO().WantTextInput;
}

}  // namespace qv
