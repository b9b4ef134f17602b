#include "app/ui/central_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/page_layout.hpp"
#include "app/tabs.hpp"
#include "app/ui/organiser.hpp"
#include "app/ui/welcome_screen.hpp"
#include "app/ui/widgets.hpp"
#include "platform/file_io.hpp"
#include "app/zoom.hpp"
#include "pdf/page_render.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr int RENDERS_PER_FRAME = 2;

// The pages one below the other; up to two missing textures are rendered each frame.
void page_column(App& app, ShellPort& shell) {
  ImGui::BeginChild("##page_view", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float view_width = ImGui::GetContentRegionAvail().x;  // without the scroll bar
  const float view_height = ImGui::GetWindowHeight();
  if (app.fit_width || app.refit_pending) {
    app.zoom = fit_width_zoom(app, view_width);
    app.refit_pending = false;
  }
  const PageLayout layout = layout_pages(app, view_width);
  ImGui::Dummy({layout.width, layout.height});
  if (app.scroll_request) {
    ImGui::SetScrollX(app.scroll_request->x);
    ImGui::SetScrollY(app.scroll_request->y);
    app.scroll_request.reset();
  }
  app.scroll = {ImGui::GetScrollX(), ImGui::GetScrollY()};
  app.view_rect = {{ImGui::GetWindowPos().x, ImGui::GetWindowPos().y},
                   {ImGui::GetWindowPos().x + view_width, ImGui::GetWindowPos().y + view_height}};

  const float pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
  ImDrawList* list = ImGui::GetWindowDrawList();
  int rendered = 0;
  bool current_set = false;
  for (std::uint64_t i = 0; i < layout.rects.size(); ++i) {
    const Rect& r = layout.rects[i];
    const ImVec2 min{origin.x + r.min.x, origin.y + r.min.y};
    const ImVec2 max{origin.x + r.max.x, origin.y + r.max.y};
    if (!current_set && r.max.y - app.scroll.y > view_height / 3) {
      app.current_page = i;
      current_set = true;
    }
    if (max.y < app.view_rect.min.y || min.y > app.view_rect.max.y) continue;
    list->AddRectFilled(min, max, IM_COL32(255, 255, 255, 255));
    const auto wanted = static_cast<std::uint32_t>(std::max(1.0f, std::round(r.width() * pixels_per_point)));
    auto found = app.page_textures.find(i);
    if ((found == app.page_textures.end() || found->second.pixel_width != wanted) && rendered < RENDERS_PER_FRAME) {
      ++rendered;
      if (std::optional<RgbaImage> image = render_page_texture(*app.document, i, static_cast<std::int32_t>(wanted), true)) {
        if (found != app.page_textures.end()) app.services.textures.free(found->second.texture);
        app.page_textures[i] = {app.services.textures.create("page" + std::to_string(i), *image), wanted};
        found = app.page_textures.find(i);
      }
    } else if (found == app.page_textures.end() || found->second.pixel_width != wanted) {
      shell.repaint_after(std::chrono::milliseconds(0));
    }
    if (found != app.page_textures.end()) list->AddImage(im_texture(found->second.texture), min, max);
  }
  ImGui::EndChild();
}

}  // namespace

void show_central_panel(App& app, ShellPort& shell) {
  if (!app.document) {
    std::optional<std::string> chosen;
    show_welcome_screen(app, chosen);
    if (chosen) open_path(*chosen, LoadPurpose::open());
  } else if (app.organiser_open) {
    show_organiser(app);
  } else {
    page_column(app, shell);
  }
}

}  // namespace qv
