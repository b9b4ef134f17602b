/*
 * Gathers PDFs as rows of finished bytes, joins the included ones and opens the result as a new
 * unsaved document. A tab's row is a snapshot made when the dialog opens, so later edits to that
 * tab do not reach it. The list in app.merge_list links the steps: it is filled on opening, taken
 * out for the merge and put back if merging fails.
 */
#include "app/merging.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/open_documents.hpp"
#include "app/tabs.hpp"
#include "pdf/engine_guard.hpp"
#include "pdf/page_operations.hpp"
#include "pdf/password.hpp"
#include "pdf/ui_language.hpp"
#include "pdf/write_elements.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/file_io.hpp"

namespace qv {

namespace {

// A tab's bytes as the merge takes them: marks written in, no password; none when that fails.
std::optional<Bytes> mergeable_bytes(const App& app, const Document& document, const std::vector<Element>& elements) {
  std::expected<Bytes, std::string> bytes = engine_guarded(
      [&] { return flatten_elements(document, elements, app.text_scale, app.arial_loaded, app.services.layouter); });
  // Decrypting comes after the marks are written in and uses the document's own password, since a
  // merge input carries just a name and bytes.
  if (bytes && document.encrypted) bytes = decrypt_document_bytes(std::move(*bytes), document.password);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

MergeEntry tab_row(const Document& document, Bytes bytes) {
  MergeEntry row;
  row.name = document_title(document);
  row.bytes = std::move(bytes);
  if (document.path) row.path = path_display_text(*document.path);
  row.include = true;
  row.open_tab = true;
  return row;
}

}  // namespace

void open_merge_dialog(App& app) {
  MergeList list;
  for (std::uint64_t i = 0; i < app.tabs.size(); ++i) {
    const bool active = i == app.active_tab;
    const TabState* parked = active || !app.tabs[i] ? nullptr : &*app.tabs[i];
    const std::optional<Document>* document = active ? &app.document : parked ? &parked->document : nullptr;
    if (!document || !*document) continue;
    // Parked is not null here: a slot without a tab left the document pointer null and was skipped
    // above.
    const std::vector<Element>& elements = active ? app.elements : parked->elements;
    if (std::optional<Bytes> bytes = mergeable_bytes(app, **document, elements))
      list.rows.push_back(tab_row(**document, std::move(*bytes)));
  }
  // Counted before the list is moved away. With one usable tab there is nothing to join yet, so
  // the file picker opens at once.
  const bool too_few = list.rows.size() < 2;
  app.merge_list = std::move(list);
  if (too_few) add_merge_files(app);
}

void add_merge_files(App& app) {
  open_files_dialog(app.services.dialogs, LoadPurpose::merge_add(), true, document_folder(app));
}

std::uint64_t included_rows(const MergeList& list) {
  return static_cast<std::uint64_t>(std::count_if(list.rows.begin(), list.rows.end(), [](const MergeEntry& row) { return row.include; }));
}

void merge_included_rows(App& app) {
  if (!app.merge_list) return;
  MergeList list = std::move(*app.merge_list);
  // Moving out of the optional leaves it set, so only this reset clears the state that keeps the
  // dialog open.
  app.merge_list.reset();
  std::vector<MergeInput> inputs;
  for (const MergeEntry& row : list.rows)
    if (row.include) inputs.push_back({row.name, row.bytes});
  std::expected<Bytes, std::string> merged = merge_documents(inputs);
  if (!merged) {
    app.error = fmt::format("{}\n{}", tr("Merging failed:", "Zusammenfügen fehlgeschlagen:"), merged.error());
    // The same rows and ticks return, so the user can change the choice and try again.
    app.merge_list = std::move(list);
    return;
  }
  // The message counts the included rows: five rows with two unticked report 3.
  open_unsaved_document(app, std::move(*merged), tr("Merged.pdf", "Zusammengefügt.pdf"),
                        fmt::format("{} {}", inputs.size(), tr("PDFs merged – remember to save.", "PDFs zusammengefügt – bitte speichern.")));
}

}  // namespace qv
