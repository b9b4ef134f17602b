/*
 * Lays out the toolbar row from both ends. show_toolbar draws the right-hand group first, because
 * the width it returns decides how much room the left-hand part has, then draws that part clipped,
 * at the detail level its remembered widths allow. Those widths live on the App and belong to one
 * ToolbarContent at a time; they are measured after the drawing, and another frame is requested
 * when the new measure leads to a different level. Rotation choices travel through a pending
 * command that right_group runs, while the toggles and the undo and redo buttons act on the App
 * directly.
 */
#include "app/ui/toolbar.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "app/app.hpp"
#include "app/organiser_actions.hpp"
#include "app/toolbar_actions.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/menus.hpp"
#include "app/ui/tool_options.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr float GROUP_FILL_MARGIN = 2.0f;
constexpr float PAGE_FIELD_WIDTH = 36.0f;
// One constant for OpenPopup and BeginPopup, which must use the same name at the same level of the
// id stack for the menu to appear.
constexpr const char* ROTATE_MENU_ID = "##rotate_menu";

// These two faces are built here for both measuring and drawing: rotate_group_size reserves the
// room before rotate_group draws the buttons, and a face changed in one place alone would make the
// two disagree.
IconText chevron_face() { return icon_glyph_text(icon::CHEVRON_DOWN, 10.0f, ui_color::TEXT); }
IconText rotate_face(bool compact) { return icon_text(icon::ROTATE, compact ? "" : "90°", ui_color::TEXT); }

// The rotate group's size: its two buttons side by side in their fill's margin.
ImVec2 rotate_group_size(bool compact) {
  // With buttons of just 30 and 20 px the group is 2 + 30 + 20 + 2 = 54 px wide. Its height, 2 +
  // 26 + 2 = 30, fills the toolbar row.
  return {GROUP_FILL_MARGIN * 2 + face_button_width(rotate_face(compact), 30) + face_button_width(chevron_face(), 20),
          GROUP_FILL_MARGIN * 2 + 26};
}

void page_field(App& app, RightToLeftRow& row, std::uint64_t page_count) {
  // 36 px, or wider when the highest page number needs it (long documents have five digits).
  const float width =
      std::max(PAGE_FIELD_WIDTH, std::ceil(ImGui::CalcTextSize(std::to_string(page_count).c_str()).x) + 2 * 4.0f);
  // The text stands in the middle of the field: the side margins take what the text leaves.
  const float text = ImGui::CalcTextSize(app.page_field.c_str()).x;
  // A text 10 px wide in a 36 px field gets 13 px on either side; a text wider than 28 px keeps
  // the minimum of 4.
  const float side = std::max(4.0f, std::floor((width - text) * 0.5f));
  // Pushed before the field is placed, because GetFrameHeight includes the vertical padding set
  // here.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {side, 4.0f});
  row.place({width, ImGui::GetFrameHeight()});
  ImGui::SetNextItemWidth(width);
  // With EnterReturnsTrue the result is true on Enter and not on each keystroke, so a half-typed
  // number does not turn the page.
  const bool entered = ImGui::InputText("##page_field", &app.page_field, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::PopStyleVar();
  hover_text(tr("Page – type a number and press Enter", "Seite – Zahl eingeben und Enter"));
  note_item("##page_field", app.page_field);
  if (entered) go_to_typed_page(app, app.page_field);
  // While the field is being edited the typed text stays. Otherwise it follows the current page,
  // which also replaces input that was abandoned. Pages count from 0 inside the App, so page 0
  // shows as 1.
  if (!ImGui::IsItemActive()) app.page_field = std::to_string(app.current_page + 1);
}

void separator(RightToLeftRow& row) {
  row.place({9, std::max(ImGui::GetFrameHeight(), 22.0f)});
  toolbar_separator();
}

// The group at the right edge; returns the width it took.
float right_group(App& app, ImVec2 row_min, float row_width) {
  const bool compact = row_width < TOOLBAR_COMPACT_BELOW;
  const ImGuiStyle& style = ImGui::GetStyle();
  // The row fills from the right edge leftwards, so the calls below stand in the reverse of the
  // order on screen: with the organiser closed, find is rightmost and the organiser toggle
  // leftmost, and redo comes before undo so that undo ends up on its left.
  RightToLeftRow row(row_min.x + row_width, row_min.y, TOOLBAR_ROW_HEIGHT, style.ItemSpacing.x);
  const std::uint64_t total = page_count(app);

  if (!app.organiser_open) {
    find_toggle(app, row, {32, 30});
    hover_text(tr("Find (Ctrl+F)", "Suchen (Strg+F)"));
    const std::string count = "/ " + std::to_string(total);
    row.place(ImGui::CalcTextSize(count.c_str()));
    colored_text(ui_color::SECONDARY, count.c_str());
    note_item("##page_count", count);
    page_field(app, row, total);
  }
  separator(row);
  const ImVec2 icon_button{face_button_width(icon_text(icon::REDO, "", ui_color::TEXT), 32), 30};
  row.place(icon_button);
  redo_button(!app.redo.empty(), app);
  row.place(icon_button);
  undo_button(!app.undo.empty(), app);
  separator(row);

  if (!app.organiser_open) {
    // Collects the choice of the button or of the drop-down, so that both are carried out in one
    // place after the group has been drawn.
    std::optional<DocumentCommand> pending;
    row.place(rotate_group_size(compact));
    rotate_group(pending, app.current_page, total, compact);
    if (pending) run_document_command(app, std::move(*pending));
    row.space(4);
  }
  // The label "Pages" gives way in a compact row, while "Done" stays at any width.
  organiser_toggle(app, row, !compact || app.organiser_open,
                   {32, 30}, tr("Page overview: sort, rotate, delete", "Seitenübersicht: sortieren, drehen, löschen"));
  return row.width();
}

// What the left-hand part shows as far as its width goes.
ToolbarContent toolbar_content(const App& app) {
  // The options count just while the tools are on show. With the organiser open or without a
  // document, a change of tool leaves the content equal and the remembered widths valid.
  const bool tools = app.document && !app.organiser_open;
  return {tools ? tool_options_for(app) : ToolOptions::None, app.organiser_open, app.document.has_value(), ui_language()};
}

// Makes the remembered widths those of `content`. Widths taken with other content would keep
// the toolbar in a narrower form than it needs: content shown again starts from its own
// widths, new content measures afresh.
void use_widths_of(App& app, const ToolbarContent& content) {
  if (app.toolbar_measured_for == content) return;
  auto& seen = app.toolbar_widths_seen;
  const auto entry_for = [&](const ToolbarContent& c) {
    return std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == c; });
  };
  // The outgoing widths are saved first, over the old entry if this content was seen before, so
  // the list keeps one entry per content.
  if (app.toolbar_measured_for) {
    const std::pair<float, float> widths{app.toolbar_full_width, app.toolbar_reduced_width};
    if (auto old = entry_for(*app.toolbar_measured_for); old != seen.end())
      old->second = widths;
    else
      seen.emplace_back(*app.toolbar_measured_for, widths);
  }
  // Searched after the save, since emplace_back may move the entries and invalidate an iterator
  // taken earlier.
  const auto known = entry_for(content);
  // A width of 0 fits any room, so unknown content is first drawn at level 0 and measured there.
  std::tie(app.toolbar_full_width, app.toolbar_reduced_width) =
      known != seen.end() ? known->second : std::pair<float, float>{0, 0};
  app.toolbar_measured_for = content;
}

}  // namespace

// With 900 px available, a full width of 1001 and a reduced one of 801, the result is 1.
int toolbar_detail_level(float available, float full_width, float reduced_width) {
  // NaN would fail both comparisons below and end at 2 as well; the test states that outcome
  // openly.
  if (std::isnan(available)) return 2;
  if (available >= full_width) return 0;
  if (available >= reduced_width) return 1;
  return 2;
}

void show_toolbar(bool document_open, App& app, ShellPort& shell) {
  const ImVec2 row_min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float right = document_open ? right_group(app, row_min, width) : 0.0f;
  // Leaves a gap of 12 px before the right-hand group: a row of 1000 px with 400 taken on the
  // right leaves 588. In a very narrow window the maximum keeps the room at 0 instead of letting
  // it go negative.
  const float left_end = std::max(row_min.x + width - right - 12.0f, row_min.x);
  const float available = left_end - row_min.x;
  // Taken after the right-hand group has run, so what a click there has changed is already
  // included, and before the left-hand part, whose clicks are found by the second comparison
  // below.
  const ToolbarContent content = toolbar_content(app);
  use_widths_of(app, content);
  const int level = toolbar_detail_level(available, app.toolbar_full_width, app.toolbar_reduced_width);

  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  // Cuts the left-hand part at the gap. The vertical limits stay those of the window, so a control
  // slightly taller than the row is not trimmed.
  ImGui::PushClipRect({row_min.x, clip.Min.y}, {left_end, clip.Max.y}, true);
  // The right-hand group has moved the cursor, so the left-hand part has to be sent back to the
  // start of the row.
  ImGui::SetCursorScreenPos(row_min);
  const float used = toolbar_left_part(app, level);
  ImGui::PopClipRect();

  if (const ToolbarContent shown = toolbar_content(app); shown != content) {
    // A click in the row (a tool, a language from the menu) changed what the rest of it
    // showed: the width taken belongs to neither content. The next frame measures again.
    use_widths_of(app, shown);
    shell.repaint_after(std::chrono::milliseconds(0));
  } else {
    // Level 2 stores nothing, as there is no narrower form to fall back to. Example with new
    // content and 900 px: level 0 takes 1000, so 1001 is stored and the check below gives 1, the
    // reduced width still being 0. The next frame takes 950 at level 1, stores 951 and gets 2. The
    // third frame draws level 2 and the row has settled.
    if (level == 0) app.toolbar_full_width = used + 1;
    if (level == 1) app.toolbar_reduced_width = used + 1;
    // A row that did not fit is drawn again at once in the form that does, before the window
    // waits for input with the clipped row on screen.
    if (toolbar_detail_level(available, app.toolbar_full_width, app.toolbar_reduced_width) != level)
      shell.repaint_after(std::chrono::milliseconds(0));
  }

  // The row is exactly as high as the toolbar, whatever stood out of it.
  ImGui::SetCursorScreenPos(row_min);
  ImGui::Dummy({width, TOOLBAR_ROW_HEIGHT});
}

void find_toggle(App& app, RightToLeftRow& row, ImVec2 min_size) {
  const IconText glyph = icon_text(icon::SEARCH, "", ui_color::TEXT);
  row.place({face_button_width(glyph, min_size.x), min_size.y});
  if (face_button("##find", glyph, min_size, app.search_open ? ButtonFill::Selected : ButtonFill::Plain)) {
    app.search_open = !app.search_open;
    // Follows the new state: opening the search sets the focus request, closing it clears the
    // request.
    app.focus_search = app.search_open;
  }
  note_item("##find");
}

void organiser_toggle(App& app, RightToLeftRow& row, bool labels, ImVec2 min_size, const char* hover) {
  // Built once, before the click is handled, so the reserved width, the drawn button and the noted
  // label agree even in the frame in which the organiser opens or closes.
  const IconText face = app.organiser_open ? icon_text(icon::CHECK, labels ? tr("Done", "Fertig") : "", ui_color::WHITE)
                                           : icon_text(icon::PAGES, labels ? tr("Pages", "Seiten") : "", ui_color::TEXT);
  row.place({face_button_width(face, min_size.x), min_size.y});
  if (face_button("##organiser", face, min_size, app.organiser_open ? ButtonFill::Accent : ButtonFill::Plain))
    toggle_organiser(app);
  hover_text(hover);
  note_item("##organiser", face.label);
}

void rotate_group(std::optional<DocumentCommand>& pending, std::uint64_t current_page, std::uint64_t page_count,
                  bool compact) {
  const IconText chevron = chevron_face();
  const IconText rotate = rotate_face(compact);
  const ImVec2 frame = rotate_group_size(compact);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The fill goes into the draw list before the buttons, since later drawing covers earlier. That
  // is why the group's size has to be known in advance.
  ImGui::GetWindowDrawList()->AddRectFilled(pos, {pos.x + frame.x, pos.y + frame.y}, im_color(ui_color::HOVER), 8.0f);
  ImGui::SetCursorScreenPos({pos.x + GROUP_FILL_MARGIN, pos.y + GROUP_FILL_MARGIN});
  if (face_button("##rotate_90", rotate, {30, 26}))
    pending = RotatePages{{current_page}, true};
  hover_text(tr("Rotate current page 90° clockwise", "Aktuelle Seite um 90° im Uhrzeigersinn drehen"));
  note_item("##rotate_90", rotate.label);
  // No gap between the two halves: rotate_group_size adds up their widths without any spacing.
  ImGui::SameLine(0, 0);
  if (face_button("##rotate_more", chevron, {20, 26})) ImGui::OpenPopup(ROTATE_MENU_ID);
  hover_text(tr("More rotation options – including all pages", "Weitere Drehoptionen – auch alle Seiten"));
  note_item("##rotate_more");
  // The last item is still the arrow button here, so the menu opens at its lower left corner.
  // While the menu is closed, BeginPopup discards this position and the size limits, and they do
  // not reach another window.
  ImGui::SetNextWindowPos({ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y});
  ImGui::SetNextWindowSizeConstraints({230 + ImGui::GetStyle().WindowPadding.x * 2, 0}, {FLT_MAX, FLT_MAX});
  if (ImGui::BeginPopup(ROTATE_MENU_ID)) {
    rotate_menu(pending, current_page, page_count);
    ImGui::EndPopup();
  }
}

// The flag in the command is true for a turn to the right. Entries for the current page send a
// list of one page, the other two have the list made from the page count. Without a click
// `pending` keeps what it held.
void rotate_menu(std::optional<DocumentCommand>& pending, std::uint64_t current_page, std::uint64_t page_count) {
  if (menu_entry("##rotate_page_right", icon::ROTATE, tr("Rotate current page right", "Aktuelle Seite rechts drehen")))
    pending = RotatePages{{current_page}, true};
  if (menu_entry("##rotate_page_left", icon::ROTATE, tr("Rotate current page left", "Aktuelle Seite links drehen")))
    pending = RotatePages{{current_page}, false};
  ImGui::Separator();
  if (menu_entry("##rotate_all_pages_right", icon::ROTATE, tr("Rotate all pages right", "Alle Seiten rechts drehen")))
    pending = rotate_every_page(page_count, true);
  if (menu_entry("##rotate_all_pages_left", icon::ROTATE, tr("Rotate all pages left", "Alle Seiten links drehen")))
    pending = rotate_every_page(page_count, false);
}

// BeginDisabled is called even when the button is enabled, so that EndDisabled has its partner in
// both cases. The flag given to undo_redo chooses the direction: true undoes, false redoes.
void undo_button(bool enabled, App& app) {
  ImGui::BeginDisabled(!enabled);
  if (icon_label_button(icon::UNDO, tr("Undo (Ctrl+Z)", "Rückgängig (Strg+Z)"))) undo_redo(app, true);
  note_item("##undo");
  ImGui::EndDisabled();
}

void redo_button(bool enabled, App& app) {
  ImGui::BeginDisabled(!enabled);
  if (icon_label_button(icon::REDO, tr("Redo (Ctrl+Y)", "Wiederholen (Strg+Y)"))) undo_redo(app, false);
  note_item("##redo");
  ImGui::EndDisabled();
}

// Same action as the toolbar's button, but with a 44 by 40 px face and an item name of its own.
void compact_undo_button(bool enabled, App& app) {
  ImGui::BeginDisabled(!enabled);
  if (face_button("##compact_undo", icon_text(icon::UNDO, "", ui_color::TEXT), {44, 40})) undo_redo(app, true);
  note_item("##compact_undo");
  ImGui::EndDisabled();
}

void compact_redo_button(bool enabled, App& app) {
  ImGui::BeginDisabled(!enabled);
  if (face_button("##compact_redo", icon_text(icon::REDO, "", ui_color::TEXT), {44, 40})) undo_redo(app, false);
  note_item("##compact_redo");
  ImGui::EndDisabled();
}

}  // namespace qv
