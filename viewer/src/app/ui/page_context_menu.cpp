/*
 * Builds the entries of an open popup from the app's state and runs the clicked one on the spot. A
 * selected mark takes precedence over a text selection, so the entries of the two are not shown
 * together. Paste and the page commands are offered in either case, while adding text and copying
 * an image need a click that landed on a page. Pasting tries the clipboard's text first and its
 * image second.
 */
#include "app/ui/page_context_menu.hpp"

#include <imgui.h>

#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/element_clipboard.hpp"
#include "app/pointer_tools.hpp"
#include "app/ui/page_menus.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/page_image.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

bool entry(const char* id, const char* glyph, const char* english, const char* german) {
  return menu_button(id, icon_text(glyph, tr(english, german), ui_color::TEXT));
}

// Looks the mark up by its id on each call; no selection, or an id that finds no mark, counts as
// not text.
bool selected_is_text(const App& app) {
  const Element* selected = app.selected_element ? find_element(app, *app.selected_element) : nullptr;
  return selected && selected->is_text();
}

// Turns "a\r\nb" into "a\nb"; a carriage return standing alone is kept.
std::string with_plain_line_ends(std::string text) {
  replace_all(text, "\r\n", "\n");
  return text;
}

// Text wins when the clipboard holds both kinds. Empty text counts as none, so an image is still
// tried, and only when both are missing does the status line say so. An empty `target` is passed
// on as it is.
void paste(App& app, ShellPort& shell, std::optional<PagePoint> target) {
  if (std::optional<std::string> text = shell.read_clipboard_text(); text && !text->empty()) {
    paste_clipboard_text(app, with_plain_line_ends(std::move(*text)), target);
    return;
  }
  if (std::optional<ClipboardImage> image = shell.read_clipboard_image()) {
    paste_clipboard_image(app, std::move(*image), target);
    return;
  }
  app.status = tr("Clipboard is empty", "Zwischenablage ist leer");
}

}  // namespace

void page_context_menu(App& app, ShellPort& shell) {
  const ContextTarget target = app.context_target;
  const std::optional<PagePoint> place =
      target.on_page ? std::optional<PagePoint>(PagePoint{target.page, target.position}) : std::nullopt;

  // A copy of the id, so it stays usable below when an entry changes the selection.
  if (const std::optional<std::uint64_t> id = app.selected_element) {
    if (entry("##copy", icon::COPY, "Copy", "Kopieren")) copy_element(app, shell, *id);
    if (entry("##cut", icon::CUT, "Cut", "Ausschneiden")) {
      // The copy has to be taken while the mark still exists.
      copy_element(app, shell, *id);
      delete_element(app, *id);
    }
    if (selected_is_text(app) && entry("##edit_text", icon::EDIT, "Edit text", "Text bearbeiten")) {
      // The undo step is pushed before the editor opens, ahead of any change to the text.
      push_undo(app);
      app.editing_element = id;
      app.focus_editor = true;
    }
    if (entry("##delete", icon::DELETE, "Delete", "Löschen")) delete_element(app, *id);
    ImGui::Separator();
  } else if (app.text_selection) {
    if (entry("##copy_text", icon::COPY, "Copy text", "Text kopieren")) {
      if (const std::optional<std::string> text = selected_text(app)) shell.put_clipboard_text(*text);
    }
    if (entry("##highlight", icon::HIGHLIGHT, "Highlight", "Markieren")) highlight_selection(app);
    ImGui::Separator();
  }

  if (place && app.document) {
    // Looked up while the menu is shown, so the entry is there only while an image is; the
    // picture itself is drawn only when it is asked for.
    if (page_has_image_at_point(*app.document, place->page, place->point) &&
        entry("##copy_image", icon::IMAGE, "Copy image", "Bild kopieren")) {
      if (std::optional<RgbaImage> image = page_image_at_point(*app.document, place->page, place->point)) {
        shell.put_clipboard_image(*image);
        app.status = tr("Image copied", "Bild kopiert");
      }
    }
  }
  if (entry("##paste", icon::PASTE, "Paste", "Einfügen")) paste(app, shell, place);
  // Refers to the last item, so it has to follow the paste entry directly.
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", tr("Text or image from the clipboard (Ctrl+V)", "Text oder Bild aus der Zwischenablage (Strg+V)"));
  if (place && entry("##add_text", icon::TEXT, "Add text here", "Text hier einfügen"))
    add_text_element(app, place->page, place->point.x, place->point.y, "", true);
  ImGui::Separator();

  // A click beside the pages has no page of its own, so the page commands then act on the current
  // page.
  const std::uint64_t page = place ? place->page : app.current_page;
  if (entry("##rotate_page", icon::ROTATE, "Rotate page", "Seite drehen"))
    run_document_command(app, RotatePages{{page}, true});
  if (entry("##delete_page", icon::DELETE, "Delete page", "Seite löschen")) run_document_command(app, DeletePages{{page}});
}

}  // namespace qv
