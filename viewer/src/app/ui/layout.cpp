/*
 * Places widgets by moving ImGui's cursor before they are submitted, so each helper must run just
 * ahead of the item it positions. The two classes instead bracket content, undoing their font or
 * draw-channel changes afterwards.
 */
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
  // No gap before the first item: with right edge 200 and spacing 8, widths 30 and 20 land at x
  // 170 and 142.
  if (next_ < right_) next_ -= spacing_;
  const ImVec2 pos{IM_ROUND(next_ - size.x), IM_ROUND(top_ + (height_ - size.y) * 0.5f)};
  next_ = pos.x;
  left_ = std::min(left_, pos.x);
  ImGui::SetCursorScreenPos(pos);
  return pos;
}

ScopedFont::ScopedFont(FontRef font) {
  ImGui::PushFont(font.font);
  // A font baked at 20 and wanted at 15 gets scale 0.75; a null font pushes ImGui's default,
  // unscaled.
  if (font.font) ImGui::SetWindowFontScale(font.size / font.font->FontSize);
}

ScopedFont::~ScopedFont() {
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

FilledGroup::FilledGroup(ImVec2 margin) : origin_(ImGui::GetCursorScreenPos()), margin_(margin) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->ChannelsSplit(2);
  // Content goes in the upper channel because the fill's size is known only in `finish`, which
  // must run to close the group and merge the channels.
  list->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({origin_.x + margin.x, origin_.y + margin.y});
  ImGui::BeginGroup();
}

ImVec2 FilledGroup::finish(Rgba fill, float rounding, std::optional<Rgba> outline, float min_width) {
  ImGui::EndGroup();
  const ImVec2 inner = ImGui::GetItemRectMax();
  const ImVec2 end{std::max(inner.x + margin_.x, origin_.x + min_width), inner.y + margin_.y};
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->ChannelsSetCurrent(0);
  list->AddRectFilled(origin_, end, im_color(fill), rounding);
  if (outline) list->AddRect(origin_, end, im_color(*outline), rounding);
  list->ChannelsMerge();
  const ImVec2 size{end.x - origin_.x, end.y - origin_.y};
  ImGui::SetCursorScreenPos(origin_);
  // Makes the whole filled rectangle, margins included, the last item.
  ImGui::Dummy(size);
  return size;
}

// ImGui adds the item spacing itself: height 10 with spacing 4 needs a dummy of 6.
void vertical_space(float height) { ImGui::Dummy({0, std::max(0.0f, height - ImGui::GetStyle().ItemSpacing.y)}); }

void align_right(float width) {
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
}

void align_row_right(std::initializer_list<float> widths) {
  float total = 0;
  for (float width : widths) total += width;
  if (widths.size() > 1) total += ImGui::GetStyle().ItemSpacing.x * static_cast<float>(widths.size() - 1);
  align_right(total);
}

void align_centre(float width) {
  const float left = ImGui::GetWindowContentRegionMin().x;
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(left, left + (right - left - width) * 0.5f));
}

void wrapped_label(Rgba colour, const char* text) {
  ImGui::PushTextWrapPos(0.0f);
  colored_text(colour, text);
  ImGui::PopTextWrapPos();
}

}  // namespace qv
