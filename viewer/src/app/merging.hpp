#pragma once
// The merge dialog's logic: its rows made from the open tabs, moving and removing rows, and
// the merge itself, which opens the result as a new, unsaved tab.

#include <cstdint>

#include "app/dialog_state.hpp"

namespace qv {

class App;

// Opens the merge dialog with one row per tab holding a document, in tab order: its bytes with
// its marks written in and any protection removed (a tab where either fails is left out). With
// fewer than two rows the file dialog for more PDFs opens at once. A list already open is
// replaced.
void open_merge_dialog(App& app);

// Asks for more PDFs to merge; they arrive as rows in a later frame.
void add_merge_files(App& app);

// How many rows take part in the merge.
std::uint64_t included_rows(const MergeList& list);

// Merges the included rows in order. Success opens the result as a new modified tab
// "Merged.pdf" and closes the dialog; a failure goes to the error dialog and the dialog stays
// open with its rows.
void merge_included_rows(App& app);

}  // namespace qv
