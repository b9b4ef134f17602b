/*
 * Draws menu entries as blank ImGui items with an icon and label painted over them, and builds the
 * page menus from these entries. A menu function runs again in each frame while its menu is open
 * and writes to the caller's slots only on a click; the caller carries the request out later. The
 * choice of a target tab travels up from tab_target_list through move_copy_menu, and the tile
 * menus turn it into a PageTransfer with the pages it concerns.
 */
#include "app/ui/page_menus.hpp"

#include <imgui_internal.h>

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/page_drag.hpp"
#include "app/tabs.hpp"
#include "app/ui/item_probe.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr float SUBMENU_LABEL_SIZE = 12.0f;

// A submenu entry whose label is blank space `size` wide, with `draw` painting the real label
// over it (at the label's position, given the row height); true while the submenu is open.
template <class Draw>
bool overlaid_submenu(const char* id, ImVec2 size, bool enabled, Draw draw) {
  // BeginMenu sizes an entry by its label text, so the room is reserved with spaces, rounded up: a
  // label 50 wide with spaces of 4 takes 13 of them. The lower bound of 1 keeps the division
  // sound, and what follows "##" counts for the id without being shown.
  const float space = std::max(1.0f, ImGui::CalcTextSize(" ").x);
  const std::string label = std::string(static_cast<std::size_t>(std::ceil(size.x / space)), ' ') + "##" + id;
  // Noted before BeginMenu, which moves the cursor past the entry.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();  // once open, the submenu is the current window
  const float row = std::max(ImGui::GetTextLineHeight(), size.y);
  const bool open = ImGui::BeginMenu(label.c_str(), enabled);
  if (!open) note_item(std::string("##") + id);  // once open, the last item is the submenu's
  draw(list, pos, row);
  return open;
}

}  // namespace

// The Selectable's own label is hidden by the "##" ids passed here, so it only supplies the hover,
// the click and the row. The face is painted afterwards at the position noted before the item
// moved the cursor.
bool menu_button(const char* id, const IconText& face, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size = face.size();
  const bool clicked = ImGui::Selectable(id, false, ImGuiSelectableFlags_SpanAvailWidth, size);
  note_item(id, face.label);
  face.draw(ImGui::GetWindowDrawList(), pos, size.y);
  ImGui::EndDisabled();
  return clicked && enabled;
}

bool icon_submenu(const char* id, const IconText& face, bool enabled) {
  return overlaid_submenu(id, face.size(), enabled, [&](ImDrawList* list, ImVec2 pos, float row) {
    IconText shown = face;
    // BeginMenu greys only what it draws itself, and the face is painted outside it, so the
    // disabled colour is set by hand on a copy.
    if (!enabled) shown.color = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    shown.draw(list, pos, row);
  });
}

std::vector<TabTarget> transfer_targets(const App& app) {
  std::vector<TabTarget> targets;
  const std::vector<TabTitle> titles = tab_titles(app);
  // `tab` keeps the index into app.tabs, not the place in the result: with tab 1 active among
  // three open documents the targets are 0 and 2.
  for (std::uint64_t i = 0; i < titles.size() && i < app.tabs.size(); ++i)
    if (i != app.active_tab && app.tabs[i] && app.tabs[i]->document) targets.push_back({i, titles[i].title});
  return targets;
}

void tab_target_list(bool enabled, std::span<const TabTarget> targets, bool move_pages,
                     std::optional<TransferChoice>& choice) {
  const char* glyph = move_pages ? icon::TO_TAB : icon::COPY;
  for (const TabTarget& target : targets) {
    // The id comes from the tab index, so tabs with equal titles stay separate entries.
    const std::string id = fmt::format("##target{}", target.tab);
    if (menu_button(id.c_str(), icon_text(glyph, target.title, ui_color::TEXT), enabled))
      choice = TransferChoice{target.tab, move_pages};
  }
  if (menu_button("##new_tab", icon_text(icon::ADD, tr("New tab", "Neuer Tab"), ui_color::TEXT), enabled))
    choice = TransferChoice{std::nullopt, move_pages};
}

std::optional<TransferChoice> move_copy_menu(App& app, std::uint64_t count) {
  // At least one page has to stay behind: two of three pages may move, three of three may not.
  // Copying takes nothing away and has no such limit.
  const bool allow_move = app.document && count < app.document->pages.size();
  const std::vector<TabTarget> targets = transfer_targets(app);
  const FontRef font = ui_fonts().get(FontFamily::Proportional, SUBMENU_LABEL_SIZE);
  std::optional<TransferChoice> choice;
  struct Entry {
    const char* label;
    bool move;
    bool enabled;
  };
  const Entry entries[] = {{tr("Move to", "Verschieben nach"), true, allow_move},
                           {tr("Copy to", "Kopieren nach"), false, true}};
  for (const Entry& entry : entries) {
    const ImVec2 size{text_width(font, entry.label), font.size};
    // The submenu itself can be opened even when moving is not allowed; `enabled` then greys the
    // entries inside it.
    const bool open = overlaid_submenu(entry.move ? "move_to" : "copy_to", size, true,
                                       [&](ImDrawList* list, ImVec2 pos, float row) {
                                         if (!font.font) return;
                                         // Centres the smaller label in the row: a row of 20 and a
                                         // font size of 12 put it 4 lower, rounded to a whole
                                         // pixel.
                                         draw_text(list, font, {pos.x, IM_ROUND(pos.y + (row - font.size) * 0.5f)},
                                                   im_color(ui_color::SECONDARY), entry.label);
                                       });
    if (open) {
      tab_target_list(entry.enabled, targets, entry.move, choice);
      ImGui::EndMenu();
    }
  }
  return choice;
}

void thumbnail_context_menu(App& app, std::uint64_t page, std::uint64_t count,
                            std::optional<DocumentCommand>& pending_command,
                            std::optional<PageTransfer>& pending_transfer) {
  const Rgba c = ui_color::TEXT;
  const std::uint64_t one[] = {page};
  heading_text(fmt::format("{} {}", tr("Page", "Seite"), page + 1));
  if (menu_button("##rotate_right", icon_text(icon::ROTATE, tr("Rotate right", "Rechts drehen"), c)))
    pending_command = RotatePages{{page}, true};
  if (menu_button("##rotate_left", icon_text(icon::ROTATE, tr("Rotate left", "Links drehen"), c)))
    pending_command = RotatePages{{page}, false};
  // The disabled entry returns false for page 0, so `page - 1` is not evaluated there and cannot
  // wrap.
  if (menu_button("##move_up", icon_text(icon::CHEVRON_UP, tr("Move up", "Nach oben"), c), page > 0))
    pending_command = ReorderPages{move_pages_order(count, one, page - 1)};
  // The target is a gap in the order as it stands, 0 before the first page and `count` after the
  // last. To move down, index 2 goes to gap 4, behind index 3; gap 3 is the one right behind
  // itself.
  if (menu_button("##move_down", icon_text(icon::CHEVRON_DOWN, tr("Move down", "Nach unten"), c), page + 1 < count))
    pending_command = ReorderPages{move_pages_order(count, one, page + 2)};
  if (menu_button("##insert_pdf", icon_text(icon::ADD_FILE, tr("Insert PDF after …", "PDF danach einfügen …"), c)))
    pending_command = ChooseInsertFile{page + 1};
  if (menu_button("##blank_page", icon_text(icon::ADD, tr("Blank page after", "Leere Seite danach"), c)))
    pending_command = InsertBlankPage{page + 1};
  if (icon_submenu("to_tab", icon_text(icon::TO_TAB, tr("To tab", "In Tab"), c))) {
    if (std::optional<TransferChoice> choice = move_copy_menu(app, 1))
      pending_transfer = PageTransfer{choice->target_tab, {page}, choice->move_pages};
    ImGui::EndMenu();
  }
  // Disabled for a single page, so this entry cannot empty the document.
  if (menu_button("##delete_page", icon_text(icon::DELETE, tr("Delete page", "Seite löschen"), c), count >= 2))
    pending_command = DeletePages{{page}};
}

void organiser_context_menu(App& app, std::uint64_t page, std::uint64_t count,
                            std::optional<DocumentCommand>& pending_command,
                            std::optional<PageTransfer>& pending_transfer) {
  // Has to come before the copy below, so that the entries act on the tile under the menu even
  // when it was not selected. From here on the selection holds at least this page.
  if (!app.selected_pages.contains(page)) app.selected_pages = {page};
  const std::vector<std::uint64_t> selection(app.selected_pages.begin(), app.selected_pages.end());
  const Rgba c = ui_color::TEXT;
  if (menu_button("##rotate_right", icon_text(icon::ROTATE, tr("Rotate right", "Rechts drehen"), c)))
    pending_command = RotatePages{selection, true};
  if (menu_button("##rotate_left", icon_text(icon::ROTATE, tr("Rotate left", "Links drehen"), c)))
    pending_command = RotatePages{selection, false};
  if (menu_button("##move_start", icon_text(icon::CHEVRON_UP, tr("Move to start", "An den Anfang"), c)))
    pending_command = ReorderPages{move_pages_order(count, selection, 0)};
  if (menu_button("##move_end", icon_text(icon::CHEVRON_DOWN, tr("Move to end", "Ans Ende"), c)))
    pending_command = ReorderPages{move_pages_order(count, selection, count)};
  if (icon_submenu("to_tab", icon_text(icon::TO_TAB, tr("To tab", "In Tab"), c))) {
    if (std::optional<TransferChoice> choice = move_copy_menu(app, selection.size()))
      pending_transfer = PageTransfer{choice->target_tab, selection, choice->move_pages};
    ImGui::EndMenu();
  }
  ImGui::Separator();
  // Disabled when the selection covers the whole document, so one page remains.
  if (menu_button("##delete", icon_text(icon::DELETE, tr("Delete", "Löschen"), c), selection.size() < count))
    pending_command = DeletePages{selection};
}

}  // namespace qv
