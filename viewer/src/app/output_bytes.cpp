/*
 * Flattens the active document and its marks into PDF bytes inside engine_guarded, after checking
 * for a document because the lambda dereferences it.
 */
#include "app/output_bytes.hpp"

#include "app/app.hpp"
#include "pdf/engine_guard.hpp"
#include "pdf/ui_language.hpp"
#include "pdf/write_elements.hpp"

namespace qv {

std::expected<Bytes, std::string> output_bytes(const App& app) {
  if (!app.document) return std::unexpected(tr("No document is open.", "Es ist kein Dokument geöffnet."));
  return engine_guarded(
      [&] { return flatten_elements(*app.document, app.elements, app.text_scale, app.arial_loaded, app.services.layouter); });
}

}  // namespace qv
