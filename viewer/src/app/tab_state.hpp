#pragma once
// A parked tab: the whole per-document state of a tab that is not the active one.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/document_state.hpp"
#include "pdf/element.hpp"
#include "pdf/geometry.hpp"

namespace qv {

struct TabState {
  // Names the tab and the document in it: a new one whenever a document is installed in a
  // tab, so what was asked for one document never reaches another. 0 for an empty slot.
  std::uint64_t id = 0;
  std::optional<TextSelection> text_selection;
  std::optional<std::uint64_t> selected_element;
  std::optional<Document> document;
  std::vector<Element> elements;
  std::vector<UndoEntry> undo;  // oldest first
  std::vector<UndoEntry> redo;
  Point scroll;  // page view offset (x, y), logical pixels
  std::uint64_t current_page = 0;
  std::set<std::uint64_t> selected_pages;
  float zoom = 0;  // 0 or less: unset, restored as 1.0
  bool modified = false;
  bool fit_width = false;
  bool organiser_open = false;

  // What restoring an empty slot yields: nothing open, zoom unset, every flag off.
  static TabState empty_slot() { return {}; }
  // What a newly opened document starts from: zoom 1.0 and fit-to-width on.
  static TabState new_tab() {
    TabState state;
    state.zoom = 1.0f;
    state.fit_width = true;
    return state;
  }
};

// One tab of the tab list; empty for the active tab, whose state lives in the App.
using TabSlot = std::optional<TabState>;

}  // namespace qv
