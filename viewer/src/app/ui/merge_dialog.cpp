// The merge dialog: the rows to combine, in order, with their check boxes, moves and removal.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/frame.hpp"
#include "app/merging.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/dialog_bodies.hpp"
#include "app/ui/dialogs.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

namespace {

constexpr float LIST_MARGIN = 6.0f;
constexpr float ROW_MARGIN_X = 8.0f;
constexpr float ROW_MARGIN_Y = 4.0f;
constexpr float ROW_GAP = 3.0f;
// The list grows with its rows up to this height and scrolls beyond it. With rows of 32 and a gap
// of 3, nine rows take 315 and fit, while ten take 350 and scroll.
constexpr float LIST_MAX_HEIGHT = 320.0f;
const ImVec2 ROW_BUTTON{26, 24};
constexpr Rgba MOVED_ROW{0xFB, 0xE9, 0xE9, 255};

// What the buttons of the rows asked for; carried out once the whole list is drawn.
struct RowRequest {
  enum Kind { None, Swap, Remove } kind = None;
  std::size_t row = 0;
  // The row to swap with; for Remove it merely repeats `row` and is not read.
  std::size_t other = 0;
};

// The taller of check box and button decides: with a frame height of 20, the row is 4 * 2 + 24 =
// 32 high.
float row_height() { return ROW_MARGIN_Y * 2 + std::max(ImGui::GetFrameHeight(), ROW_BUTTON.y); }

bool row_button(const char* id, const char* glyph, bool enabled, const char* hover = nullptr) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = face_button(id, icon_text(glyph, "", ui_color::TEXT), ROW_BUTTON);
  hover_text(hover);
  note_item(id);
  ImGui::EndDisabled();
  return clicked;
}

// Lays a button over the whole row first and puts the widgets on top of it. The check box writes
// to the list at once, whereas moves and removal are only noted in `request`, because `row` refers
// into the vector and the caller is still looping over it. `position` is the number of checked
// rows up to and including this one.
void merge_row(MergeList& list, std::size_t i, std::uint64_t position, float width, RowRequest& request) {
  MergeEntry& row = list.rows[i];
  const float height = row_height();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 end{pos.x + width, pos.y + height};
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // moved_row is optional, and an empty one equals no index, so without a marked row they are all
  // white.
  draw->AddRectFilled(pos, end, im_color(list.moved_row == i ? MOVED_ROW : ui_color::WHITE), 6.0f);
  // The row's own area takes the clicks that its widgets leave.
  if (ImGui::InvisibleButton("##row", {width, height})) list.moved_row = i;
  // Must directly follow the row's button. Without it that button would keep the hover, and the
  // widgets placed over it would not react.
  ImGui::SetItemAllowOverlap();
  note_item("##merge_row", row.name);

  const float centre = pos.y + height * 0.5f;
  const float frame = ImGui::GetFrameHeight();
  // Each widget is centred by its own height: in a row of 32, a check box of 20 starts 6 below the
  // top.
  ImGui::SetCursorScreenPos({pos.x + ROW_MARGIN_X, centre - frame * 0.5f});
  ImGui::Checkbox("##include", &row.include);
  hover_text(tr("Include when merging", "Beim Zusammenfügen verwenden"));
  note_item("##include");

  const FontRef small = ui_fonts().get(FontFamily::Proportional, 12);
  const std::string number = row.include ? std::to_string(position) : "–";
  // SameLine supplies the horizontal position after the previous widget; only the vertical one is
  // then replaced, as the widgets differ in height.
  ImGui::SameLine();
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, IM_ROUND(centre - small.size * 0.5f)});
  styled_text(small, ui_color::SECONDARY, number);
  note_item("##position", number);

  const IconText origin = icon_text(row.open_tab ? icon::PAGE : icon::ADD_FILE, "", ui_color::SECONDARY);
  ImGui::SameLine();
  const ImVec2 origin_pos{ImGui::GetCursorScreenPos().x, IM_ROUND(centre - origin.size().y * 0.5f)};
  ImGui::SetCursorScreenPos(origin_pos);
  // The glyph is painted straight into the draw list, which makes no item; the Dummy reserves its
  // area and gives the hover text something to refer to.
  ImGui::Dummy(origin.size());
  origin.draw(draw, origin_pos, origin.size().y);
  hover_text(row.open_tab ? tr("Open tab", "Offener Tab") : tr("Added file", "Hinzugefügte Datei"));
  note_item("##origin", row.open_tab ? "tab" : "file");

  // The buttons stand at the right end, from the right: remove (added files only), down, up.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  RightToLeftRow buttons(end.x - ROW_MARGIN_X, pos.y, height, spacing);
  // Read before the buttons are submitted, since the last item is still the origin glyph.
  const float name_left = ImGui::GetItemRectMax().x + spacing;
  ImGui::PushID("##buttons");
  // Rows of open tabs skip this place, so their remaining buttons move up to the right edge and
  // the name gets more room.
  if (!row.open_tab) {
    buttons.place(ROW_BUTTON);
    if (row_button("##remove", icon::CLOSE, true, tr("Remove", "Entfernen"))) request = {RowRequest::Remove, i, i};
  }
  buttons.place(ROW_BUTTON);
  // In the last row i + 1 equals the size, and the disabled button keeps that index from being
  // requested. "Up" does the same for row 0, where i - 1 would wrap around.
  if (row_button("##down", icon::CHEVRON_DOWN, i + 1 < list.rows.size())) request = {RowRequest::Swap, i, i + 1};
  buttons.place(ROW_BUTTON);
  if (row_button("##up", icon::CHEVRON_UP, i > 0)) request = {RowRequest::Swap, i, i - 1};
  ImGui::PopID();

  // The name, cut short with "…" where the buttons begin; the path as its hover text.
  const float name_right = buttons.left() - spacing;
  const FontRef font = ui_fonts().get(FontFamily::Proportional, 14);
  // In a narrow dialog the buttons can leave no room; the name is then dropped rather than drawn
  // with a negative width.
  if (name_right > name_left && font.font) {
    const float top = IM_ROUND(centre - font.size * 0.5f);
    ImGui::SetCursorScreenPos({name_left, top});
    ImGui::Dummy({name_right - name_left, font.size});
    {
      ScopedFont scoped(font);
      ImGui::PushStyleColor(ImGuiCol_Text, im_color(row.include ? ui_color::TEXT : ui_color::SECONDARY));
      ImGui::RenderTextEllipsis(draw, {name_left, top}, {name_right, top + font.size}, name_right, name_right,
                                row.name.c_str(), nullptr, nullptr);
      ImGui::PopStyleColor();
    }
    hover_text(row.path ? row.path->c_str() : row.name.c_str());
    note_item("##name", row.name);
  }
  // Ends the row at its lower edge whatever the last widget was, so the next one starts at a known
  // height.
  ImGui::SetCursorScreenPos({pos.x, end.y});
  ImGui::Dummy({width, 0});
}

void carry_out(MergeList& list, const RowRequest& request) {
  switch (request.kind) {
    case RowRequest::None: break;
    case RowRequest::Swap:
      std::swap(list.rows[request.row], list.rows[request.other]);
      // The mark follows the moved row: moving row 2 up swaps it with row 1 and marks 1.
      list.moved_row = request.other;
      break;
    case RowRequest::Remove:
      list.rows.erase(list.rows.begin() + static_cast<std::ptrdiff_t>(request.row));
      // The rows behind the removed one shift down by one index, so a kept mark could land on a
      // different row.
      list.moved_row.reset();
      break;
  }
}

void merge_rows(MergeList& list, float width) {
  if (list.rows.empty()) {
    const char* empty = tr("No files yet – add at least two.", "Noch keine Dateien – füge mindestens zwei hinzu.");
    vertical_space(18);
    // The lower limit of 0 keeps a text wider than the list from starting left of its edge.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - ImGui::CalcTextSize(empty).x) * 0.5f));
    colored_text(ui_color::SECONDARY, empty);
    note_item("##merge_empty", empty);
    vertical_space(18);
    return;
  }
  // Holds only because vertical item spacing is set to 0 below and each row is followed by its
  // gap: five rows of 32 give 5 * 35 = 175.
  const float content = static_cast<float>(list.rows.size()) * (row_height() + ROW_GAP);
  ImGui::BeginChild("##merge_rows", {width, std::min(content, LIST_MAX_HEIGHT)}, false);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
  // Measured inside the child window, so that a scroll bar is already taken off.
  const float row_width = ImGui::GetContentRegionAvail().x;
  RowRequest request;
  std::uint64_t position = 0;
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    // Counts checked rows only: checked, unchecked, checked are shown as 1, "–", 2.
    if (list.rows[i].include) ++position;
    ImGui::PushID(static_cast<int>(i));
    merge_row(list, i, position, row_width, request);
    ImGui::PopID();
    ImGui::Dummy({0, ROW_GAP});
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
  // Runs after the loop, because erasing or swapping inside it would change the rows still to be
  // drawn.
  carry_out(list, request);
}

}  // namespace

// Changes to the rows go straight into `list`, while adding, merging and cancelling are only
// reported to the caller. If several apply in one frame, the one tested last wins, so Merge goes
// before Cancel and Cancel before Add.
MergeAction merge_dialog(MergeList& list, const FrameInput& input) {
  MergeAction action = MergeAction::None;
  const float width = dialog_width(500);
  begin_modal_window(MERGE_DIALOG_ID, width);
  heading_text(tr("Merge PDFs", "PDFs zusammenfügen"));
  wrapped_label(ui_color::SECONDARY, tr("Checked documents are combined into a new document in this order.",
                                        "Angehakte Dokumente werden in dieser Reihenfolge zu einem neuen Dokument verbunden."));
  vertical_space(10);

  FilledGroup frame({LIST_MARGIN, LIST_MARGIN});
  // The margin is taken off on both sides, so a width of 500 leaves 488 for the rows; the fill
  // then covers the full width again.
  merge_rows(list, width - LIST_MARGIN * 2);
  frame.finish(ui_color::CANVAS, 8.0f, std::nullopt, width);

  vertical_space(8);
  if (face_button("##add_files", icon_text(icon::ADD_FILE, tr("Add more files …", "Weitere Dateien hinzufügen …"), ui_color::TEXT),
                  {0, 30}))
    action = MergeAction::Add;
  note_item("##add_files");
  vertical_space(12);

  // Counted after the rows are drawn, so a box ticked in this frame already shows in the number
  // and in the button's state.
  const std::uint64_t included = included_rows(list);
  const bool enabled = included >= 2;
  const IconText primary =
      icon_text(icon::MERGE, fmt::format("{} ({})", tr("Merge", "Zusammenfügen"), included), ui_color::WHITE);
  const char* cancel = tr("Cancel", "Abbrechen");
  // The row is aligned before its buttons exist, so the minimum of 140 given here must match the
  // one passed to the merge button below.
  align_row_right({text_button_width(cancel), face_button_width(primary, 140)});
  if (text_button(cancel) || input.pressed(Key::Escape)) action = MergeAction::Cancel;
  note_item("##merge_cancel");
  ImGui::SameLine();
  if (face_button("##merge", primary, {140, 30}, enabled ? ButtonFill::Accent : ButtonFill::Grey, enabled))
    action = MergeAction::Merge;
  note_item("##merge", primary.label);
  end_modal_window();
  return action;
}

}  // namespace qv
