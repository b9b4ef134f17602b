/*
 * Draws a row of page commands for the current selection and carries out what was clicked. Each
 * button takes its place through RowPlacer, and a click leaves a command or a transfer choice in a
 * local slot. The slots are acted on after the buttons are drawn, so the page count and the copied
 * selection hold for the whole row. A transfer ends the call early; otherwise the selection count
 * is drawn before the command runs.
 */
#include "app/ui/organiser_toolbar.hpp"

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/page_transfer.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/page_menus.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// Places the elements of the row one after the other, starting a new row when wrapping and
// the next one does not fit.
class RowPlacer {
 public:
  explicit RowPlacer(bool wrap) : wrap_(wrap) {}
  // Call it once before each element, with that element's width. The first element stays where the
  // caller left the cursor. Later ones join the line through SameLine, after which the available
  // width is what remains of the row: with 40 left and 60 needed, NewLine ends the row.
  void next(float width) {
    if (first_) {
      first_ = false;
      return;
    }
    ImGui::SameLine();
    if (wrap_ && ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
  }

 private:
  bool wrap_;
  bool first_ = true;
};

// One toolbar button with its glyph and label; true on a click.
bool toolbar_button(RowPlacer& row, const char* id, const char* glyph, const char* label, const char* hover, bool enabled) {
  const IconText face = icon_text(glyph, label, ui_color::TEXT);
  row.next(face_button_width(face, 0));
  ImGui::BeginDisabled(!enabled);
  const bool clicked = face_button(id, face, {0, 0});
  note_item(id, label);
  // A disabled item does not count as hovered here, so the hint shows on enabled buttons only.
  if (hover && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
  ImGui::EndDisabled();
  return clicked && enabled;
}

}  // namespace

void show_organiser_toolbar(App& app, bool wrap) {
  if (!app.document) return;
  const std::uint64_t count = app.document->pages.size();
  const std::vector<std::uint64_t> selection(app.selected_pages.begin(), app.selected_pages.end());
  const bool has_selection = !selection.empty();
  // Indexes count from 0: a selection ending at index 4 inserts at 5, and with nothing selected
  // the new pages go to the end.
  const std::uint64_t insert_at = has_selection ? selection.back() + 1 : count;
  std::optional<DocumentCommand> command;
  std::optional<TransferChoice> choice;
  RowPlacer row(wrap);

  if (toolbar_button(row, "##org_rotate", icon::ROTATE, tr("Rotate", "Drehen"),
                     tr("Rotate selected pages right", "Ausgewählte Seiten rechts drehen"), has_selection))
    command = RotatePages{selection, true};
  if (toolbar_button(row, "##org_delete", icon::DELETE, tr("Delete", "Löschen"),
                     tr("Delete selected pages (Del)", "Ausgewählte Seiten löschen (Entf)"), has_selection))
    command = DeletePages{selection};
  if (toolbar_button(row, "##org_reverse", icon::REVERSE, tr("Reverse", "Umkehren"),
                     tr("Reverse the order of all pages", "Reihenfolge aller Seiten umkehren"), true)) {
    std::vector<std::uint64_t> order;
    // Counts down without the unsigned index wrapping inside the body: three pages give 2, 1, 0.
    for (std::uint64_t i = count; i-- > 0;) order.push_back(i);
    command = ReorderPages{std::move(order)};
  }
  if (toolbar_button(row, "##org_blank", icon::ADD, tr("Blank page", "Leere Seite"), nullptr, true))
    command = InsertBlankPage{insert_at};
  if (toolbar_button(row, "##org_insert", icon::ADD_FILE, tr("Insert PDF", "PDF einfügen"),
                     tr("Insert after the selection", "Nach der Auswahl einfügen"), true))
    command = ChooseInsertFile{insert_at};
  if (toolbar_button(row, "##org_to_tab", icon::TO_TAB, tr("To tab", "In Tab"),
                     tr("Move or copy the selected pages to another tab – or drag pages onto a tab",
                        "Ausgewählte Seiten in einen anderen Tab verschieben oder kopieren – oder Seiten direkt auf "
                        "einen Tab ziehen"),
                     has_selection))
    ImGui::OpenPopup("##org_to_tab_menu");
  // The last item is still the button, so the popup appears with its top left corner at the
  // button's lower left.
  ImGui::SetNextWindowPos({ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y}, ImGuiCond_Appearing);
  if (ImGui::BeginPopup("##org_to_tab_menu")) {
    choice = move_copy_menu(app, selection.size());
    ImGui::EndPopup();
  }

  if (choice) {
    transfer_pages(app, choice->target_tab, selection, choice->move_pages);
    return;
  }
  if (has_selection) {
    // Page numbers are shown from 1, so index 4 selected alone reads "Page 5".
    const std::string text = selection.size() == 1
                                 ? fmt::format("{} {}", tr("Page", "Seite"), selection.front() + 1)
                                 : fmt::format("{} {}", selection.size(), tr("pages selected", "Seiten ausgewählt"));
    row.next(9.0f);
    toolbar_separator();
    row.next(ImGui::CalcTextSize(text.c_str()).x);
    ImGui::AlignTextToFramePadding();
    colored_text(ui_color::SECONDARY, text.c_str());
    note_item("org_selection", text);
  }
  if (command) {
    // After a delete or a reorder the old indexes would stand for other pages, so the selection is
    // dropped; rotating and inserting keep it.
    const bool empties = std::holds_alternative<DeletePages>(*command) || std::holds_alternative<ReorderPages>(*command);
    run_document_command(app, std::move(*command));
    if (empties) app.selected_pages.clear();
  }
}

}  // namespace qv
