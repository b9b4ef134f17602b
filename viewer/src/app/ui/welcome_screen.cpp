/*
 * Draws a centred column with the logo, the title, three large buttons, a hint about dropping
 * files and, where they apply, the recent files and an offer to become the default PDF app. ImGui
 * places items from the left, so the width of a block is worked out first and the cursor moved
 * before it is drawn. The large buttons act at once, whereas a click on a recent file just fills
 * `chosen`, handed down from the caller through recent_box to show_recent_list.
 */
#include "app/ui/welcome_screen.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/merging.hpp"
#include "app/recent_files.hpp"
#include "app/tabs.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_dialogs.hpp"
#include "winsys/default_app.hpp"

namespace qv {

namespace {

const ImVec2 BIG_BUTTON{220, 46};
constexpr float RECENT_ROW_HEIGHT = 40.0f;

// Rounds to the nearest 1/32 px, so 10.02 becomes 10.03125.
float snap(float v) { return std::round(v * 32.0f) / 32.0f; }

void centred_text(FontRef font, Rgba colour, const char* text) {
  // Measured with the same font that draws the text; a different one would put the line off
  // centre.
  align_centre(text_width(font, text));
  styled_text(font, colour, text);
}

void big_buttons(App& app) {
  const float available = ImGui::GetContentRegionAvail().x;
  // With 1000 px available the row starts 158 px in. Below 684 px the maximum keeps it at the left
  // edge instead of pushing it out of view.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + snap(std::max(0.0f, (available - 684.0f) * 0.5f)));
  if (face_button("##welcome_open", icon_text(icon::OPEN, tr("Open PDF", "PDF öffnen"), ui_color::WHITE), BIG_BUTTON,
                  ButtonFill::Accent))
    open_files_dialog(app.services.dialogs, LoadPurpose::open(), true, document_folder(app));
  note_item("##welcome_open");
  ImGui::SameLine(0, 6);
  if (face_button("##welcome_merge", icon_text(icon::MERGE, tr("Merge PDFs", "PDFs zusammenfügen"), ui_color::TEXT),
                  BIG_BUTTON, ButtonFill::Outlined))
    open_merge_dialog(app);
  note_item("##welcome_merge");
  ImGui::SameLine(0, 6);
  // The same dialog call as for opening; the LoadPurpose is what tells the two apart.
  if (face_button("##welcome_convert", icon_text(icon::CONVERT, tr("Convert to PDF", "In PDF umwandeln"), ui_color::TEXT),
                  BIG_BUTTON, ButtonFill::Outlined))
    open_files_dialog(app.services.dialogs, LoadPurpose::convert(), true, document_folder(app));
  hover_text(tr("Combine images into one PDF or convert Word documents (Word documents need Microsoft Word or LibreOffice)",
                "Bilder zu einer PDF zusammenfassen oder Word-Dokumente umwandeln (Word-Dokumente benötigen Microsoft "
                "Word oder LibreOffice)"));
  note_item("##welcome_convert");
}

// The recent files in a white box with an outline, `width` wide inside its 8 px margin.
void recent_box(App& app, std::optional<std::filesystem::path>& chosen) {
  constexpr float margin = 8.0f;
  // Takes 32 px off the available width, half of it for the box's two margins, and stops at 440.
  // With 400 px available the list is 368 wide and the box 384.
  const float width = std::min(ImGui::GetContentRegionAvail().x - 32.0f, 440.0f);
  align_centre(width + margin * 2);
  FilledGroup box({margin, margin});
  show_recent_list(app.settings.recent, width, chosen);
  box.finish(ui_color::WHITE, 10.0f, ui_color::BORDER, width + margin * 2);
}

}  // namespace

void show_welcome_screen(App& app, std::optional<std::filesystem::path>& chosen) {
  // The column starts 16 % down the free height but at least 24 px: 112 px at a height of 700, 24
  // px at 100.
  vertical_space(snap(std::max(0.16f * ImGui::GetContentRegionAvail().y, 24.0f)));
  if (app.logo) {
    align_centre(112);
    ImGui::Image(im_texture(*app.logo), {112, 112});
    note_item("##welcome_logo");
  }
  vertical_space(10);
  centred_text(ui_fonts().get(FontFamily::Strong, 30), ui_color::TEXT, "Quillvane");
  note_item("##welcome_title", "Quillvane");
  centred_text(ui_fonts().get(FontFamily::Proportional, 15), ui_color::SECONDARY,
               tr("View, highlight and annotate PDFs.", "PDFs ansehen, markieren und beschriften."));
  vertical_space(22);
  big_buttons(app);
  vertical_space(6);
  const char* hint = tr("or drop files into this window", "oder Dateien in dieses Fenster ziehen");
  centred_text(ui_fonts().get(FontFamily::Proportional, 12.5f), ui_color::SECONDARY, hint);
  note_item("##drop_hint", hint);

  if (!app.settings.recent.empty()) {
    vertical_space(30);
    recent_box(app, chosen);
    note_item("##recent_box");
  }
  if (!app.is_default_app) {
    vertical_space(26);
    const IconText text = icon_text(icon::STAR, tr("Make Quillvane the default PDF app", "Quillvane als Standard-PDF-Programm festlegen"),
                                    ui_color::SECONDARY);
    // Measured with the same minimum of 0 that the button gets below, so the centring matches its
    // real width.
    align_centre(face_button_width(text, 0));
    if (face_button("##make_default", text, {0, 30})) open_default_apps_settings();
    note_item("##make_default", text.label);
  }
}

void show_recent_list(const std::vector<std::filesystem::path>& recent, float width, std::optional<std::filesystem::path>& chosen) {
  vertical_space(2);
  // An empty item indents the heading by 6 px; the SameLine after it adds no spacing of its own.
  ImGui::Dummy({6, 0});
  ImGui::SameLine(0, 0);
  heading_text(tr("Recent files", "Zuletzt geöffnet"), 14);
  vertical_space(2);
  const FontRef name_font = ui_fonts().get(FontFamily::Proportional, 14);
  const FontRef folder_font = ui_fonts().get(FontFamily::Proportional, 11.5f);
  const IconText glyph = icon_glyph_text(icon::PAGE, 16, ui_color::SECONDARY);
  const std::vector<RecentEntry> rows = recent_list_rows(recent);
  // Without vertical spacing the 40 px rows touch, so there is no dead strip between them where
  // neither is hovered.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RecentEntry& row = rows[i];
    // The row number keeps the ids apart, since the rows use one button name and two files may
    // have the same label.
    ImGui::PushID(static_cast<int>(i));
    // Read before the button moves the cursor on; everything in the row is drawn relative to this
    // corner.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##recent_row", {width, RECENT_ROW_HEIGHT})) chosen = row.path;
    const bool hovered = ImGui::IsItemHovered();
    hover_text(row.text.c_str());
    note_item("##recent_row", row.label);
    ImGui::PopID();
    // The button itself is invisible, so the row is painted through the draw list. The highlight
    // goes in first and thus lies under the icon and the text.
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (hovered) {
      list->AddRectFilled(pos, {pos.x + width, pos.y + RECENT_ROW_HEIGHT}, im_color(ui_color::HOVER), 6.0f);
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    const ImVec2 glyph_size = glyph.size();
    // The icon is centred 18 px from the left, the middle of the 36 px before the text.
    glyph.draw(list, {IM_ROUND(pos.x + 18 - glyph_size.x * 0.5f), pos.y}, RECENT_ROW_HEIGHT);
    // 36 px before the text and 12 px after it: a row of 440 px leaves 392 for name and folder,
    // and what is longer is shortened to fit.
    const float text_width_max = width - 48;
    const std::string name = fit_text_middle(row.label, name_font, text_width_max);
    const std::string folder = fit_text_middle(row.folder, folder_font, text_width_max);
    // The two lines are centred 13 and 28 px below the row's top. The 14 px name thus runs from 6
    // to 20 and the 11.5 px folder from about 22 to 34, which keeps them clear of each other.
    draw_text(list, name_font, {pos.x + 36, IM_ROUND(pos.y + 13 - name_font.size * 0.5f)}, im_color(ui_color::TEXT), name);
    draw_text(list, folder_font, {pos.x + 36, IM_ROUND(pos.y + 28 - folder_font.size * 0.5f)},
              im_color(ui_color::SECONDARY), folder);
  }
  ImGui::PopStyleVar();
}

}  // namespace qv
