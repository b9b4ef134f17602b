#pragma once
// The state of the active tab that document commands and undo work on. The application record
// derives from DocumentState, so these fields are its own fields; it overrides the two hooks to
// reach what lives outside the engine (its texture caches and the file dialog).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/document.hpp"
#include "pdf/element.hpp"
#include "pdf/text_edit.hpp"

namespace qv {

// Selected text on one page: indices into the page's PageChar list, both ends included; the
// selection runs from the smaller to the larger.
struct TextSelection {
  std::uint64_t page = 0;
  std::uint64_t anchor = 0;  // where the selection started
  std::uint64_t cursor = 0;  // where it ends now
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// One step of the undo or redo list: the marks, the password and the bytes at that moment.
struct UndoEntry {
  std::vector<Element> elements;        // a full copy (pictures shared)
  std::optional<std::string> password;  // the document's password
  SharedBytes bytes;                    // another reference to the document's bytes, never copied
};

// The most undo entries that a change of marks (push_undo) and a page transfer into another
// tab leave in a list; document commands and undo/redo steps push without this limit.
inline constexpr std::size_t UNDO_LIMIT = 40;

struct DocumentState {
  DocumentState() = default;
  DocumentState(DocumentState&&) = default;
  DocumentState& operator=(DocumentState&&) = default;
  virtual ~DocumentState() = default;

  std::optional<Document> document;                // the open PDF; none: no document
  std::vector<Element> elements;                   // its marks; later ones are drawn on top
  std::vector<UndoEntry> undo;                     // oldest first
  std::vector<UndoEntry> redo;                     // oldest first
  bool modified = false;                           // changes not yet saved
  std::optional<TextSelection> text_selection;     // selected page text
  std::optional<std::uint64_t> selected_element;   // id of the selected mark
  std::uint64_t current_page = 0;                  // the page counted as current
  std::set<std::uint64_t> selected_pages;          // pages selected in the sidebar or organiser
  std::optional<std::uint64_t> editing_element;    // id of the text mark being typed into
  std::optional<TextEditSession> text_edit;        // the open edit of existing text
  std::string status;                              // the status-bar message
  std::optional<std::string> error;                // the error dialog's text; set opens it

  // Drops everything derived from the document's bytes. This base version empties
  // `selected_pages` and `text_selection`; the application also empties its caches (and calls
  // this base version).
  virtual void clear_document_caches();

  // Asks the user for one PDF to insert before page position `at`; the file comes back later as
  // an InsertPdf command. The base version does nothing.
  virtual void choose_insert_file(std::uint64_t at);
};

// Drops the oldest entries of `list` until at most UNDO_LIMIT remain.
void trim_undo_list(std::vector<UndoEntry>& list);

// An undo entry of the state as it is now: a copy of the marks, the document's password and a
// new reference to its bytes (none of the last two without a document).
UndoEntry current_undo_entry(const DocumentState& state);

// Records the marks before a change of marks: without a document nothing happens; otherwise the
// current state is appended to `undo` (trimmed to UNDO_LIMIT), `redo` is emptied and
// `modified` set.
void push_undo(DocumentState& state);

}  // namespace qv
