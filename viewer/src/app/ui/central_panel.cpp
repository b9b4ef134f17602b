#include "app/ui/central_panel.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/page_layout.hpp"
#include "app/ui/organiser.hpp"
#include "app/ui/page_view.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/welcome_screen.hpp"
#include "app/zoom.hpp"
#include "platform/file_io.hpp"

namespace qv {

namespace {

// While fit-to-width is on, a new view width or a request refits the zoom; the page at the top
// of the view stays there, as does the place on it (the gaps between pages keep their size, so
// the offset does not simply scale). A scroll request made at the old zoom (a page opened from
// the organiser, a tab coming back) keeps the place it asked for. The refit request is used up
// either way.
void refit_zoom(App& app, float width) {
  const bool refit = app.refit_pending || !(std::abs(app.view_rect.width() - width) <= 0.5f);
  app.refit_pending = false;
  if (!app.fit_width || !refit) return;
  const float z = fit_width_zoom(app, width);
  if (std::abs(z - app.zoom) <= 0.0001f) return;
  const float old = app.zoom;
  app.zoom = z;
  float y = app.scroll_request ? app.scroll_request->y : app.scroll.y;
  if (!app.scroll_request && app.refit_offset && std::abs(*app.refit_offset - app.scroll.y) < 1.0f) y = *app.refit_offset;
  app.refit_offset = offset_at_zoom(app, y, old, width);
  app.scroll_request = Point{0, *app.refit_offset};
  app.zoom_changed_at = app.services.clock.now();
}

// Ctrl+wheel over the page view zooms about the pointer. (The window system reports no touch
// gestures, so there is no pinch to follow.)
void zoom_by_wheel(App& app) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || io.MouseWheel == 0.0f || !ImGui::IsMousePosValid()) return;
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) return;  // a dialog or menu lies over it
  const Point pointer = point_of(io.MousePos);
  if (!app.view_rect.contains(pointer)) return;
  set_zoom(app, app.zoom * std::pow(ZOOM_STEP, io.MouseWheel), pointer, pointer);
}

}  // namespace

void show_document_view(App& app, ShellPort& shell, FrameInput* input) {
  const ImGuiIO& io = ImGui::GetIO();
  // The vertical scroll bar is always there, so the pages fit beside it.
  const float width = std::max(ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize, 1.0f);
  refit_zoom(app, width);
  zoom_by_wheel(app);
  const PageLayout layout = layout_pages(app, width);

  ImGui::SetNextWindowContentSize({layout.width, layout.height});
  if (app.scroll_request) ImGui::SetNextWindowScroll(im_vec(*app.scroll_request));
  app.scroll_request.reset();
  ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysVerticalScrollbar | ImGuiWindowFlags_HorizontalScrollbar;
  if (io.KeyCtrl) flags |= ImGuiWindowFlags_NoScrollWithMouse;  // the wheel zooms instead
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##page_view", {0, 0}, false, flags);
  ImGui::PopStyleVar();
  const ImGuiWindow* area = ImGui::GetCurrentWindow();
  const Rect inner = rect_of(area->InnerRect.Min, area->InnerRect.Max);
  const Point scroll{std::max(area->Scroll.x, 0.0f), std::max(area->Scroll.y, 0.0f)};
  const Rect visible{scroll, {scroll.x + inner.width(), scroll.y + inner.height()}};
  show_page_view(app, shell, layout, visible, io.DisplayFramebufferScale.x, input);
  ImGui::EndChild();
  app.scroll = scroll;
  app.view_rect = inner;
}

void show_central_panel(App& app, FrameInput& input, ShellPort& shell) {
  if (!app.document) {
    std::optional<std::filesystem::path> chosen;
    show_welcome_screen(app, chosen);
    if (chosen) open_path(*chosen, LoadPurpose::open());
  } else if (app.organiser_open) {
    show_organiser(app, &input, &shell);
  } else {
    show_document_view(app, shell, &input);
  }
}

}  // namespace qv
