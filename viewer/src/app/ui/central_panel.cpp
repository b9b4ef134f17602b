#include "app/ui/central_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "app/app.hpp"
#include "app/page_layout.hpp"
#include "app/tabs.hpp"
#include "app/ui/widgets.hpp"
#include "app/zoom.hpp"
#include "pdf/page_render.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr int RENDERS_PER_FRAME = 2;

ImTextureID im_texture(TextureId texture) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)); }

void centred(float width) {
  ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowWidth() - width) * 0.5f));
}

void welcome_screen(App& app) {
  const float height = ImGui::GetContentRegionAvail().y;
  ImGui::Dummy({0, std::max(0.16f * height, 24.0f)});
  if (app.logo) {
    centred(112);
    ImGui::Image(im_texture(*app.logo), {112, 112});
  }
  ImGui::Dummy({0, 10 - ImGui::GetStyle().ItemSpacing.y});
  const FontRef title = ui_fonts().get(FontFamily::Strong, 30);
  centred(text_width(title, "Quillvane"));
  styled_text(title, ui_color::TEXT, "Quillvane");
  const char* line = tr("View, highlight and annotate PDFs.", "PDFs ansehen, markieren und beschriften.");
  const FontRef small = ui_fonts().get(FontFamily::Proportional, 15);
  centred(text_width(small, line));
  styled_text(small, ui_color::SECONDARY, line);
  ImGui::Dummy({0, 22 - ImGui::GetStyle().ItemSpacing.y});

  const IconText open = icon_text(icon::OPEN, tr("Open PDF", "PDF öffnen"), ui_color::WHITE);
  const IconText convert = icon_text(icon::CONVERT, tr("Convert to PDF", "In PDF umwandeln"), ui_color::TEXT);
  centred(220 * 2 + 6);
  ImGui::PushStyleColor(ImGuiCol_Button, im_color(ui_color::ACCENT));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0xB0, 0x22, 0x22, 255));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0x9A, 0x1E, 0x1E, 255));
  const ImVec2 open_pos = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(open_pos, {open_pos.x + 220, open_pos.y + 46}, im_color(ui_color::ACCENT),
                                            ImGui::GetStyle().FrameRounding);
  if (icon_text_button("##open_pdf", open, {220, 46}))
    open_files_dialog(app.services.dialogs, LoadPurpose::open(), true, document_folder(app));
  ImGui::PopStyleColor(3);
  ImGui::SameLine(0, 6);
  const ImVec2 convert_pos = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(convert_pos, {convert_pos.x + 220, convert_pos.y + 46}, im_color(ui_color::WHITE),
                                            ImGui::GetStyle().FrameRounding);
  ImGui::GetWindowDrawList()->AddRect(convert_pos, {convert_pos.x + 220, convert_pos.y + 46}, im_color(ui_color::BORDER),
                                      ImGui::GetStyle().FrameRounding);
  if (icon_text_button("##convert", convert, {220, 46}))
    open_files_dialog(app.services.dialogs, LoadPurpose::convert(), true, document_folder(app));

  ImGui::Dummy({0, 6 - ImGui::GetStyle().ItemSpacing.y});
  const char* hint = tr("or drop files into this window", "oder Dateien in dieses Fenster ziehen");
  const FontRef hint_font = ui_fonts().get(FontFamily::Proportional, 12.5f);
  centred(text_width(hint_font, hint));
  styled_text(hint_font, ui_color::SECONDARY, hint);
}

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
  if (!app.document) welcome_screen(app);
  else page_column(app, shell);
}

}  // namespace qv
