#include "app/ui/welcome_screen.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "app/app.hpp"
#include "app/tabs.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_dialogs.hpp"

namespace qv {

namespace {

void centred(float width) {
  ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowWidth() - width) * 0.5f));
}

void welcome_screen_body(App& app) {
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

}  // namespace

void show_welcome_screen(App& app, std::optional<std::string>&) { welcome_screen_body(app); }

}  // namespace qv
