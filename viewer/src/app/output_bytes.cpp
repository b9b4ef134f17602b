#include "app/output_bytes.hpp"

#include "app/app.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

// STAND-IN until the engine writes marks into the page content: the bytes as they are when
// there are no marks.
std::expected<Bytes, std::string> output_bytes(const App& app) {
  if (!app.document || !app.document->bytes) return std::unexpected(tr("No document", "Kein Dokument"));
  if (!app.elements.empty())
    return std::unexpected(tr("Writing marks is not available yet", "Markierungen schreiben ist noch nicht verfügbar"));
  return *app.document->bytes;
}

}  // namespace qv
