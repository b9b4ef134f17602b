// The about box: logo, name and version, a line about the program, the keyboard shortcuts and
// the credit for the PDF library.

#include <imgui.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/frame.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/dialog_bodies.hpp"
#include "app/ui/dialogs.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {

namespace {

// The shortcut table: the keys in the strong font, their descriptions in a second column.
void localize_key_names() {
  const FontRef keys = ui_fonts().get(FontFamily::Strong, 12.5f);
  const FontRef descriptions = ui_fonts().get(FontFamily::Proportional, 12.5f);
  float key_width = 0;
  // The rows are translated and measured in a first pass, because the second column can only be
  // placed once the widest key text is known.
  std::vector<std::string> shown;
  for (const ShortcutRow& row : SHORTCUT_ROWS) {
    shown.push_back(shortcut_keys_text(row.keys, ui_language()));
    key_width = std::max(key_width, text_width(keys, shown.back()));
  }
  // The descriptions start 18 beyond the widest keys: with the cursor at 20 and keys up to 90
  // wide, the column is at 128.
  const float column = ImGui::GetCursorPosX() + key_width + 18.0f;
  // Only the vertical spacing changes, and the matching pop after the loop restores it for the
  // rest of the dialog.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 5.0f});
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const float left = ImGui::GetCursorPosX();
    styled_text(keys, ui_color::TEXT, shown[i]);
    note_item("##shortcut_keys", shown[i]);
    ImGui::SameLine();
    // An absolute position, so descriptions line up however short the keys of their row are.
    ImGui::SetCursorPosX(column);
    const char* description = tr(SHORTCUT_ROWS[i].english, SHORTCUT_ROWS[i].german);
    styled_text(descriptions, ui_color::SECONDARY, description);
    note_item("##shortcut_description", description);
    // The next row begins at the same x as this one, whatever position the second column left
    // behind.
    ImGui::SetCursorPosX(left);
  }
  ImGui::PopStyleVar();
}

}  // namespace

std::string shortcut_keys_text(std::string_view stored, Lang lang) {
  std::string text(stored);
  // The stored names are the German ones, so German needs no replacement.
  if (lang == Lang::De) return text;
  // Each name is replaced wherever it occurs in the text, so "Strg+Mausrad" becomes "Ctrl+wheel";
  // key names not listed here pass through unchanged.
  replace_all(text, "Strg", "Ctrl");
  replace_all(text, "Entf", "Del");
  replace_all(text, "Mausrad", "wheel");
  return text;
}

void about_dialog(bool& open, std::optional<TextureId> logo, const FrameInput& input) {
  begin_modal_window(ABOUT_DIALOG_ID, dialog_width(380));
  if (logo) {
    align_centre(72);
    ImGui::Image(im_texture(*logo), {72, 72});
    note_item("##about_logo");
  }
  const std::string title = fmt::format("{} {}", PRODUCT_NAME, PRODUCT_VERSION);
  // The title is measured in the strong font at 19, the size also given to the heading, because
  // centring needs the width before the text is drawn.
  const FontRef title_font = ui_fonts().get(FontFamily::Strong, 19);
  align_centre(text_width(title_font, title));
  heading_text(title, 19);
  note_item("##about_title", title);
  const char* line = tr("Fast, lean PDF editor", "Schneller, schlanker PDF-Editor");
  align_centre(ImGui::CalcTextSize(line).x);
  colored_text(ui_color::SECONDARY, line);
  vertical_space(12);
  localize_key_names();
  vertical_space(10);
  styled_text(ui_fonts().get(FontFamily::Proportional, 11.5f), ui_color::SECONDARY,
              tr("PDF rendering: PDFium (BSD license)", "PDF-Darstellung: PDFium (BSD-Lizenz)"));
  vertical_space(8);
  const char* close = tr("Close", "Schließen");
  align_right(text_button_width(close));
  // Closing only clears the caller's flag; the rest of the dialog is still drawn this frame, so
  // the modal window is properly ended.
  if (text_button(close) || input.pressed(Key::Escape)) open = false;
  note_item("##about_close");
  end_modal_window();
}

}  // namespace qv
