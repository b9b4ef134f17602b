// The narrow layout: the compact header on top and the tool palette at the bottom.

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app/app.hpp"
#include "app/tabs.hpp"
#include "app/toolbar_actions.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/cover_icon.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/menus.hpp"
#include "app/ui/organiser_toolbar.hpp"
#include "app/ui/tool_options.hpp"
#include "app/ui/toolbar.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_dialogs.hpp"

namespace qv {

namespace {

// The height of these buttons is also the height of the header row while a document is open.
const ImVec2 HEADER_BUTTON{44, 40};
constexpr float PALETTE_BUTTON_HEIGHT = 46.0f;

// The title, or as much of it as fits between `left` and `right`, ending in "…" when cut.
void header_title(App& app, float left, float right, float top, float height) {
  // The bullet marking unsaved changes goes at the end, so a title too long for the row loses it
  // behind the ellipsis.
  std::string title = document_title(*app.document);
  if (app.modified) title += " \u2022";
  const FontRef font = ui_fonts().get(FontFamily::Proportional, 14);
  // Without a font or any width left, nothing is drawn and no rectangle is noted for the title.
  if (!font.font || right <= left) return;
  ScopedFont scoped(font);
  const float line = ImGui::GetTextLineHeight();
  const float y = IM_ROUND(top + (height - line) * 0.5f);
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), {left, y}, {right, y + line}, right, right, title.c_str(), nullptr,
                            nullptr);
  note_item_rect("##title", title, {{left, y}, {right, y + line}});
}

}  // namespace

void show_compact_header(App& app, bool document_open) {
  const ImVec2 row_min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = document_open ? HEADER_BUTTON.y : TOOLBAR_ROW_HEIGHT;
  // Centres a strip of toolbar height in the row; without a document the two heights are equal and
  // the offset is zero.
  ImGui::SetCursorScreenPos({row_min.x, row_min.y + (height - TOOLBAR_ROW_HEIGHT) * 0.5f});
  menu_button(app);
  const float title_left = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
  if (document_open) {
    // The row fills from the right edge inwards, so the code order is the reverse of the screen
    // order: undo, redo, organiser, find from left to right.
    RightToLeftRow row(row_min.x + width, row_min.y, height, ImGui::GetStyle().ItemSpacing.x);
    if (!app.organiser_open) find_toggle(app, row, HEADER_BUTTON);
    organiser_toggle(app, row, false, HEADER_BUTTON, nullptr);
    row.place(HEADER_BUTTON);
    compact_redo_button(!app.redo.empty(), app);
    row.place(HEADER_BUTTON);
    compact_undo_button(!app.undo.empty(), app);
    // Comes after the buttons because `row.left()` tells how much width they left over for the
    // title.
    header_title(app, title_left, row.left() - ImGui::GetStyle().ItemSpacing.x, row_min.y, height);
  }
  // The buttons were placed by absolute position, so the cursor goes back to the start and one
  // dummy item claims the full row; the content below then starts under it.
  ImGui::SetCursorScreenPos(row_min);
  ImGui::Dummy({width, height});
}

void show_tool_palette(App& app) {
  if (app.organiser_open) {
    show_organiser_toolbar(app, /*wrap=*/true);
    return;
  }
  if (tool_options_for(app) != ToolOptions::None) {
    ImGui::Dummy({0, 0});
    ImGui::SameLine(0, 0);
    tool_options_bar(app, TOOLBAR_ROW_HEIGHT);
    ImGui::Dummy({0, 4 - ImGui::GetStyle().ItemSpacing.y});
  }
  if (!app.status.empty() && app.job) {
    const FontRef font = ui_fonts().get(FontFamily::Proportional, 12);
    busy_spinner(font.size);
    ImGui::SameLine();
    styled_text(font, ui_color::SECONDARY, app.status);
  }

  // The horizontal gap must stay at 4, since the width calculation below counts on it; the
  // vertical spacing is kept.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, ImGui::GetStyle().ItemSpacing.y});
  // Shares the width among seven buttons with six gaps of 4 between them: 374 available gives (374
  // - 24) / 7 = 50 for a button. Another button in the row means changing both numbers. A very
  // narrow window gives 0, not a negative width.
  const float button_width = std::max(0.0f, (ImGui::GetContentRegionAvail().x - 24.0f) / 7.0f);
  const ImVec2 size{button_width, PALETTE_BUTTON_HEIGHT};
  // The choice is applied after the loop, so `app.tool` stays the same while the buttons are drawn
  // and the highlight cannot change halfway along the row.
  std::optional<Tool> chosen;
  bool first = true;
  auto next = [&] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  for (const ToolButton& button : TOOL_BUTTONS) {
    next();
    const bool selected = app.tool == button.tool;
    const Rgba colour = selected ? ui_color::WHITE : ui_color::TEXT;
    const ButtonFill fill = selected ? ButtonFill::Accent : ButtonFill::Plain;
    // The tool buttons share the label "##palette_tool"; the pushed key is what keeps their ImGui
    // identifiers apart.
    ImGui::PushID(button.key);
    const bool clicked = button.glyph ? face_button("##palette_tool", icon_glyph_text(button.glyph, 22, colour), size, fill)
                                      : face_button("##palette_tool", paint_cover_icon(app, 24, "", colour), size, fill);
    ImGui::PopID();
    note_item(std::string("##palette_tool_") + button.key);
    if (clicked) chosen = button.tool;
  }
  next();
  // The button is evaluated first, so it is drawn without a document too; a click then does
  // nothing.
  if (face_button("##palette_image", icon_glyph_text(icon::IMAGE, 22, ui_color::TEXT), size) && app.document)
    open_files_dialog(app.services.dialogs, LoadPurpose::insert_image(), false, std::nullopt);
  note_item("##palette_image");
  ImGui::PopStyleVar();
  if (chosen) choose_tool(app, *chosen);
}

}  // namespace qv
