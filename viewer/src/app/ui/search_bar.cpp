#include "app/ui/search_bar.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "app/search.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr float ROW_HEIGHT = 30.0f;  // the icon buttons' height; the other parts are centred on it
constexpr float FIELD_WIDTH = 280.0f;
constexpr float LABEL_SIZE = 14.0f;

// Places the next item of the row, `height` high, centred vertically on the row.
void place(float row_top, float height) { ImGui::SetCursorPosY(row_top + std::max(0.0f, (ROW_HEIGHT - height) * 0.5f)); }

}  // namespace

void show_search_bar(App& app) {
  const float row_top = ImGui::GetCursorPosY();
  std::optional<int> step;

  const IconText glyph = icon_glyph_text(icon::SEARCH, ICON_SIZE, ui_color::SECONDARY);
  const ImVec2 glyph_pos = ImGui::GetCursorScreenPos();
  glyph.draw(ImGui::GetWindowDrawList(), glyph_pos, ROW_HEIGHT);
  ImGui::Dummy({glyph.size().x, ROW_HEIGHT});

  ImGui::SameLine();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 4));
  place(row_top, ImGui::GetFrameHeight());
  ImGui::SetNextItemWidth(FIELD_WIDTH);
  // The GUI puts the text back to what it was when the field took the focus on Escape; here
  // Escape only leaves the field, so the typed query is kept.
  const std::string typed = app.search_query;
  const bool escape = key_pressed(ImGuiKey_Escape);
  const bool enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  ImGui::InputTextWithHint("##search_query", tr("Find in document", "Im Dokument suchen"), &app.search_query);
  ImGui::PopStyleVar();
  note_item("search_query", app.search_query);
  const bool left_field = ImGui::IsItemDeactivated();
  if (left_field && escape && !enter) app.search_query = typed;
  bool take_focus = std::exchange(app.focus_search, false);
  if (left_field && enter) {
    step = ImGui::GetIO().KeyShift ? -1 : 1;
    take_focus = true;
  }
  if (take_focus) ImGui::SetKeyboardFocusHere(-1);

  ImGui::SameLine();
  place(row_top, ROW_HEIGHT);
  if (icon_label_button(icon::CHEVRON_UP, tr("Previous match (Shift+Enter)", "Vorheriger Treffer (Umschalt+Enter)")))
    step = -1;
  note_item("search_previous");
  ImGui::SameLine();
  place(row_top, ROW_HEIGHT);
  if (icon_label_button(icon::CHEVRON_DOWN, tr("Next match (Enter)", "Nächster Treffer (Enter)"))) step = 1;
  note_item("search_next");

  // A changed query searches anew; otherwise the step moves through the hits.
  if (step) step_search(app, *step);

  if (const std::optional<SearchLabel> label = search_result_label(app)) {
    const FontRef font = ui_fonts().get(FontFamily::Proportional, LABEL_SIZE);
    ImGui::SameLine();
    place(row_top, font.size);
    styled_text(font, label->no_matches ? ui_color::ACCENT : ui_color::SECONDARY, label->text);
    note_item("search_result", label->text);
  }

  // The close button at the right end of the row.
  const float close_width = face_button_width(icon_text(icon::CLOSE, "", ui_color::TEXT), 32);
  ImGui::SameLine();
  const float right = ImGui::GetWindowContentRegionMax().x - close_width;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right));
  place(row_top, ROW_HEIGHT);
  if (icon_label_button(icon::CLOSE, tr("Close search (Esc)", "Suche schließen (Esc)"))) app.search_open = false;
  note_item("search_close");
}

}  // namespace qv
