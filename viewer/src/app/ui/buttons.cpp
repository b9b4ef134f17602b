/*
 * Draws buttons in two ways. filled_button() places an invisible toolkit button, paints the fill
 * behind it and hands back the position at which the caller draws a face on top; text_button() and
 * primary_button() use the toolkit's own button, the latter with its colours replaced. Size
 * functions are kept apart from drawing, so that a row can be measured before it is placed.
 */
#include "app/ui/buttons.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace qv {

// A 16 × 16 picture with a gap of 7 and a label 40 wide at size 14 gives 63 × 16.
ImVec2 ImageFace::size() const {
  ImVec2 s = image_size;
  if (!label.empty()) {
    s.x += ICON_LABEL_GAP + text_width(label_font, label);
    s.y = std::max(s.y, label_font.size);
  }
  return s;
}

// Picture and label are centred separately in `height`: at 30, a picture 16 high starts 7 down and
// a label of size 14 starts 8 down. Rounding keeps both on whole pixels.
void ImageFace::draw(ImDrawList* list, ImVec2 pos, float height) const {
  const float top = IM_ROUND(pos.y + (height - image_size.y) * 0.5f);
  list->AddImage(texture, {pos.x, top}, {pos.x + image_size.x, top + image_size.y}, {0, 0}, {1, 1},
                 ImGui::GetColorU32(tint));
  if (label.empty() || !label_font.font) return;
  draw_text(list, label_font, {pos.x + image_size.x + ICON_LABEL_GAP, IM_ROUND(pos.y + (height - label_font.size) * 0.5f)},
            ImGui::GetColorU32(label_color), label);
}

bool filled_button(const char* id, ImVec2 size, ButtonFill fill, ImVec2& pos, bool enabled) {
  // Read before the button is placed, because placing it moves the cursor on.
  pos = ImGui::GetCursorScreenPos();
  // The item flag alone blocks input; BeginDisabled would also fade what is drawn.
  if (!enabled) ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
  const bool clicked = ImGui::InvisibleButton(id, size);
  if (!enabled) ImGui::PopItemFlag();
  // These queries refer to the item placed last, so they must directly follow the button.
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool held = enabled && ImGui::IsItemActive();
  const ImVec2 end{pos.x + size.x, pos.y + size.y};
  const float rounding = ImGui::GetStyle().FrameRounding;
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImU32 colour = 0;
  switch (fill) {
    case ButtonFill::Accent: colour = im_color(held ? ACCENT_PRESSED : hovered ? ACCENT_HOVERED : ui_color::ACCENT); break;
    case ButtonFill::Grey: colour = im_color(ui_color::SECONDARY); break;
    case ButtonFill::Outlined:
      colour = held ? ImGui::GetColorU32(ImGuiCol_ButtonActive) : hovered ? ImGui::GetColorU32(ImGuiCol_ButtonHovered)
                                                                       : im_color(ui_color::WHITE);
      break;
    case ButtonFill::Selected:
    case ButtonFill::Plain:
      // Held is tested first, since a pressed button is usually hovered too.
      if (held) colour = ImGui::GetColorU32(ImGuiCol_ButtonActive);
      else if (hovered) colour = ImGui::GetColorU32(ImGuiCol_ButtonHovered);
      else if (fill == ButtonFill::Selected) colour = ImGui::GetColorU32(ImGuiCol_Header);
      break;
  }
  // Zero is fully transparent: a plain button at rest paints no fill.
  if (colour) list->AddRectFilled(pos, end, colour, rounding);
  if (fill == ButtonFill::Outlined) list->AddRect(pos, end, im_color(ui_color::BORDER), rounding);
  return clicked && enabled;
}

// Content 20 × 16 with padding 8 × 6 and a minimum of 32 × 30 gives 36 × 30.
ImVec2 face_button_size(ImVec2 content, ImVec2 min_size) {
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  return {std::max(min_size.x, content.x + padding.x * 2), std::max(min_size.y, content.y + padding.y * 2)};
}

bool icon_label_button(const char* glyph, const char* hover) {
  // The inner ID is the same for every icon, so the glyph tells them apart; two buttons with the
  // same glyph in one ID scope need an ID from the caller.
  ImGui::PushID(glyph);
  const bool clicked = face_button("##icon", icon_text(glyph, "", ui_color::TEXT), {32, 30});
  if (ImGui::IsItemHovered() && hover && *hover) ImGui::SetTooltip("%s", hover);
  ImGui::PopID();
  return clicked;
}

float text_button_width(const char* label, float min_width) {
  // The last argument leaves out anything after "##", as the button does when drawn.
  return std::max(min_width, ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2);
}

bool text_button(const char* label, float min_width) { return ImGui::Button(label, {text_button_width(label, min_width), 30}); }

bool primary_button(const char* label, float min_width, bool enabled) {
  ImGui::PushStyleColor(ImGuiCol_Button, im_color(enabled ? ui_color::ACCENT : ui_color::SECONDARY));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, im_color(enabled ? ACCENT_HOVERED : ui_color::SECONDARY));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, im_color(enabled ? ACCENT_PRESSED : ui_color::SECONDARY));
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(ui_color::WHITE));
  ImGui::PushStyleColor(ImGuiCol_Border, im_color(enabled ? ui_color::ACCENT : ui_color::SECONDARY));
  if (!enabled) ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
  const bool clicked = ImGui::Button(label, {text_button_width(label, min_width), 30});
  if (!enabled) ImGui::PopItemFlag();
  // Must equal the number of colours pushed above.
  ImGui::PopStyleColor(5);
  return clicked && enabled;
}

void hover_text(const char* text) {
  // Disabled items are included, so a button that can't be used still shows its hover text.
  if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

}  // namespace qv
