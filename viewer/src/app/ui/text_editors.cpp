#include "app/ui/text_editors.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/ui/layout.hpp"
#include "app/ui/page_overlays.hpp"
#include "app/ui/page_view.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/text_edit.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {

namespace {

constexpr float EDITOR_FRAME_GAP = 3.0f;
constexpr float IN_VIEW_MARGIN = 8.0f;   // an editor closer than this to the view's edge...
constexpr float SCROLL_MARGIN = 24.0f;   // ...is scrolled this far into view
constexpr float MIN_TEXT_BOX_WIDTH = 60.0f;
constexpr float MIN_EDIT_FONT_SIZE = 8.0f;

ImVec2 grown(ImVec2 v, float by) { return {v.x + by, v.y + by}; }

// Scrolls the page view (the current window) so that the rectangle, grown by 24, is visible,
// unless the rectangle grown by 8 already is.
void keep_in_view(const PageViewFrame& frame, ImVec2 min, ImVec2 max) {
  const Rect& view = frame.clip;
  const Rect near = rect_of(grown(min, -IN_VIEW_MARGIN), grown(max, IN_VIEW_MARGIN));
  if (view.contains(near.min) && view.contains(near.max)) return;
  const Rect wanted = rect_of(grown(min, -SCROLL_MARGIN), grown(max, SCROLL_MARGIN));
  // The distance to scroll along one axis; a rectangle larger than the view shows its start.
  const auto delta = [](float lo, float hi, float view_lo, float view_hi) {
    if (lo < view_lo) return lo - view_lo;
    if (hi > view_hi) return std::min(hi - view_hi, lo - view_lo);
    return 0.0f;
  };
  const float dx = delta(wanted.min.x, wanted.max.x, view.min.x, view.max.x);
  const float dy = delta(wanted.min.y, wanted.max.y, view.min.y, view.max.y);
  if (dx != 0) ImGui::SetScrollX(ImGui::GetScrollX() + dx);
  if (dy != 0) ImGui::SetScrollY(ImGui::GetScrollY() + dy);
}

struct FieldResult {
  bool changed = false;
  bool active = false;  // holds the keyboard focus after this frame's input
  ImGuiID id = 0;
};

// A single-line field exactly over min..max: no inner margin and no frame of its own, the text
// in `color` and `font`. The page region under it lets it take the pointer.
FieldResult edit_field(const char* id, std::string& text, ImVec2 min, ImVec2 max, FontRef font, Rgba color,
                       bool take_focus) {
  ImGui::SetCursorScreenPos(min);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(color));
  // The field given the focus from here starts with the cursor at the end of its text, not
  // with the whole text selected as the GUI would have it.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID focus_key = ImGui::GetID((std::string(id) + "#focus").c_str());
  if (take_focus) storage->SetBool(focus_key, true);
  FieldResult result;
  {
    const ScopedFont scoped(font);
    ImGui::SetNextItemWidth(std::max(max.x - min.x, 1.0f));
    if (take_focus) ImGui::SetKeyboardFocusHere(0);
    result.changed = ImGui::InputText(id, &text);
  }
  result.id = ImGui::GetItemID();
  result.active = ImGui::IsItemActive();
  if (result.active && storage->GetBool(focus_key)) {
    storage->SetBool(focus_key, false);
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(result.id))
      state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
  }
  ImGui::SetItemAllowOverlap();  // a press on the page beside it still reaches the page
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  return result;
}

void give_up_focus(ImGuiID field) {
  if (ImGui::GetActiveID() == field) ImGui::ClearActiveID();
}

// Escape presses without modifiers, taken out of the frame's input.
bool take_plain_escape(const PageViewFrame& frame) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool escape = key_pressed(ImGuiKey_Escape) && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt;
  if (escape && frame.input)
    std::erase_if(frame.input->keys, [](const KeyEvent& e) { return key_event_is(e, Key::Escape) && e.mods.none(); });
  return escape;
}

}  // namespace

void text_box_editor(App& app, const PageViewFrame& frame) {
  if (!app.editing_element) return;
  const std::uint64_t id = *app.editing_element;
  const Element* element = find_element(app, id);
  if (!element) {
    app.editing_element.reset();
    return;
  }
  const auto* mark = std::get_if<Element::Text>(&element->kind);
  if (!mark || element->page >= frame.page_rects.size()) return;

  const float fs = mark->size * app.zoom;
  const SharedLaidOutText laid =
      layout_text_element(app.services.layouter, app.arial_loaded, mark->text, fs, mark->color, mark->bold);
  const ImVec2 min = screen_point(frame, app.zoom, element->page, mark->pos);
  const ImVec2 max{min.x + std::max(laid->rect.width() + 2 * fs, MIN_TEXT_BOX_WIDTH),
                   min.y + std::max(laid->rect.height(), 1.2f * fs)};
  outline_rect(ImGui::GetWindowDrawList(), grown(min, -EDITOR_FRAME_GAP), grown(max, EDITOR_FRAME_GAP),
               overlay_color::BLUE, 2.0f, 1.0f);

  std::string text = mark->text;
  const Rgba color = mark->color;
  const FontRef font = text_mark_font(text_font_file(app.arial_loaded, mark->bold), fs, utf32_from_utf8(text));
  const bool take_focus = std::exchange(app.focus_editor, false);
  const std::string field_id = fmt::format("##text_box{}", id);
  const FieldResult field = edit_field(field_id.c_str(), text, min, max, font, color, take_focus);
  keep_in_view(frame, min, max);

  // The field puts back the text it started with on Escape; the typing is kept instead.
  if (field.changed && !key_pressed(ImGuiKey_Escape)) {
    if (Element* changed = find_element(app, id)) {
      if (auto* target = std::get_if<Element::Text>(&changed->kind)) {
        target->text = std::move(text);
        app.modified = true;
      }
    }
  }
  if (!take_focus && !field.active) end_text_editing(app);
}

void existing_text_editor(App& app, const PageViewFrame& frame) {
  if (!app.text_edit) return;
  if (app.tool != Tool::EditText) {
    finish_text_edit_session(app, true);
    if (!app.text_edit) return;
  }
  if (app.text_edit->page >= frame.page_rects.size()) return;

  TextEditSession& session = *app.text_edit;
  const TextLine line = session.line;
  const float fs = std::max(line.size * app.zoom, MIN_EDIT_FONT_SIZE);
  std::string edited = std::exchange(session.edited, std::string());
  const bool focus_pending = std::exchange(session.focus_pending, false);

  const ImVec2 line_min = screen_point(frame, app.zoom, session.page, line.rect.min);
  const ImVec2 line_max = screen_point(frame, app.zoom, session.page, line.rect.max);
  const SharedLaidOutText laid =
      layout_text_element(app.services.layouter, app.arial_loaded, edited, fs, line.color, line.style.bold);
  const float height = std::max(laid->rect.height(), 1.25f * fs);
  const float top = (line_min.y + line_max.y) / 2 - height / 2;
  const ImVec2 min{line_min.x, top};
  const ImVec2 max{line_min.x + fs + std::max(line_max.x - line_min.x, laid->rect.width()), top + height};

  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 cover_min{std::min(min.x, line_min.x - 1.5f), std::min(min.y, line_min.y - 1.5f)};
  const ImVec2 cover_max{std::max(max.x, line_max.x + 1.5f), std::max(max.y, line_max.y + 1.5f)};
  list->AddRectFilled(cover_min, cover_max, im_color(ui_color::WHITE), 2.0f);
  outline_rect(list, grown(min, -EDITOR_FRAME_GAP), grown(max, EDITOR_FRAME_GAP), overlay_color::BLUE, 2.0f, 1.5f);

  const FontRef font = text_mark_font(text_font_file(app.arial_loaded, line.style.bold), fs, utf32_from_utf8(edited));
  const FieldResult field = edit_field("##existing_text", edited, min, max, font, line.color, focus_pending);
  keep_in_view(frame, min, max);
  if (app.text_edit) app.text_edit->edited = std::move(edited);
  if (focus_pending) return;

  if (take_plain_escape(frame)) {
    finish_text_edit_session(app, false);
    give_up_focus(field.id);
  } else if (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter) || !field.active) {
    finish_text_edit_session(app, true);
    give_up_focus(field.id);
  }
}

}  // namespace qv
