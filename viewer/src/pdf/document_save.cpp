/*
 * Builds the bytes to save, either the current ones or a copy with the marks drawn in, then hands
 * them to the dialog or the atomic writer. finish_save runs only after one of them reports
 * success.
 */
#include "pdf/document_save.hpp"

#include <fmt/format.h>

#include <utility>

#include "pdf/ui_language.hpp"
#include "pdf/write_elements.hpp"

namespace qv {

// The condition groups as (save_as || no path), so a document without a path goes to the dialog
// even on a plain save.
SaveTarget choose_save_target(const Document& document, bool save_as) {
  return save_as || !document.path ? SaveTarget::Dialog : SaveTarget::InPlace;
}

bool save_marked_document(DocumentState& state, const SaveRequest& request, const TextLayouter& layouter,
                          const SaveHooks& hooks) {
  if (!state.document) return false;
  const Document& document = *state.document;
  Bytes bytes;
  if (state.elements.empty() && document.bytes) {
    // Nothing to write into the pages: the document's bytes are the file, exactly and at once.
    bytes = *document.bytes;
  } else {
    auto flattened = flatten_elements(document, state.elements, request.text_scale, request.arial_loaded, layouter);
    if (!flattened) {
      state.error = fmt::format("{}\n{}", tr("Saving failed:", "Speichern fehlgeschlagen:"), flattened.error());
      return false;
    }
    bytes = std::move(*flattened);
  }
  if (choose_save_target(document, request.save_as) == SaveTarget::Dialog) {
    std::optional<SavedPath> saved = hooks.save_as_dialog(request.stem + ".pdf", request.start_folder, std::move(bytes));
    // Leaves `error` alone, since cancelling is no failure and the dialog reports its own.
    if (!saved) return false;
    hooks.finish_save(saved->path, saved->name);
    return true;
  }
  // A copy, so it stays unchanged if finish_save assigns the document's path.
  const std::filesystem::path path = *document.path;
  if (auto written = hooks.write_file_atomic(path, bytes); !written) {
    state.error = std::move(written.error());
    return false;
  }
  hooks.finish_save(path, display_name_for(path).value_or(""));
  return true;
}

}  // namespace qv
