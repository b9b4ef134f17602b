#pragma once
// Small building blocks that give the interface one look: icon glyphs with optional labels,
// headings, toolbar separators, shortened texts, the busy spinner and the width of the modal
// dialogs. They reach the fonts through the GUI context (install_ui_fonts).
//
// Icons are named by their interface code points (the constants in `icon`); icon_text maps
// each to its glyph in the Material Icons font.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/page_texture.hpp"
#include "app/ui/fonts.hpp"
#include "pdf/image.hpp"

namespace qv {

// The interface's colours.
namespace ui_color {
inline constexpr Rgba TEXT{0x23, 0x26, 0x2B, 255};
inline constexpr Rgba SECONDARY{0x6B, 0x70, 0x79, 255};
inline constexpr Rgba ACCENT{0xC6, 0x28, 0x28, 255};
inline constexpr Rgba BORDER{0xDE, 0xE0, 0xE5, 255};
inline constexpr Rgba HOVER{0xE8, 0xEA, 0xEE, 255};
inline constexpr Rgba PANEL{0xF7, 0xF8, 0xFA, 255};
inline constexpr Rgba CANVAS{0xED, 0xEE, 0xF2, 255};     // behind the welcome screen and the sidebar
inline constexpr Rgba PAGE_BACK{0x3B, 0x3F, 0x46, 255};  // behind pages; the active tab
inline constexpr Rgba WHITE{255, 255, 255, 255};
}  // namespace ui_color

// A colour for the GUI's drawing (straight alpha).
inline ImU32 im_color(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// A GUI texture handle as ImGui takes it.
inline ImTextureID im_texture(TextureId texture) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
}

// The interface's icons, UTF-8 texts of one private-use code point each.
namespace icon {
inline constexpr const char* MENU = "\uE700";
inline constexpr const char* CHEVRON_DOWN = "\uE70D";
inline constexpr const char* CHEVRON_UP = "\uE70E";
inline constexpr const char* EDIT = "\uE70F";
inline constexpr const char* ADD = "\uE710";
inline constexpr const char* CLOSE = "\uE711";
inline constexpr const char* ZOOM_OUT = "\uE71F";
inline constexpr const char* SEARCH = "\uE721";
inline constexpr const char* LOCK = "\uE72E";
inline constexpr const char* STAR = "\uE734";
inline constexpr const char* CHECK = "\uE73E";
inline constexpr const char* PRINT = "\uE749";
inline constexpr const char* DELETE = "\uE74D";
inline constexpr const char* SAVE = "\uE74E";
inline constexpr const char* PEN = "\uE76D";
inline constexpr const char* PASTE = "\uE77F";
inline constexpr const char* UNLOCK = "\uE785";
inline constexpr const char* SAVE_AS = "\uE792";
inline constexpr const char* REDO = "\uE7A6";
inline constexpr const char* UNDO = "\uE7A7";
inline constexpr const char* ROTATE = "\uE7AD";
inline constexpr const char* PAGE = "\uE7C3";
inline constexpr const char* HIGHLIGHT = "\uE7E6";
inline constexpr const char* MERGE = "\uE81E";
inline constexpr const char* ZOOM_IN = "\uE8A3";
inline constexpr const char* TO_TAB = "\uE8A7";
inline constexpr const char* PAGES = "\uE8A9";
inline constexpr const char* EDIT_TEXT = "\uE8AC";
inline constexpr const char* SELECT = "\uE8B0";
inline constexpr const char* CUT = "\uE8C6";
inline constexpr const char* COPY = "\uE8C8";
inline constexpr const char* REVERSE = "\uE8CB";
inline constexpr const char* TEXT = "\uE8D2";
inline constexpr const char* OPEN = "\uE8E5";
inline constexpr const char* ADD_FILE = "\uE8F4";
inline constexpr const char* INFO = "\uE946";
inline constexpr const char* FIT_WIDTH = "\uE9A6";
inline constexpr const char* CONVERT = "\uEA90";
inline constexpr const char* IMAGE = "\uEB9F";
inline constexpr const char* EXPORT_IMAGE = "\uEE71";
inline constexpr const char* LANGUAGE = "\uF2B7";
}  // namespace icon

// One row of the icon table: an interface code point and the Material Icons glyph drawn for it.
struct IconGlyph {
  char32_t icon;
  char32_t glyph;
  const char* name;  // the Material icon's name
};

// Every icon of the interface, ascending by code point.
std::span<const IconGlyph> icon_table();

// The glyph drawn for an interface icon; a code point not in the table is drawn as it is.
char32_t icon_glyph(char32_t icon);

// Makes the fonts reachable through the current GUI context (its user data). Interface
// thread; the fonts must outlive the context's use of them.
void install_ui_fonts(const UiFonts& fonts);
const UiFonts& ui_fonts();

// A laid-out row of an icon glyph and an optional label (icon_text's result).
struct IconText {
  FontRef glyph_font;
  std::string glyph;  // the Material glyph as UTF-8
  FontRef label_font;
  std::string label;  // empty: the glyph alone
  ImU32 color = 0;

  ImVec2 size() const;
  // Draws the row with its top-left corner at `pos`, each part centred vertically in `height`.
  void draw(ImDrawList* list, ImVec2 pos, float height) const;
};

inline constexpr float ICON_SIZE = 15.0f;
inline constexpr float ICON_LABEL_SIZE = 14.0f;
inline constexpr float ICON_LABEL_GAP = 7.0f;

// An icon glyph alone in the "icons" family at em size `size`.
IconText icon_glyph_text(std::string_view glyph, float size, Rgba color);

// The glyph in the "icons" family at 15, then, when `label` is not empty, the label in the
// proportional family at 14, 7 logical pixels after it; both in `color`.
IconText icon_text(std::string_view glyph, std::string_view label, Rgba color);

// Text in a given font and colour, placed as one item.
void styled_text(FontRef font, Rgba color, std::string_view text);

// Text in the current font in `color`, placed as one item.
void colored_text(Rgba color, const char* text);

// A dialog or menu heading: the "strong" family at `size`, #23262B.
void heading_text(std::string_view text, float size = 17.0f);

// 4 logical pixels, a 1 × 22 rectangle in #DEE0E5 (centred on the row), 4 logical pixels; it
// senses hover only. Placed as one item of a horizontal row.
void toolbar_separator();

// The text when it fits `max_width` in `font`; else its longest middle-shortened form that
// fits ("…" alone when none does).
std::string fit_text_middle(std::string_view text, FontRef font, float max_width);

// The text when it fits `max_width` in `font`; else its longest start followed by "…" that
// fits ("…" alone when none does).
std::string fit_text_end(std::string_view text, FontRef font, float max_width);

// Draws `text` in `font` with its top-left corner at `pos`, from the font's own atlas.
void draw_text(ImDrawList* list, FontRef font, ImVec2 pos, ImU32 color, std::string_view text);

// The width of a text on one line in a font.
float text_width(FontRef font, std::string_view text);

// A modal dialog's width: min(display width − 56, maximum), at least 200.
float dialog_width(float maximum);

// Three quarters of a circle turning once a second, `size` square, placed as one item at the
// cursor.
void busy_spinner(float size);

// A single-line text field whose characters show as "•".
bool password_field(const char* id, std::string& text, ImGuiInputTextFlags flags = 0);

// The key went down in this frame (or repeats, with `repeat`), as the toolkit's widgets see it.
bool key_pressed(ImGuiKey_ key, bool repeat = true);

}  // namespace qv
