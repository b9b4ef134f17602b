/*
 * Keeps the state of several tabs while the rest of the program works on one. The active tab lives
 * in the fields of App itself, and its slot in app.tabs stays empty; the other slots hold parked
 * states, or nothing for a tab that has none. Switching therefore parks the App's fields in the
 * old slot before it unpacks the new one over them. Closing first makes the tab active, so that
 * the question, the save and the removal all work on the App's fields.
 */
#include "app/tabs.hpp"

#include <algorithm>
#include <utility>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/saving.hpp"
#include "platform/file_io.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

std::uint64_t new_tab_id(App& app) { return ++app.last_tab_id; }

std::uint64_t tab_id_of(App& app, std::uint64_t index) {
  // An empty slot means "no state" only for an inactive tab; the active one's slot is empty
  // because its id is in app.tab_id.
  if (index >= app.tabs.size() || (index != app.active_tab && !app.tabs[index])) return 0;
  std::uint64_t& id = index == app.active_tab ? app.tab_id : app.tabs[index]->id;
  if (id == 0) id = new_tab_id(app);
  return id;
}

TabState take_tab_state(App& app) {
  end_text_editing(app);
  app.pointer = pointer::Idle{};
  app.dragged_pages.reset();

  TabState state;
  // The id moves out with the state. Left behind, it would be shared by two tabs; 0 makes
  // tab_id_of give a new one.
  state.id = std::exchange(app.tab_id, 0);
  state.document = std::exchange(app.document, std::nullopt);
  state.elements = std::exchange(app.elements, {});
  state.undo = std::exchange(app.undo, {});
  state.redo = std::exchange(app.redo, {});
  state.modified = app.modified;
  state.zoom = app.zoom;
  state.fit_width = app.fit_width;
  state.current_page = app.current_page;
  state.organiser_open = app.organiser_open;
  state.selected_pages = std::exchange(app.selected_pages, {});
  state.text_selection = std::exchange(app.text_selection, std::nullopt);
  state.scroll = app.scroll;
  state.selected_element = std::exchange(app.selected_element, std::nullopt);
  app.modified = false;

  // The caches belong to the document that just left; the base's selections are gone already.
  app.clear_document_caches();
  app.text_edit.reset();
  return state;
}

void restore_tab_state(App& app, TabState state) {
  app.tab_id = state.id;
  app.document = std::move(state.document);
  app.elements = std::move(state.elements);
  app.undo = std::move(state.undo);
  app.redo = std::move(state.redo);
  app.modified = state.modified;
  app.zoom = state.zoom > 0 ? state.zoom : 1.0f;
  app.fit_width = state.fit_width;
  // Only a fitted page is fitted again, as the window may have changed while the tab was parked;
  // any other keeps its stored zoom.
  app.refit_pending = state.fit_width;
  app.scroll = state.scroll;
  app.scroll_request = state.scroll;
  app.current_page = state.current_page;
  // Pages count from 0 inside and from 1 in the field: current_page 4 shows as "5".
  app.page_field = std::to_string(state.current_page + 1);
  app.organiser_open = state.organiser_open;
  app.selected_pages = std::move(state.selected_pages);
  app.text_selection = state.text_selection;
  app.selected_element = state.selected_element;
  app.editing_element.reset();
  app.zoom_changed_at = app.services.clock.now();
}

namespace {

// Restores slot `index` (emptying it) and makes it the active one.
void activate_slot(App& app, std::uint64_t index) {
  TabSlot parked = std::exchange(app.tabs[index], std::nullopt);
  restore_tab_state(app, parked ? std::move(*parked) : TabState::empty_slot());
  app.active_tab = index;
}

}  // namespace

void switch_tab(App& app, std::uint64_t index) {
  if (index == app.active_tab || index >= app.tabs.size()) return;
  // Parking comes first, because activate_slot overwrites the App's fields.
  app.tabs[app.active_tab] = take_tab_state(app);
  activate_slot(app, index);
}

void close_tab(App& app, std::uint64_t index) {
  // Does nothing when the tab is active already. An index out of range is ignored here too, and
  // the steps below would then act on the active tab, hence the need for a valid slot.
  switch_tab(app, index);
  // A pending edit counts as a change, so it is applied before the question.
  end_text_editing(app);
  if (app.modified && app.document) {
    switch (ask_save_changes(app.services.dialogs)) {
      case 2: return;  // Cancel
      case 1:
        if (!save_document(app, false)) return;
        break;
      // Any other answer drops the changes and goes on closing.
      default: break;
    }
  }
  app.modified = false;

  // The last tab keeps its slot, so app.tabs does not become empty here; only its document goes.
  if (app.tabs.size() == 1) {
    app.document.reset();
    reset_document_state(app);
    return;
  }
  take_tab_state(app);  // the closed tab goes with it
  app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(app.active_tab));
  // After the erase the right-hand neighbour has moved into this index. Closing slot 0 of 3
  // activates the former slot 1; closing slot 2 of 3 leaves two, and min(2, 1) picks the new last
  // one.
  activate_slot(app, std::min<std::uint64_t>(app.active_tab, app.tabs.size() - 1));
}

// Leaves app.document alone: the caller installs or drops it beforehand.
void reset_document_state(App& app) {
  app.tab_id = new_tab_id(app);
  app.elements.clear();
  app.undo.clear();
  app.redo.clear();
  app.modified = false;
  app.clear_document_caches();
  app.selected_element.reset();
  app.editing_element.reset();
  app.pointer = pointer::Idle{};
  app.current_page = 0;
  app.page_field = std::string(1, '1');  // not = "1": GCC 12 warns falsely about that (-Wrestrict)
  app.fit_width = true;
  app.refit_pending = true;
  app.scroll_request = Point{0, 0};
  app.searched_query.clear();
  app.search_hits.clear();
  app.organiser_open = false;
}

namespace {

std::string title_of(const std::optional<Document>& document) {
  return document ? document_title(*document) : untitled_title();
}

}  // namespace

std::vector<TabTitle> tab_titles(const App& app) {
  std::vector<TabTitle> titles;
  titles.reserve(app.tabs.size());
  for (std::uint64_t i = 0; i < app.tabs.size(); ++i) {
    // Tested before the slot, which is empty for the active tab and would read as untitled and
    // unmodified.
    if (i == app.active_tab) {
      titles.push_back({title_of(app.document), app.modified});
    } else if (const TabSlot& slot = app.tabs[i]) {
      titles.push_back({title_of(slot->document), slot->modified});
    } else {
      titles.push_back({untitled_title(), false});
    }
  }
  return titles;
}

std::string untitled_title() { return tr("Untitled", "Unbenannt"); }

std::string document_title(const Document& document) { return document.name ? *document.name : untitled_title(); }

std::string document_stem(const App& app) {
  if (!app.document || !app.document->name) return tr("Document", "Dokument");
  std::string name = *app.document->name;
  // Both endings have four characters, so "report.pdf" becomes "report"; another spelling such as
  // ".Pdf" stays.
  if (name.ends_with(".pdf") || name.ends_with(".PDF")) name.resize(name.size() - 4);
  return name;
}

std::optional<std::filesystem::path> document_folder(const App& app) {
  if (!app.document || !app.document->path) return std::nullopt;
  const std::filesystem::path& path = *app.document->path;
  if (path_display_text(path).starts_with("content:")) return std::nullopt;
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

void tab_shortcuts(App& app, FrameInput& input) {
  if (input.take_shortcut(Key::W, true)) {
    if (app.tabs.size() > 1 || app.document) close_tab(app, app.active_tab);
  }
  // Counted after Ctrl+W, which may just have removed a tab.
  const std::uint64_t count = app.tabs.size();
  if (count < 2) return;
  if (input.take_shortcut(Key::Tab, true, true)) {
    // Adding count first keeps the unsigned sum from wrapping below zero: from tab 0 of 3, (0 + 3
    // - 1) % 3 is 2.
    switch_tab(app, (app.active_tab + count - 1) % count);
  } else if (input.take_shortcut(Key::Tab, true)) {
    switch_tab(app, (app.active_tab + 1) % count);
  }
}

}  // namespace qv
