// The toolbar's left-hand part: the menu button, the file buttons, merging, and the tools with
// their options (or the organiser's tools while the organiser is open).

#include <imgui.h>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/merging.hpp"
#include "app/saving.hpp"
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

constexpr float TOOL_ROW_MARGIN = 3.0f;
const ImVec2 TOOL_BUTTON_MIN{32, 26};

// An icon button centred on the toolbar row.
bool row_icon_button(float top, const char* glyph, const char* hover, const char* name, float spacing = -1.0f) {
  next_in_row(top, TOOLBAR_ROW_HEIGHT, 30, spacing);
  const bool clicked = icon_label_button(glyph, hover);
  note_item(name);
  return clicked;
}

bool tool_button(App& app, const ToolButton& button, bool labels) {
  const bool selected = app.tool == button.tool;
  const Rgba colour = selected ? ui_color::WHITE : ui_color::TEXT;
  const char* label = labels ? tr(button.english, button.german) : "";
  const ButtonFill fill = selected ? ButtonFill::Accent : ButtonFill::Plain;
  // The buttons share the name "##tool", so the key letter keeps their ids apart. It also goes
  // into the noted name, which is formed outside this id scope.
  ImGui::PushID(button.key);
  const bool clicked = button.glyph ? face_button("##tool", icon_text(button.glyph, label, colour), TOOL_BUTTON_MIN, fill)
                                    : face_button("##tool", paint_cover_icon(app, 16, label, colour), TOOL_BUTTON_MIN, fill);
  ImGui::PopID();
  // The hover text names the tool even when the button has lost its label at a lower level of
  // detail.
  const std::string hover = std::string(tr(button.english, button.german)) + " (" + button.key + ")";
  hover_text(hover.c_str());
  note_item(std::string("##tool_") + button.key, label);
  return clicked;
}

}  // namespace

// The group around the whole part exists for its measure: its rectangle gives the width that
// show_toolbar remembers. Clipping does not shorten it, because ImGui lays items out beyond the
// clip edge too, so a row that is cut off still reports the width it needs.
float toolbar_left_part(App& app, int level) {
  const bool document_open = app.document.has_value();
  const float top = ImGui::GetCursorScreenPos().y;
  ImGui::BeginGroup();
  menu_button(app);
  if (row_icon_button(top, icon::OPEN,
                      tr("Open PDF (Ctrl+O) – several at once, each in its own tab",
                         "PDF öffnen (Strg+O) – mehrere möglich, jede in eigenem Tab"),
                      "##open_file", ImGui::GetStyle().ItemSpacing.x + 2))
    open_files_dialog(app.services.dialogs, LoadPurpose::open(), true, document_folder(app));
  toolbar_file_buttons(top, document_open, app, level < 2);
  // Stands outside toolbar_file_buttons and its disabled block, so a merge can be started without
  // an open document.
  if (level < 2 && row_icon_button(top, icon::MERGE, tr("Merge PDFs", "PDFs zusammenfügen"), "##merge_files"))
    open_merge_dialog(app);
  if (document_open) {
    next_in_row(top, TOOLBAR_ROW_HEIGHT, std::max(ImGui::GetFrameHeight(), 22.0f));
    toolbar_separator();
    if (app.organiser_open) {
      next_in_row(top, TOOLBAR_ROW_HEIGHT, TOOLBAR_ROW_HEIGHT);
      show_organiser_toolbar(app);
    } else {
      // 26 px buttons with 3 px above and below make 32, which is 2 px more than the row.
      // show_toolbar allows for this by setting the row's height itself at the end.
      next_in_row(top, TOOLBAR_ROW_HEIGHT, TOOL_BUTTON_MIN.y + TOOL_ROW_MARGIN * 2);
      tool_row(app, level == 0);
      ImGui::SameLine();
      // tool_options_bar takes the row's top from the cursor. After the taller tool group the
      // cursor is not at that height, so it is put back first.
      ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, top});
      tool_options_bar(app, TOOLBAR_ROW_HEIGHT);
    }
  }
  ImGui::EndGroup();
  return ImGui::GetItemRectSize().x;
}

void toolbar_file_buttons(float top, bool document_open, App& app, bool print_and_export) {
  ImGui::BeginDisabled(!document_open);
  if (row_icon_button(top, icon::SAVE,
                      tr("Save (Ctrl+S)\nSave as: Ctrl+Shift+S", "Speichern (Strg+S)\nSpeichern unter: Strg+Umschalt+S"),
                      "##save_file"))
    save_document(app, false);
  if (print_and_export) {
    if (row_icon_button(top, icon::PRINT, tr("Print (Ctrl+P)", "Drucken (Strg+P)"), "##print_file")) print_document(app);
    if (row_icon_button(top, icon::EXPORT_IMAGE, tr("Export as image (PNG/JPG)", "Als Bild exportieren (PNG/JPG)"),
                        "##export_file"))
      open_export_dialog(app);
  }
  ImGui::EndDisabled();
}

void tool_row(App& app, bool labels) {
  FilledGroup group({TOOL_ROW_MARGIN, TOOL_ROW_MARGIN});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2.0f, ImGui::GetStyle().ItemSpacing.y});
  // Held back until the row is finished, so that all buttons of this frame are drawn for the same
  // tool. The options bar that follows already sees the new tool, and show_toolbar notices the
  // changed content.
  std::optional<Tool> chosen;
  for (std::size_t i = 0; i < TOOL_BUTTONS.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    if (tool_button(app, TOOL_BUTTONS[i], labels)) chosen = TOOL_BUTTONS[i].tool;
    // The image button has its place right after Edit text but is no tool: it opens a file dialog
    // and leaves the active tool alone. For the other tools the loop goes on here.
    if (TOOL_BUTTONS[i].tool != Tool::EditText) continue;
    ImGui::SameLine();
    // face_button has to come first in the condition because it also draws the button; with the
    // document test in front, the button would vanish when no document is open.
    if (face_button("##image", icon_text(icon::IMAGE, labels ? tr("Image", "Bild") : "", ui_color::TEXT), TOOL_BUTTON_MIN) &&
        app.document)
      open_files_dialog(app.services.dialogs, LoadPurpose::insert_image(), false, std::nullopt);
    hover_text(tr("Insert image – also via Ctrl+V or drag & drop", "Bild einfügen – auch per Strg+V oder Drag & Drop"));
    note_item("##image");
  }
  ImGui::PopStyleVar();
  group.finish(ui_color::HOVER, 8.0f);
  if (chosen) choose_tool(app, *chosen);
}

}  // namespace qv
