/*
 * Builds undo entries from the current state and keeps the list for mark changes within its limit.
 */
#include "pdf/document_state.hpp"

namespace qv {

void DocumentState::clear_document_caches() {
  selected_pages.clear();
  text_selection.reset();
}

void DocumentState::choose_insert_file(std::uint64_t) {}

void trim_undo_list(std::vector<UndoEntry>& list) {
  // The size check also keeps the unsigned subtraction from wrapping. With 43 entries and a limit
  // of 40, the first three, the oldest, are dropped.
  if (list.size() > UNDO_LIMIT) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - UNDO_LIMIT));
}

UndoEntry current_undo_entry(const DocumentState& state) {
  UndoEntry entry;
  entry.elements = state.elements;
  if (state.document) {
    entry.password = state.document->password;
    entry.bytes = state.document->bytes;
  }
  return entry;
}

void push_undo(DocumentState& state) {
  if (!state.document) return;
  state.undo.push_back(current_undo_entry(state));
  trim_undo_list(state.undo);
  state.redo.clear();
  state.modified = true;
}

}  // namespace qv
