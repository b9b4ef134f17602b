/*
 * Puts the controls for the active tool's colour, width or font beside the tool buttons and stores
 * a choice as soon as it is made. tool_options_bar asks tool_options_for which set applies, then
 * passes the row's top and height to one of three option functions, which place their controls on
 * that same row. The text set has two targets: it reads from the selected text box when there is
 * one, and a change goes to both the box and the settings. Both sliders run through one grid
 * routine.
 */
#include "app/ui/tool_options.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// Click area of one swatch. The selection ring, radius 9.5 with a 2 px line, reaches about 10.5 px
// from the centre and so stays inside the 11 px half width.
const ImVec2 SWATCH_CELL{22, 26};

void next_control(float top, float row_height, float height) { next_in_row(top, row_height, height); }

// The selected mark, when it is a text box.
Element* selected_text_element(App& app) {
  // The mark is looked up by its id on each call; no selection, a lookup without result and a mark
  // that is not text all end as null.
  Element* element = app.selected_element ? find_element(app, *app.selected_element) : nullptr;
  return element && element->is_text() ? element : nullptr;
}

// Snaps twice: before drawing, so that the slider starts from a grid value, and after it, because
// the slider itself moves freely between lo and hi. The comparison is with the value as it came
// in, so a correction by the grid alone also gives true.
bool slider_on_grid(const char* id, float& value, float lo, float hi, float step, const char* format) {
  const float before = value;
  value = snap_to_grid(value, lo, hi, step);
  ImGui::PushItemWidth(96);
  ImGui::SliderFloat(id, &value, lo, hi, format, ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopItemWidth();
  value = snap_to_grid(value, lo, hi, step);
  return value != before;
}

// AlwaysClamp holds typed numbers to lo … hi as well; without it ImGui limits dragging but lets a
// value typed after Ctrl+click go outside.
bool number_field(const char* id, float& value, float speed, float lo, float hi, const char* hover) {
  ImGui::SetNextItemWidth(72);
  const bool changed = ImGui::DragFloat(id, &value, speed, lo, hi, "%.1f pt", ImGuiSliderFlags_AlwaysClamp);
  hover_text(hover);
  return changed;
}

void highlight_options(App& app, float top, float row_height) {
  next_control(top, row_height, SWATCH_CELL.y);
  // The swatches work on a copy, so the setting is written on a click and otherwise keeps its
  // value, even one that matches no row.
  std::uint64_t index = app.settings.hl_color;
  if (color_swatches(HIGHLIGHT_PALETTE, index)) app.settings.hl_color = index;
}

void pen_options(App& app, float top, float row_height) {
  next_control(top, row_height, SWATCH_CELL.y);
  std::uint64_t index = app.settings.ink_color;
  if (color_swatches(INK_PALETTE, index)) app.settings.ink_color = index;
  const char* hover = tr("Stroke width", "Strichstärke");
  next_control(top, row_height, ImGui::GetFrameHeight());
  number_field("##stroke_width", app.settings.ink_width, 0.1f, 0.5f, 20.0f, hover);
  note_item("##stroke_width");
  next_control(top, row_height, ImGui::GetFrameHeight());
  stroke_width_slider(app.settings.ink_width);
  hover_text(hover);
}

// Works on local copies of size, weight and colour row. The controls change just these copies; the
// write-back comes once, at the end, when one of them has reported a change.
void text_options(App& app, float top, float row_height) {
  Element* source = selected_text_element(app);
  float size = app.settings.text_size;
  bool bold = app.settings.text_bold;
  std::uint64_t index = app.settings.text_color;
  if (source) {
    const Element::Text& text = std::get<Element::Text>(source->kind);
    size = text.size;
    bold = text.bold;
    // The box stores a colour while the swatches work with palette rows, so the row is found by
    // comparing colours. The loop does not stop at a match: of two equal colours the later row
    // would win.
    for (std::uint64_t i = 0; i < INK_PALETTE.size(); ++i)
      if (INK_PALETTE[i].color == text.color) index = i;
  }
  // Collected with |=, which evaluates its right side even when `changed` is already true. A
  // short-circuiting || would leave out the remaining controls in the frame of a change.
  bool changed = false;
  next_control(top, row_height, SWATCH_CELL.y);
  changed |= color_swatches(INK_PALETTE, index);
  const char* hover = tr("Font size", "Schriftgröße");
  next_control(top, row_height, ImGui::GetFrameHeight());
  changed |= number_field("##font_size", size, 0.2f, 4.0f, 144.0f, hover);
  note_item("##font_size");
  next_control(top, row_height, ImGui::GetFrameHeight());
  changed |= font_size_slider(size);
  hover_text(hover);

  IconText letter;
  letter.glyph_font = ui_fonts().get(FontFamily::Strong, 14);
  letter.glyph.assign(1, ui_is_german() ? 'F' : 'B');
  letter.color = im_color(ui_color::TEXT);
  next_control(top, row_height, 26);
  if (face_button("##bold", letter, {28, 26}, bold ? ButtonFill::Selected : ButtonFill::Plain)) {
    bold = !bold;
    changed = true;
  }
  hover_text(tr("Bold", "Fett"));
  note_item("##bold", letter.glyph);

  if (!changed) return;
  // The settings are written with or without a selected box. Changing just the weight of a
  // selected box therefore also copies its size and colour row into the settings.
  app.settings.text_size = size;
  app.settings.text_color = index;
  app.settings.text_bold = bold;
  if (!source) return;
  Element::Text& text = std::get<Element::Text>(source->kind);
  text.size = size;
  text.color = palette_row(INK_PALETTE, index).color;
  text.bold = bold;
  app.modified = true;
}

}  // namespace

// A selected text box brings up the text options under the Select tool; under Pen or Highlight the
// tool's own options stay, whatever is selected.
ToolOptions tool_options_for(const App& app) {
  const Element* selected = app.selected_element ? find_element(app, *app.selected_element) : nullptr;
  const bool text_selected = selected && selected->is_text();
  switch (app.tool) {
    case Tool::Select: return text_selected ? ToolOptions::Text : ToolOptions::None;
    case Tool::Highlight: return ToolOptions::Highlight;
    case Tool::Text: return ToolOptions::Text;
    case Tool::Pen: return ToolOptions::Pen;
    case Tool::Cover:
    case Tool::EditText: return ToolOptions::None;
  }
  return ToolOptions::None;
}

void tool_options_bar(App& app, float row_height) {
  const ToolOptions options = tool_options_for(app);
  if (options == ToolOptions::None) return;
  // Kept before the separator moves the cursor, because the controls are placed from the row's
  // top. The separator is centred by itself: 22 px high in a row of 30, it starts 4 px below
  // `top`.
  const float top = ImGui::GetCursorScreenPos().y;
  const float separator_height = std::max(ImGui::GetFrameHeight(), 22.0f);
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, IM_ROUND(top + (row_height - separator_height) * 0.5f)});
  toolbar_separator();
  switch (options) {
    case ToolOptions::Highlight: highlight_options(app, top, row_height); break;
    case ToolOptions::Pen: pen_options(app, top, row_height); break;
    case ToolOptions::Text: text_options(app, top, row_height); break;
    case ToolOptions::None: break;
  }
}

bool color_swatches(const std::array<PaletteColor, 5>& palette, std::uint64_t& index) {
  bool clicked = false;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2.0f, ImGui::GetStyle().ItemSpacing.y});
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    // All swatches carry the same button name, so the row number has to make their ImGui ids
    // distinct.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::InvisibleButton("##swatch", SWATCH_CELL)) {
      index = i;
      clicked = true;
    }
    const PaletteColor& row = palette[i];
    const char* name = ui_is_german() ? row.name : row.english;
    hover_text(name);
    note_item("##swatch", name);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 c{min.x + SWATCH_CELL.x * 0.5f, min.y + SWATCH_CELL.y * 0.5f};
    ImDrawList* list = ImGui::GetWindowDrawList();
    // A click has set `index` before this test, so the clicked swatch gets its ring in the same
    // frame. The selection ring takes precedence over the hover ring.
    if (i == index) list->AddCircle(c, 9.5f, im_color(ui_color::ACCENT), 0, 2.0f);
    else if (ImGui::IsItemHovered()) list->AddCircle(c, 9.5f, im_color(ui_color::SECONDARY), 0, 1.0f);
    list->AddCircleFilled(c, 6.5f, im_color(row.color));
    list->AddCircle(c, 6.5f, IM_COL32(0, 0, 0, 45), 0, 1.0f);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  return clicked;
}

// Needs lo <= hi and a step above zero. With lo 0.5 and step 0.5, 3.3 lies 5.6 steps up, which
// rounds to 6 and gives 3.5.
float snap_to_grid(float value, float lo, float hi, float step) {
  // std::clamp would let NaN through. Infinities also go to lo, not to the nearer end.
  if (!std::isfinite(value)) value = lo;
  const float steps = std::round((std::clamp(value, lo, hi) - lo) / step);
  // Rounding can pass hi when the range is no whole number of steps: with 0 … 10 in steps of 4,
  // the value 10 rounds to 12 and is brought back to 10.
  return std::clamp(lo + steps * step, lo, hi);
}

bool font_size_slider(float& value) { return slider_on_grid("##font_size_slider", value, 6.0f, 72.0f, 1.0f, "%.0f"); }

bool stroke_width_slider(float& value) {
  return slider_on_grid("##stroke_width_slider", value, 0.5f, 10.0f, 0.5f, "%.1f");
}

}  // namespace qv
