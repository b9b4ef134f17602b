/*
 * Turns the key presses and clipboard events of one frame into calls on the App. handle_shortcuts
 * chooses between doing nothing, a small set of shortcuts outside the document view and the full
 * set inside it. take_shortcut consumes a press, so the order of the helpers decides which of them
 * gets it. In the document view, clipboard events come first, then the shortcuts that also work
 * during typing; an early return then keeps the editing and single-letter keys from acting on the
 * document while text is typed.
 */
#include "app/shortcuts.hpp"

#include <array>

#include "app/app.hpp"
#include "app/element_clipboard.hpp"
#include "app/page_layout.hpp"
#include "app/saving.hpp"
#include "app/tabs.hpp"
#include "app/zoom.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_dialogs.hpp"

namespace qv {

namespace {

void open_shortcut(App& app, FrameInput& input) {
  if (input.take_shortcut(Key::O, true))
    open_files_dialog(app.services.dialogs, LoadPurpose::open(), true, document_folder(app));
}

void save_shortcuts(App& app, FrameInput& input) {
  if (!app.document) return;
  if (input.take_shortcut(Key::S, true, true)) {
    save_document(app, true);
  } else if (input.take_shortcut(Key::S, true)) {
    save_document(app, false);
  }
}

void print_shortcut(App& app, FrameInput& input) {
  if (app.document && input.take_shortcut(Key::P, true)) print_document(app);
}

void undo_shortcuts(App& app, FrameInput& input) {
  if (!app.document) return;
  // Ctrl+Shift+Z and Ctrl+Y both redo. The Shift form is tried before plain Ctrl+Z so that it is
  // not taken for an undo.
  if (input.take_shortcut(Key::Z, true, true) || input.take_shortcut(Key::Y, true)) {
    undo_redo(app, false);
  } else if (input.take_shortcut(Key::Z, true)) {
    undo_redo(app, true);
  }
}

// The reduced set for outside the document view: clipboard events, search, zoom, navigation and
// tool keys are not handled here.
void other_mode(App& app, FrameInput& input) {
  open_shortcut(app, input);
  tab_shortcuts(app, input);
  save_shortcuts(app, input);
  print_shortcut(app, input);
  undo_shortcuts(app, input);
}

// Handles the events in their order of arrival, with one paste target for all of them. A selected
// element takes precedence over selected text when copying, and Cut acts on an element only, so
// with just text selected it does nothing.
void clipboard_events(App& app, FrameInput& input, ShellPort& shell, const std::optional<PagePoint>& target) {
  for (const ClipboardEvent& event : input.clipboard) {
    switch (event.kind) {
      case ClipboardEvent::Copy:
        if (app.selected_element) {
          copy_element(app, shell, *app.selected_element);
        } else if (std::optional<std::string> text = selected_text(app)) {
          shell.put_clipboard_text(*text);
          app.status = tr("Text copied", "Text kopiert");
        }
        break;
      case ClipboardEvent::Cut:
        if (app.selected_element) {
          // The id is copied out so that both calls mean the same element, whatever happens to
          // app.selected_element in between.
          const std::uint64_t id = *app.selected_element;
          copy_element(app, shell, id);
          delete_element(app, id);
        }
        break;
      case ClipboardEvent::PasteText: paste_clipboard_text(app, event.text, target); break;
      case ClipboardEvent::PasteImage: paste_clipboard_image(app, event.image, target); break;
    }
  }
}

void select_all(App& app) {
  const SharedPageChars chars = page_chars(app, app.current_page);
  // The end of the selection is the last character's index, so five characters give 0 to 4. On an
  // empty page size() - 1 would wrap around to a huge number.
  if (chars->empty()) return;
  app.text_selection = TextSelection{app.current_page, 0, chars->size() - 1};
  // clipboard_events prefers a selected element, so one left selected would be copied instead of
  // this text.
  app.selected_element.reset();
}

void navigation_keys(App& app, const FrameInput& input) {
  const std::uint64_t count = page_count(app);
  // Adding 1 on the left avoids count - 1, which would wrap when there are no pages.
  if (input.pressed(Key::PageDown) && app.current_page + 1 < count) scroll_to_page(app, app.current_page + 1, 0);
  if (input.pressed(Key::PageUp)) scroll_to_page(app, app.current_page == 0 ? 0 : app.current_page - 1, 0);
  if (input.pressed_plain(Key::Home)) scroll_to_page(app, 0, 0);
  if (input.pressed_plain(Key::End) && count > 0) scroll_to_page(app, count - 1, 0);
}

void tool_keys(App& app, const FrameInput& input) {
  static constexpr std::array<std::pair<Key, Tool>, 6> TOOL_KEYS{{
      {Key::V, Tool::Select}, {Key::H, Tool::Highlight}, {Key::T, Tool::Text},
      {Key::P, Tool::Pen}, {Key::W, Tool::Cover}, {Key::E, Tool::EditText},
  }};
  // The first match in table order wins, so at most one tool is chosen per frame. Every tool but
  // Select drops the selected element.
  for (const auto& [key, tool] : TOOL_KEYS) {
    if (!input.pressed_plain(key)) continue;
    app.tool = tool;
    if (tool != Tool::Select) app.selected_element.reset();
    return;
  }
}

void document_view(App& app, FrameInput& input, ShellPort& shell) {
  // Fixed once for the whole frame: a shortcut below may end the text editing, yet the remaining
  // keys are still treated as typed.
  const bool is_typing = typing(app, input);
  if (!is_typing && !input.clipboard.empty()) clipboard_events(app, input, shell, paste_target(app, input));

  tab_shortcuts(app, input);
  save_shortcuts(app, input);
  open_shortcut(app, input);
  print_shortcut(app, input);
  if (input.take_shortcut(Key::F, true)) {
    app.search_open = true;
    app.focus_search = true;
  }
  // On many keyboards plus is the shifted equals key, so both zoom in.
  if (input.take_shortcut(Key::Plus, true) || input.take_shortcut(Key::Equals, true))
    zoom_about_centre(app, app.zoom * ZOOM_STEP);
  if (input.take_shortcut(Key::Minus, true)) zoom_about_centre(app, app.zoom / ZOOM_STEP);
  if (input.take_shortcut(Key::Num0, true)) fit_to_width(app);

  if (is_typing) {
    // typing() is true for an edited text mark or a focused widget, so Escape ends both; otherwise
    // the keyboard would stay captured in the next frame.
    if (input.pressed(Key::Escape) && app.editing_element) {
      end_text_editing(app);
      shell.release_widget_focus();
    }
    return;
  }

  undo_shortcuts(app, input);
  if (input.take_shortcut(Key::A, true)) select_all(app);
  if ((input.pressed(Key::Delete) || input.pressed(Key::Backspace)) && app.selected_element)
    delete_element(app, *app.selected_element);
  // Returns to the resting state in one press. It runs before tool_keys, so a tool key pressed in
  // the same frame still takes effect.
  if (input.pressed(Key::Escape)) {
    app.selected_element.reset();
    app.text_selection.reset();
    app.pointer = pointer::Idle{};
    app.tool = Tool::Select;
    app.search_open = false;
  }
  navigation_keys(app, input);
  tool_keys(app, input);
}

}  // namespace

bool typing(const App& app, const FrameInput& input) { return input.widget_has_focus || app.editing_element; }

std::optional<PagePoint> paste_target(const App& app, const FrameInput& input) {
  if (!input.pointer || !app.view_rect.contains(*input.pointer)) return std::nullopt;
  // The screen position of the layout's zero point: a view starting at x 100 and scrolled by 30
  // has its origin at 70.
  const Point origin{app.view_rect.min.x - app.scroll.x, app.view_rect.min.y - app.scroll.y};
  return page_point_at(origin, layout_pages(app, app.view_rect.width()), app.zoom, *input.pointer);
}

void handle_shortcuts(App& app, FrameInput& input, ShellPort& shell) {
  if (dialog_open(app)) return;
  if (!in_document_view(app)) {
    other_mode(app, input);
  } else if (!app.about_open) {
    document_view(app, input, shell);
  }
}

}  // namespace qv
