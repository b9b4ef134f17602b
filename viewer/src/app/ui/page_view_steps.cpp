#include "app/ui/page_view_steps.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/pointer_tools.hpp"
#include "app/ui/page_context_menu.hpp"
#include "app/ui/page_overlays.hpp"
#include "app/ui/page_view.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/text_editors.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

namespace {

constexpr const char* CONTEXT_MENU = "##page_context_menu";

// The GUI's own cursor nearest to each pointer shape; the window shell shows the real shapes.
ImGuiMouseCursor gui_cursor(PointerShape shape) {
  switch (shape) {
    case PointerShape::Text: return ImGuiMouseCursor_TextInput;
    case PointerShape::Move: return ImGuiMouseCursor_ResizeAll;
    case PointerShape::ResizeDiagonal: return ImGuiMouseCursor_ResizeNWSE;
    case PointerShape::Default:
    case PointerShape::Crosshair: break;
  }
  return ImGuiMouseCursor_Arrow;
}

// The pointer's events over the page region in this frame. What a press began with (which
// button, whether it was the second of a double click, whether a text box was being typed
// into) and whether it turned into a drag are kept in the page view's storage until the
// button comes up. The window system reports no touches, so there are no long touches and no
// multi-touch gestures.
PagePointerInput read_pointer(const App& app, const PageViewFrame& frame) {
  const ImGuiIO& io = ImGui::GetIO();
  const PageRegionResponse& region = frame.region;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID primary_key = ImGui::GetID("##press_primary");
  const ImGuiID double_key = ImGui::GetID("##press_double");
  const ImGuiID typing_key = ImGui::GetID("##press_typing");
  const ImGuiID dragging_key = ImGui::GetID("##dragging");
  if (region.pressed) {
    storage->SetBool(primary_key, io.MouseClicked[ImGuiMouseButton_Left]);
    storage->SetBool(double_key, io.MouseDoubleClicked[ImGuiMouseButton_Left]);
    storage->SetBool(typing_key, app.editing_element.has_value());
  }
  const bool primary_press = storage->GetBool(primary_key);
  const bool held = region.active && primary_press && io.MouseDown[ImGuiMouseButton_Left];
  const bool was_dragging = storage->GetBool(dragging_key);

  PagePointerInput input;
  input.drag_started = held && !was_dragging && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  input.dragged = held && (was_dragging || input.drag_started);
  input.drag_stopped = was_dragging && !input.dragged;
  storage->SetBool(dragging_key, input.dragged);
  input.clicked = region.clicked && primary_press && !was_dragging;
  input.click_count = storage->GetBool(double_key) ? 2 : 1;
  input.secondary_clicked = region.secondary_clicked;
  input.typing_at_press = storage->GetBool(typing_key);
  input.press_origin = point_of(io.MouseClickedPos[ImGuiMouseButton_Left]);

  // An editor over the region that had the pointer last frame keeps it.
  const ImGuiID hovered_before = GImGui->HoveredIdPreviousFrame;
  const bool hovered = region.hovered && (hovered_before == 0 || hovered_before == region.id);
  if ((hovered || region.active) && ImGui::IsMousePosValid()) input.pointer = point_of(io.MousePos);
  return input;
}

}  // namespace

void handle_page_pointer(App& app, ShellPort& shell, const PageViewFrame& frame) {
  if (!frame.layout) return;
  const PagePointerOutcome outcome = handle_page_pointer(app, read_pointer(app, frame), *frame.layout, frame.origin);
  if (outcome.shape) {
    shell.set_pointer_shape(*outcome.shape);
    ImGui::SetMouseCursor(gui_cursor(*outcome.shape));
  }
  if (outcome.scroll != 0) ImGui::SetScrollY(ImGui::GetScrollY() + outcome.scroll);
  if (outcome.open_context_menu) ImGui::OpenPopup(CONTEXT_MENU);
  if (ImGui::BeginPopup(CONTEXT_MENU)) {
    // Escape closes the menu as it closes any desktop menu.
    if (key_pressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    page_context_menu(app, shell);
    ImGui::EndPopup();
  }
}

void draw_page_editors(App& app, ShellPort&, const PageViewFrame& frame) {
  draw_drag_preview(app, frame);
  text_box_editor(app, frame);
  existing_text_editor(app, frame);
}

}  // namespace qv
