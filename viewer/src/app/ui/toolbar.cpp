#include "app/ui/toolbar.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "app/saving.hpp"
#include "app/tabs.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

void open_button(App& app) {
  if (icon_label_button(icon::OPEN, tr("Open PDF (Ctrl+O)", "PDF öffnen (Strg+O)")))
    open_files_dialog(app.services.dialogs, LoadPurpose::open(), true, document_folder(app));
}

void history_buttons(App& app) {
  ImGui::BeginDisabled(!app.document || app.undo.empty());
  if (icon_label_button(icon::UNDO, tr("Undo (Ctrl+Z)", "Rückgängig (Strg+Z)"))) undo_redo(app, true);
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!app.document || app.redo.empty());
  if (icon_label_button(icon::REDO, tr("Redo (Ctrl+Y)", "Wiederholen (Strg+Y)"))) undo_redo(app, false);
  ImGui::EndDisabled();
}

}  // namespace

void show_toolbar(bool document_open, App& app) {
  open_button(app);
  ImGui::SameLine();
  ImGui::BeginDisabled(!document_open);
  if (icon_label_button(icon::SAVE, tr("Save (Ctrl+S)", "Speichern (Strg+S)"))) save_document(app, false);
  ImGui::EndDisabled();
  ImGui::SameLine();
  toolbar_separator();
  ImGui::SameLine();
  history_buttons(app);
}

void show_compact_header(App& app, bool document_open) {
  open_button(app);
  if (document_open) {
    ImGui::SameLine();
    const std::string title = (app.document->name ? *app.document->name : untitled_title()) + (app.modified ? " •" : "");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(title.c_str());
  }
  ImGui::SameLine();
  history_buttons(app);
}

void show_tool_palette(App& app) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("%s", app.status.c_str());
}

}  // namespace qv
