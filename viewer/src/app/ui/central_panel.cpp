#include "app/ui/central_panel.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/page_layout.hpp"
#include "app/page_view.hpp"
#include "app/ui/organiser.hpp"
#include "app/ui/page_view.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/welcome_screen.hpp"
#include "app/ui/widgets.hpp"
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

// The panel's fill where no page covers it: the panel's own fill would reach under the pages,
// which are opaque and drawn only within the page view's clip rectangle (whole pixels). The page
// view's drawing comes after the panel's, so the fill goes into the panel, as its window's fill
// would: unclipped within the window's rectangle.
void fill_around_pages(const PageLayout& layout, Point origin, const Rect& pages_clip) {
  ImGuiWindow* panel = ImGui::GetCurrentWindow();
  const Rect panel_rect = rect_of(panel->Rect().Min, panel->Rect().Max);
  std::vector<Rect> pages;
  for (const Rect& r : layout.rects) {
    const Rect on_screen{{origin.x + r.min.x, origin.y + r.min.y}, {origin.x + r.max.x, origin.y + r.max.y}};
    if (rects_touch(on_screen, pages_clip))
      pages.push_back({{std::max(on_screen.min.x, pages_clip.min.x), std::max(on_screen.min.y, pages_clip.min.y)},
                       {std::min(on_screen.max.x, pages_clip.max.x), std::min(on_screen.max.y, pages_clip.max.y)}});
  }
  ImDrawList* list = panel->DrawList;
  list->PushClipRectFullScreen();
  for (const Rect& r : area_outside(panel_rect, pages)) list->AddRectFilled(im_vec(r.min), im_vec(r.max), im_color(ui_color::PAGE_BACK));
  list->PopClipRect();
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
  const Point origin = point_of(ImGui::GetCursorScreenPos());
  const Rect pages_clip = rect_of(ImGui::GetWindowDrawList()->GetClipRectMin(), ImGui::GetWindowDrawList()->GetClipRectMax());
  show_page_view(app, shell, layout, visible, io.DisplayFramebufferScale.x, input);
  ImGui::EndChild();
  app.scroll = scroll;
  app.view_rect = inner;
  fill_around_pages(layout, origin, pages_clip);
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
