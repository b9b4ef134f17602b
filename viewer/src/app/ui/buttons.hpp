#pragma once
// Buttons whose face is drawn by the program (an icon text, a picture with a label) on a fill
// of its choosing, and the plain and primary text buttons of the dialogs.

#include <imgui.h>

#include <cmath>
#include <string>
#include <string_view>

#include "app/page_texture.hpp"
#include "app/ui/layout.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

// How a face button is filled.
enum class ButtonFill {
  Plain,     // nothing until hovered or pressed (the toolkit's colours)
  Selected,  // the toolkit's selection colour, for a toggle that is on
  Accent,    // #C62828, darker while hovered or pressed
  Grey,      // #6B7079: a primary button that cannot be used now
  Outlined,  // white with a 1 px #DEE0E5 outline
};

// The darker accent of a hovered and of a pressed accent button.
inline constexpr Rgba ACCENT_HOVERED{0xB0, 0x22, 0x22, 255};
inline constexpr Rgba ACCENT_PRESSED{0x9A, 0x1E, 0x1E, 255};

// A picture of `size` logical pixels drawn with `tint`, then, when `label` is not empty, the
// label at 14 in the proportional family, 7 logical pixels on, in `label_color`.
struct ImageFace {
  ImTextureID texture = nullptr;
  ImVec2 image_size;
  ImU32 tint = IM_COL32_WHITE;
  FontRef label_font;
  std::string label;
  ImU32 label_color = 0;

  ImVec2 size() const;
  void draw(ImDrawList* list, ImVec2 pos, float height) const;
};

// Places a button of `size` and paints its fill; `pos` receives its top-left corner. True on a
// primary click. `enabled` false takes no clicks and shows no hover, without dimming.
bool filled_button(const char* id, ImVec2 size, ButtonFill fill, ImVec2& pos, bool enabled = true);

// The size of a button showing a face of size `content`: at least `min_size`, else the face
// and the frame padding.
ImVec2 face_button_size(ImVec2 content, ImVec2 min_size);

// A button showing `face` centred, face_button_size large.
template <class Face>
bool face_button(const char* id, const Face& face, ImVec2 min_size, ButtonFill fill = ButtonFill::Plain,
                 bool enabled = true) {
  const ImVec2 content = face.size();
  const ImVec2 size = face_button_size(content, min_size);
  ImVec2 pos;
  const bool clicked = filled_button(id, size, fill, pos, enabled);
  face.draw(ImGui::GetWindowDrawList(), {std::round(pos.x + (size.x - content.x) * 0.5f), pos.y}, size.y);
  return clicked;
}

// The width a face button of this face and minimum size takes.
template <class Face>
float face_button_width(const Face& face, float min_width) {
  return face_button_size(face.size(), {min_width, 0}).x;
}

// An icon-only button: the glyph in #23262B, at least 32 × 30, showing `hover` as its tooltip.
bool icon_label_button(const char* glyph, const char* hover);

// A text button of the toolkit's look, at least `min_width` × 30.
bool text_button(const char* label, float min_width = 0);
float text_button_width(const char* label, float min_width = 0);

// A text button in white on the accent colour (grey and without clicks while not `enabled`),
// at least `min_width` × 30.
bool primary_button(const char* label, float min_width, bool enabled = true);

// Shows `text` as the hover text of the item placed last.
void hover_text(const char* text);

}  // namespace qv
