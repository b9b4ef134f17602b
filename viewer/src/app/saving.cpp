#include "app/saving.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/output_bytes.hpp"
#include "app/recent_files.hpp"
#include "app/tabs.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/file_io.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

bool save_document(App& app, bool save_as) {
  if (!app.document) return false;
  std::expected<Bytes, std::string> bytes = output_bytes(app);
  if (!bytes) {
    app.error = fmt::format("{}\n{}", tr("Saving failed:", "Speichern fehlgeschlagen:"), bytes.error());
    return false;
  }
  if (save_as || !app.document->path) {
    std::optional<SavedFile> saved =
        save_as_dialog(app.services.dialogs, document_stem(app) + ".pdf", document_folder(app), std::move(*bytes));
    if (!saved) return false;
    finish_save(app, saved->path, saved->name);
    return true;
  }
  const std::filesystem::path path = *app.document->path;
  if (auto written = write_file_atomic(path, *bytes); !written) {
    app.error = written.error();
    return false;
  }
  finish_save(app, path_display_text(path), file_name_string(path_display_text(path)));
  return true;
}

void finish_save(App& app, const std::string& path_text, const std::string& name) {
  if (app.document) {
    app.document->path = std::filesystem::path(path_text);
    if (!name.empty()) app.document->name = name;
  }
  add_recent_file(app.settings, path_text);
  app.modified = false;
  app.status = saved_status_text(path_text, name);
}

}  // namespace qv
