#include "app/ui/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "app/ui/widgets.hpp"

namespace qv {

void next_in_row(float top, float row_height, float height, float spacing) {
  ImGui::SameLine(0.0f, spacing);
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, IM_ROUND(top + (row_height - height) * 0.5f)});
}

ImVec2 RightToLeftRow::place(ImVec2 size) {
  if (next_ < right_) next_ -= spacing_;
  const ImVec2 pos{IM_ROUND(next_ - size.x), IM_ROUND(top_ + (height_ - size.y) * 0.5f)};
  next_ = pos.x;
  left_ = std::min(left_, pos.x);
  ImGui::SetCursorScreenPos(pos);
  return pos;
}

ScopedFont::ScopedFont(FontRef font) {
  ImGui::PushFont(font.font);
  if (font.font) ImGui::SetWindowFontScale(font.size / font.font->FontSize);
}

ScopedFont::~ScopedFont() {
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

void vertical_space(float height) { ImGui::Dummy({0, std::max(0.0f, height - ImGui::GetStyle().ItemSpacing.y)}); }

void align_right(float width) {
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
}

void align_centre(float width) {
  const float left = ImGui::GetWindowContentRegionMin().x;
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(left, left + (right - left - width) * 0.5f));
}

void wrapped_label(Rgba colour, const char* text) {
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(im_color(colour)), "%s", text);
  ImGui::PopTextWrapPos();
}

}  // namespace qv
