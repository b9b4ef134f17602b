/*
 * Draws the main menu's popup and runs the app's actions straight from its entries. The button
 * function opens the popup and, while it is open, has the entries drawn inside it; submenus are
 * nested in the same pass. Plain rows and submenu rows work alike: the toolkit handles the pointer
 * and paints the highlight of a row without visible text, then glyph and label are painted over
 * it. Choices are read from and written to App, while the window's own storage keeps one flag from
 * a mouse press to its release.
 */
#include "app/ui/menus.hpp"

#include <imgui_internal.h>

#include <cfloat>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/merging.hpp"
#include "app/organiser_actions.hpp"
#include "app/recent_files.hpp"
#include "app/saving.hpp"
#include "app/tabs.hpp"
#include "app/toolbar_actions.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/file_io.hpp"
#include "winsys/default_app.hpp"

namespace qv {

namespace {

constexpr const char* MAIN_MENU_ID = "##main_menu";
constexpr float MAIN_MENU_MIN_WIDTH = 250.0f;
constexpr float MENU_BOX_PADDING = 2.0f;  // check boxes and radio buttons as high as a menu row

const char* convert_hover() {
  return tr("Combine images into one PDF or convert Word documents (Word documents need Microsoft Word or LibreOffice)",
            "Bilder zu einer PDF zusammenfassen oder Word-Dokumente umwandeln (Word-Dokumente benötigen Microsoft Word "
            "oder LibreOffice)");
}

// At least one text line, so a row whose glyph and label come out lower does not shrink below it.
float entry_height(const IconText& text) { return std::max(text.size().y, ImGui::GetTextLineHeight()); }

// A submenu entry showing the glyph and the label; true while its submenu is open (EndMenu then).
bool submenu_entry(const char* id, const char* glyph, const char* label) {
  const IconText text = icon_text(glyph, label, ui_color::TEXT);
  // The draw list and the position are taken before BeginMenu: when it returns true, the submenu's
  // window is the current one, and both would then belong to that window instead of to this row.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetTextLineHeight();
  note_item_rect(id, label, {{pos.x, pos.y}, {pos.x + ImGui::GetContentRegionAvail().x, pos.y + height}});
  const bool open = ImGui::BeginMenu(id);
  // The toolkit draws the row and its arrow; the glyph and the label go over the row.
  text.draw(list, pos, height);
  return open;
}

void open_dialog_for(App& app, LoadPurpose purpose) {
  open_files_dialog(app.services.dialogs, purpose, true, document_folder(app));
}

// Closes the menu after a click inside it has acted, unless a submenu was open when it began.
void close_on_click(bool submenu_open) {
  // The press and the release fall in different frames, so what was open at the press is kept in
  // the window's storage under a fixed key. A key never set reads as false, which counts as no
  // submenu.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID("##submenu_at_press");
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) storage->SetBool(key, submenu_open);
  // IsWindowHovered without flags asks about the current window alone, so a release over a
  // submenu's own window does not count here.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && ImGui::IsWindowHovered() && !storage->GetBool(key))
    ImGui::CloseCurrentPopup();
}

}  // namespace

bool menu_entry(const char* id, const char* glyph, const char* label, const char* hover) {
  const IconText text = icon_text(glyph, label, ui_color::TEXT);
  const float height = entry_height(text);
  // The selectable's own rectangle reaches half the item spacing beyond the row.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The label starts with "##", so the selectable shows no text of its own. It reports the width
  // of the painted text to the layout, from which the popup can take its size, while
  // SpanAvailWidth stretches the clickable row to the full width. A selectable closes its popup
  // when clicked, so callers need no closing call, and inside BeginDisabled it returns false.
  const bool clicked = ImGui::Selectable(id, false, ImGuiSelectableFlags_SpanAvailWidth, {text.size().x, height});
  hover_text(hover);
  note_item(id, label);
  text.draw(ImGui::GetWindowDrawList(), pos, height);
  return clicked;
}

void menu_button(App& app) {
  bool clicked = false;
  if (app.logo) {
    ImageFace face;
    face.texture = im_texture(*app.logo);
    face.image_size = {24, 24};
    clicked = face_button("##menu_button", face, {36, 30});
  } else {
    clicked = face_button("##menu_button", icon_text(icon::MENU, "", ui_color::TEXT), {36, 30});
  }
  hover_text(tr("Menu", "Menü"));
  note_item("menu_button");
  // OpenPopup and BeginPopup hash the name with the current ID stack, so both must stay at the
  // same ID level.
  if (clicked) ImGui::OpenPopup(MAIN_MENU_ID);
  const ImGuiStyle& style = ImGui::GetStyle();
  // Reads the rectangle of the button, which must still be the last item here. While the popup is
  // closed, BeginPopup drops the position and the size limits, so they do not reach a later
  // window.
  ImGui::SetNextWindowPos({ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y});
  // The constraint applies to the whole window, so the padding of both sides is added: with a
  // padding of 8, the minimum is 250 + 16 = 266.
  ImGui::SetNextWindowSizeConstraints({MAIN_MENU_MIN_WIDTH + style.WindowPadding.x * 2, 0}, {FLT_MAX, FLT_MAX});
  if (ImGui::BeginPopup(MAIN_MENU_ID)) {
    main_menu(app);
    ImGui::EndPopup();
  }
}

void main_menu(App& app) {
  const bool document_open = app.document.has_value();
  bool submenu_open = false;

  if (menu_entry("##open", icon::OPEN, tr("Open …", "Öffnen …"))) open_dialog_for(app, LoadPurpose::open());
  if (submenu_entry("##recent", icon::PAGE, tr("Recent files", "Zuletzt geöffnet"))) {
    submenu_open = true;
    recent_files_menu(app.settings.recent);
    ImGui::EndMenu();
  }
  save_menu_items(document_open, app);
  ImGui::Separator();
  if (menu_entry("##merge", icon::MERGE, tr("Merge PDFs …", "PDFs zusammenfügen …"))) open_merge_dialog(app);
  if (menu_entry("##convert", icon::CONVERT, tr("Convert to PDF …", "In PDF umwandeln …"), convert_hover()))
    open_dialog_for(app, LoadPurpose::convert());
  // document_menu is also drawn without a document, greyed out, so it must not assume that one is
  // there.
  ImGui::BeginDisabled(!document_open);
  document_menu(app);
  ImGui::EndDisabled();
  ImGui::Separator();

  // The setting is stored the other way round, as "hide", so the box works on an inverted copy
  // that is turned back when it changes.
  bool show_sidebar = !app.settings.hide_sidebar;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {ImGui::GetStyle().FramePadding.x, MENU_BOX_PADDING});
  if (ImGui::Checkbox(tr("Show sidebar", "Seitenleiste anzeigen"), &show_sidebar)) app.settings.hide_sidebar = !show_sidebar;
  ImGui::PopStyleVar();
  note_item("##show_sidebar");
  if (submenu_entry("##language", icon::LANGUAGE, tr("Language", "Sprache"))) {
    submenu_open = true;
    language_menu(app);
    ImGui::EndMenu();
  }
  ImGui::Separator();

  // Label and glyph show the state; a click opens the settings in both states.
  const char* default_label = app.is_default_app ? tr("Quillvane is the default PDF app", "Quillvane ist Standard-PDF-Programm")
                                                 : tr("Set as default PDF app …", "Als Standard-PDF-Programm festlegen …");
  if (menu_entry("##default_app", app.is_default_app ? icon::CHECK : icon::STAR, default_label,
                 tr("Opens the desktop's default applications settings", "Öffnet die Einstellungen des Desktops für Standardanwendungen")))
    open_default_apps_settings();
  if (menu_entry("##about", icon::INFO, tr("About Quillvane", "Über Quillvane"))) app.about_open = true;

  // Selectable rows close the popup themselves, a check box does not, so this covers such widgets.
  // It comes last because submenu_open is complete only now, and after each EndMenu, so that the
  // popup's own window is current again.
  close_on_click(submenu_open);
}

void save_menu_items(bool document_open, App& app) {
  // Disabled rows return false, so save_document is not reached from here without a document.
  ImGui::BeginDisabled(!document_open);
  if (menu_entry("##save", icon::SAVE, tr("Save", "Speichern"))) save_document(app, false);
  if (menu_entry("##save_as", icon::SAVE_AS, tr("Save as …", "Speichern unter …"))) save_document(app, true);
  ImGui::EndDisabled();
}

void recent_files_menu(const std::vector<std::filesystem::path>& recent) {
  if (recent.empty()) {
    colored_text(ui_color::SECONDARY, tr("No files yet", "Noch keine Dateien"));
    note_item("##no_recent_files", tr("No files yet", "Noch keine Dateien"));
    return;
  }
  // The click is copied out and acted on after the loop, when no entry's ID is pushed and the list
  // is no longer being walked.
  std::optional<std::filesystem::path> clicked;
  const std::vector<RecentEntry> entries = recent_menu_entries(recent);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A selectable's label is also its ID, so the index keeps entries with equal labels apart.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(entries[i].label.c_str())) clicked = entries[i].path;
    hover_text(entries[i].text.c_str());
    note_item("##recent_entry", entries[i].label);
    ImGui::PopID();
  }
  if (clicked) open_path(*clicked, LoadPurpose::open());
}

void document_menu(App& app) {
  // Guarded because the menu is drawn without a document too; the entry then shows the open lock.
  const bool encrypted = app.document && app.document->encrypted;
  if (menu_entry("##export", icon::EXPORT_IMAGE, tr("Export as images …", "Als Bilder exportieren …"))) open_export_dialog(app);
  if (menu_entry("##print", icon::PRINT, tr("Print …", "Drucken …"))) print_document(app);
  if (menu_entry("##password", encrypted ? icon::LOCK : icon::UNLOCK, tr("Password protection …", "Passwortschutz …")))
    open_password_form(app);
  ImGui::Separator();
  // Acts only while the organiser is closed, so the toggle can open it from here but not close it.
  if (menu_entry("##sort_pages", icon::PAGES, tr("Sort pages …", "Seiten sortieren …")) && !app.organiser_open)
    toggle_organiser(app);
  const std::uint64_t page = app.current_page;
  if (submenu_entry("##current_page", icon::PAGE, tr("Current page", "Aktuelle Seite"))) {
    current_page_menu(app, page);
    ImGui::EndMenu();
  }
}

void current_page_menu(App& app, std::uint64_t page) {
  if (menu_entry("##rotate_right", icon::ROTATE, tr("Rotate right", "Rechts drehen")))
    run_document_command(app, RotatePages{{page}, true});
  if (menu_entry("##rotate_left", icon::ROTATE, tr("Rotate left", "Links drehen")))
    run_document_command(app, RotatePages{{page}, false});
  if (menu_entry("##rotate_all_right", icon::ROTATE, tr("Rotate all pages right", "Alle Seiten rechts drehen")))
    run_document_command(app, rotate_every_page(page_count(app), true));
  // page + 1 is the place directly behind `page`: for page 0 it is 1, in front of the former page
  // 1. The PDF entry below counts the same way.
  if (menu_entry("##insert_blank", icon::ADD, tr("Insert blank page after", "Leere Seite danach einfügen")))
    run_document_command(app, InsertBlankPage{page + 1});
  if (menu_entry("##insert_pdf", icon::ADD_FILE, tr("Insert PDF after …", "PDF danach einfügen …")))
    run_document_command(app, ChooseInsertFile{page + 1});
  ImGui::Separator();
  if (menu_entry("##delete_page", icon::DELETE, tr("Delete", "Löschen"))) run_document_command(app, DeletePages{{page}});
}

void language_menu(App& app) {
  struct Row {
    const char* id;
    const char* label;
    std::optional<Lang> value;
  };
  const Row rows[] = {
      {"##lang_system", tr("Same as the system", "Wie das System"), std::nullopt},
      {"##lang_de", "Deutsch", Lang::De},
      {"##lang_en", "English", Lang::En},
  };
  // An empty value stands for following the system. Two empty optionals compare equal, so that row
  // is the marked one while no language is set.
  const std::optional<Lang> current = app.settings.lang;
  const Row* chosen = nullptr;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {ImGui::GetStyle().FramePadding.x, MENU_BOX_PADDING});
  for (const Row& row : rows) {
    ImGui::PushID(row.id);
    if (ImGui::RadioButton(row.label, current == row.value)) chosen = &row;
    note_item(row.id, row.label);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  // Acting after the loop leaves the ID and style stacks balanced before the language changes.
  if (!chosen) return;
  choose_language(app, chosen->value);
  // Radio buttons do not close a popup as selectables do. Called from inside a submenu, this
  // closes the parent menu with it.
  ImGui::CloseCurrentPopup();
}

}  // namespace qv
