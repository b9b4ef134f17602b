#pragma once
// The undoable commands on the active document, and stepping through the undo history.
//
// run_document_command takes an undo snapshot, runs the page operation, password change or
// text edit on the document, keeps the marks on the right pages, and on success records the
// snapshot; on failure it shows the error text and leaves everything as it was.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/document_state.hpp"

namespace qv {

// Turn each listed page by 90 degrees, clockwise or counter-clockwise (a page listed more than
// once turns once).
struct RotatePages {
  std::vector<std::uint64_t> pages;
  bool clockwise = true;
};
// Delete the listed pages (in any order, repeats allowed).
struct DeletePages {
  std::vector<std::uint64_t> pages;
};
// Put the pages in a new order: position k receives the page that was at order[k]. Must name
// every page exactly once.
struct ReorderPages {
  std::vector<std::uint64_t> order;
};
// Ask for a PDF to insert at `at`; the insertion comes back as InsertPdf. Records no undo step.
struct ChooseInsertFile {
  std::uint64_t at = 0;
};
// Insert all pages of another PDF before position `at`.
struct InsertPdf {
  Bytes bytes;
  std::uint64_t at = 0;
};
// Insert an empty page at position `at`, sized like the page before it.
struct InsertBlankPage {
  std::uint64_t at = 0;
};
// Protect the document with a new password, or remove the protection (none or empty).
struct SetPassword {
  std::optional<std::string> password;
};
// Replace a line of existing text (its page-object indices) by `text`.
struct EditText {
  std::vector<std::size_t> objects;
  std::string text;
  std::uint64_t page = 0;
};

using DocumentCommand =
    std::variant<RotatePages, DeletePages, ReorderPages, ChooseInsertFile, InsertPdf, InsertBlankPage, SetPassword,
                 EditText>;

// Runs one command on the state's document. Without a document nothing happens. On success:
// the snapshot taken before is appended to `undo`, `redo` emptied, `modified` set, the document
// caches cleared (the page selection kept only after RotatePages, SetPassword and EditText), the
// selected and edited marks cleared and `current_page` kept within the document. On failure:
// `error` holds the text, and the document, the marks, the lists, the selections and `status`
// stay as they were.
void run_document_command(DocumentState& state, DocumentCommand command);

// One step back (undo true: from `undo` to `redo`) or forward (from `redo` to `undo`).
// Without a document, or when the source list is empty, nothing happens. Otherwise the present
// state goes to the other list, the marks of the newest entry are installed, the document is
// reloaded only when the entry's bytes (as a shared buffer) or password differ, the selections
// and the open text edit are dropped, `current_page` is kept within the document and
// `modified` is set. A failing reload leaves its text in `error` and the document as it was.
void undo_redo(DocumentState& state, bool undo);

}  // namespace qv
