/*
 * Draws and measures text, icons and a few small controls directly through Dear ImGui. An icon
 * text is decoded to its code point, mapped through a sorted table, encoded again and drawn in the
 * icon family, and measuring and drawing share one way of computing widths so that layout and
 * picture agree. The fonts are found through the user data pointer of the GUI context, so
 * install_ui_fonts has to run first and nothing else may use that slot. Pieces that place
 * themselves read the cursor, paint into the window's draw list and then submit a dummy item,
 * which moves the layout on.
 */
#include "app/ui/widgets.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "app/recent_files.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {

namespace {

// Interface code point -> Material Icons glyph (the code points of its codepoints list).
constexpr std::array<IconGlyph, 41> ICON_TABLE{{
    {0xE700, 0xE5D2, "menu"},
    {0xE70D, 0xE5CF, "expand_more"},
    {0xE70E, 0xE5CE, "expand_less"},
    {0xE70F, 0xE3C9, "edit"},
    {0xE710, 0xE145, "add"},
    {0xE711, 0xE5CD, "close"},
    {0xE71F, 0xE900, "zoom_out"},
    {0xE721, 0xE8B6, "search"},
    {0xE72E, 0xE897, "lock"},
    {0xE734, 0xE83A, "star_border"},
    {0xE73E, 0xE5CA, "check"},
    {0xE749, 0xE8AD, "print"},
    {0xE74D, 0xE872, "delete"},
    {0xE74E, 0xE161, "save"},
    {0xE76D, 0xE155, "gesture"},
    {0xE77F, 0xE14F, "content_paste"},
    {0xE785, 0xE898, "lock_open"},
    {0xE792, 0xEB60, "save_as"},
    {0xE7A6, 0xE15A, "redo"},
    {0xE7A7, 0xE166, "undo"},
    {0xE7AD, 0xE41A, "rotate_right"},
    {0xE7C3, 0xE873, "description"},
    {0xE7E6, 0xE22B, "border_color"},
    {0xE81E, 0xE0B3, "call_merge"},
    {0xE8A3, 0xE8FF, "zoom_in"},
    {0xE8A7, 0xE89E, "open_in_new"},
    {0xE8A9, 0xE9B0, "grid_view"},
    {0xE8AC, 0xE9A2, "drive_file_rename_outline"},
    {0xE8B0, 0xE569, "near_me"},
    {0xE8C6, 0xE14E, "content_cut"},
    {0xE8C8, 0xE14D, "content_copy"},
    {0xE8CB, 0xE8D5, "swap_vert"},
    {0xE8D2, 0xE262, "text_fields"},
    {0xE8E5, 0xE2C8, "folder_open"},
    {0xE8F4, 0xE89C, "note_add"},
    {0xE946, 0xE88F, "info_outline"},
    {0xE9A6, 0xF8F5, "width_full"},
    {0xEA90, 0xE415, "picture_as_pdf"},
    {0xEB9F, 0xE3F4, "image"},
    {0xEE71, 0xE3B6, "collections"},
    {0xF2B7, 0xE8E2, "translate"},
}};

// The first code point of a UTF-8 text; 0 for an empty or invalid one.
char32_t first_code_point(std::string_view text) {
  unsigned int c = 0;
  if (text.empty()) return 0;
  const int used = ImTextCharFromUtf8(&c, text.data(), text.data() + text.size());
  return used > 0 ? static_cast<char32_t>(c) : 0;
}

// Five bytes hold the longest UTF-8 sequence, four bytes, and its terminating zero. Code point 0
// gives an empty string, which is then measured as zero wide and not drawn.
std::string utf8_of(char32_t c) {
  char buffer[5] = {};
  ImTextCharToUtf8(buffer, static_cast<unsigned int>(c));
  return buffer;
}

// shortened(n) for the largest n up to `count` whose result fits `max_width`; shortened(n)
// grows with n, and shortened(0) is taken when none fits.
template <class Shorten>
std::string longest_fitting(FontRef font, float max_width, std::size_t count, Shorten shortened) {
  std::size_t low = 0, high = count;
  while (low < high) {
    // The middle is rounded up: with low 3 and high 4 it is 7 - 3 = 4. Rounded down it would be 3,
    // and a fitting 3 would leave low unchanged and the loop endless.
    const std::size_t mid = low + high - (low + high) / 2;
    // With a count of 5 and room for 3, the search tries 3 (fits, low = 3), then 4 (too wide, high
    // = 3) and ends with 3. The form for 0 is not measured, as nothing shorter could replace it.
    if (text_width(font, shortened(mid)) <= max_width) low = mid;
    else high = mid - 1;
  }
  return shortened(low);
}

// Static, because ui_fonts hands out a reference that must stay valid after the call.
const UiFonts& empty_fonts() {
  static const UiFonts none;
  return none;
}

}  // namespace

std::span<const IconGlyph> icon_table() { return ICON_TABLE; }

// The binary search needs the table ascending by `icon`, so a new row belongs at its sorted place.
// 0xE710 gives 0xE145; 0xE712 has no row, the search stops at 0xE71F, the equality test fails and
// 0xE712 itself comes back.
char32_t icon_glyph(char32_t icon) {
  auto found = std::lower_bound(ICON_TABLE.begin(), ICON_TABLE.end(), icon,
                                [](const IconGlyph& row, char32_t c) { return row.icon < c; });
  return found != ICON_TABLE.end() && found->icon == icon ? found->glyph : icon;
}

// Stores the address, not a copy. The const_cast is needed only because the slot is a plain void
// pointer; ui_fonts reads it back as const.
void install_ui_fonts(const UiFonts& fonts) { ImGui::GetIO().UserData = const_cast<UiFonts*>(&fonts); }

const UiFonts& ui_fonts() {
  const auto* fonts = static_cast<const UiFonts*>(ImGui::GetIO().UserData);
  return fonts ? *fonts : empty_fonts();
}

void draw_text(ImDrawList* list, FontRef font, ImVec2 pos, ImU32 color, std::string_view text) {
  if (!font.font || text.empty()) return;
  // ImGui expects the draw list's current texture to be the atlas of the font it draws. Pushing it
  // allows fonts from different atlases, and the pop restores the texture for whatever is drawn
  // next.
  list->PushTextureID(font.font->ContainerAtlas->TexID);
  list->AddText(font.font, font.size, pos, color, text.data(), text.data() + text.size());
  list->PopTextureID();
}

float text_width(FontRef font, std::string_view text) {
  if (!font.font || text.empty()) return 0;
  return font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// For a glyph 15 wide and a label 40 wide the row is 15 + 7 + 40 = 62 wide and as high as the
// larger font. The gap counts only when there is a label.
ImVec2 IconText::size() const {
  float width = text_width(glyph_font, glyph);
  float height = glyph_font.size;
  if (!label.empty()) {
    width += ICON_LABEL_GAP + text_width(label_font, label);
    height = std::max(height, label_font.size);
  }
  return {width, height};
}

void IconText::draw(ImDrawList* list, ImVec2 pos, float height) const {
  if (!glyph_font.font) return;
  // The glyph is centred by its drawn shape, the label by its line.
  float glyph_top = pos.y + (height - glyph_font.size) * 0.5f;
  const char32_t c = first_code_point(glyph);
  // Y0 and Y1 are the shape's edges below the line top at the font's baked size, hence the scale.
  // Baked at 30 and drawn at 15, a shape from 6 to 26 is 10 high and starts 3 down; in a height of
  // 30 the line top lands at 10 - 3 = 7, so the shape covers 10 to 20. A glyph the font lacks
  // keeps the centring by em size set above.
  if (const ImFontGlyph* shape = glyph_font.font->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
    const float scale = glyph_font.size / glyph_font.font->FontSize;
    glyph_top = pos.y + (height - (shape->Y1 - shape->Y0) * scale) * 0.5f - shape->Y0 * scale;
  }
  const ImU32 shown = ImGui::GetColorU32(color);  // dimmed while disabled
  draw_text(list, glyph_font, {pos.x, IM_ROUND(glyph_top)}, shown, glyph);
  if (label.empty() || !label_font.font) return;
  // The same sum as in size(); change both together, or labels will overrun the space reserved for
  // them.
  const float x = pos.x + text_width(glyph_font, glyph) + ICON_LABEL_GAP;
  draw_text(list, label_font, {x, IM_ROUND(pos.y + (height - label_font.size) * 0.5f)}, shown, label);
}

// `glyph` is an interface icon here, while the result holds the mapped Material glyph. Passing
// that result in again would look it up a second time.
IconText icon_glyph_text(std::string_view glyph, float size, Rgba color) {
  IconText text;
  text.glyph_font = ui_fonts().get(FontFamily::Icons, size);
  text.glyph = utf8_of(icon_glyph(first_code_point(glyph)));
  text.color = im_color(color);
  return text;
}

IconText icon_text(std::string_view glyph, std::string_view label, Rgba color) {
  IconText text = icon_glyph_text(glyph, ICON_SIZE, color);
  if (!label.empty()) {
    text.label_font = ui_fonts().get(FontFamily::Proportional, ICON_LABEL_SIZE);
    text.label = std::string(label);
  }
  return text;
}

// Without a font neither text nor item is placed, so the cursor stays where it was. Otherwise the
// position is taken before the dummy, which moves the cursor.
void styled_text(FontRef font, Rgba color, std::string_view text) {
  if (!font.font) return;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  draw_text(ImGui::GetWindowDrawList(), font, pos, im_color(color), text);
  ImGui::Dummy({size.x, std::max(size.y, font.size)});
}

// The text goes through "%s" so that a percent sign in it is not read as a format.
void colored_text(Rgba color, const char* text) {
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(im_color(color)), "%s", text);
}

void heading_text(std::string_view text, float size) {
  styled_text(ui_fonts().get(FontFamily::Strong, size), ui_color::TEXT, text);
}

// The item is 4 + 1 + 4 = 9 wide and as high as a frame, but at least 22. In a row of 30 the line
// starts (30 - 22) / 2 = 4 below the top.
void toolbar_separator() {
  constexpr float SPACE = 4.0f, WIDTH = 1.0f, HEIGHT = 22.0f;
  const float row = std::max(ImGui::GetFrameHeight(), HEIGHT);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy({SPACE * 2 + WIDTH, row});  // a dummy takes no clicks
  const ImVec2 top{pos.x + SPACE, IM_ROUND(pos.y + (row - HEIGHT) * 0.5f)};
  ImGui::GetWindowDrawList()->AddRectFilled(top, {top.x + WIDTH, top.y + HEIGHT}, im_color(ui_color::BORDER));
}

// Shortening counts decoded characters rather than bytes, so a multi-byte character is not cut
// apart.
std::string fit_text_middle(std::string_view text, FontRef font, float max_width) {
  if (text_width(font, text) <= max_width) return std::string(text);
  const std::u32string characters = text_characters(text);
  return longest_fitting(font, max_width, characters.size(), [&](std::size_t n) { return shorten_middle(characters, n); });
}

std::string fit_text_end(std::string_view text, FontRef font, float max_width) {
  if (text_width(font, text) <= max_width) return std::string(text);
  const std::u32string characters = text_characters(text);
  // The ellipsis is part of each measured candidate, so the result fits with it: "Report" with n =
  // 3 is tried as "Rep…".
  return longest_fitting(font, max_width, characters.size(), [&](std::size_t n) {
    std::string start;
    for (char32_t c : std::u32string_view(characters).substr(0, n)) append_utf8(start, c);
    return start + "\u2026";
  });
}

// The display width is first rounded to 1/32 of a pixel. With a maximum of 480, a display of 1000
// gives min(944, 480) = 480 and one of 240 gives 184, raised to 200. The lower bound comes last,
// so it also wins over a smaller maximum.
float dialog_width(float maximum) {
  const float snap = 32.0f;
  const float width = std::round(ImGui::GetIO().DisplaySize.x * snap) / snap;
  return std::max(std::min(width - 56.0f, maximum), 200.0f);
}

void busy_spinner(float size) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 centre{at.x + size * 0.5f, at.y + size * 0.5f};
  // The remainder is taken in double precision before the cast, so the motion stays smooth however
  // long the program runs. At a quarter of a second the arc starts at a quarter turn.
  const float start = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0)) * 2.0f * IM_PI;
  // The radius leaves room for the stroke: at size 16 it is 6.5, and the 2 wide line reaches 7.5
  // of the 8 available.
  list->PathArcTo(centre, size * 0.5f - 1.5f, start, start + 1.5f * IM_PI, 24);
  list->PathStroke(im_color(ui_color::SECONDARY), 0, 2.0f);
  ImGui::Dummy({size, size});
}

bool key_pressed(ImGuiKey_ key, bool repeat) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }

bool password_field(const char* id, std::string& text, ImGuiInputTextFlags flags) {
  // The toolkit masks with its font's "*" glyph; for the length of the field that code point
  // stands for the bullet.
  ImFont* font = ImGui::GetFont();
  constexpr ImWchar STAR = '*', BULLET = 0x2022;
  // The remap needs a bullet in the font and a lookup table long enough to index at the star;
  // otherwise the field shows plain stars.
  const bool remap = font && font->FindGlyphNoFallback(BULLET) && font->IndexLookup.Size > STAR;
  const ImWchar kept_glyph = remap ? font->IndexLookup[STAR] : 0;
  const float kept_advance = remap ? font->IndexAdvanceX[STAR] : 0;
  if (remap) font->AddRemapChar(STAR, BULLET);
  const bool changed = ImGui::InputText(id, &text, flags | ImGuiInputTextFlags_Password);
  // The font is shared with all other text drawn in it, so both tables must be restored before
  // returning, or later stars would appear as bullets. The field's own characters are already in
  // the draw list by then.
  if (remap) {
    font->IndexLookup[STAR] = kept_glyph;
    font->IndexAdvanceX[STAR] = kept_advance;
  }
  return changed;
}

}  // namespace qv
