/*
 * Connects the save routine to the App: save_document passes in a request and callbacks for the
 * dialog, the file write and the bookkeeping. finish_save is reached through the last of these, so
 * its changes to the App happen inside the save call.
 */
#include "app/saving.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/recent_files.hpp"
#include "app/tabs.hpp"
#include "pdf/document_save.hpp"
#include "pdf/engine_guard.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/file_io.hpp"

namespace qv {

bool save_document(App& app, bool save_as) {
  SaveHooks hooks;
  // No file from the dialog becomes nullopt, which keeps that outcome distinct from a saved path.
  hooks.save_as_dialog = [&](std::string suggested, std::optional<std::filesystem::path> folder,
                             Bytes bytes) -> std::optional<SavedPath> {
    std::optional<SavedFile> saved = save_as_dialog(app.services.dialogs, std::move(suggested), std::move(folder), std::move(bytes));
    if (!saved) return std::nullopt;
    return SavedPath{std::move(saved->path), std::move(saved->name)};
  };
  hooks.write_file_atomic = [](const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    return write_file_atomic(target, bytes);
  };
  hooks.finish_save = [&](const std::filesystem::path& path, const std::string& name) { finish_save(app, path, name); };
  // Stem and folder are taken before finish_save can replace the document's path and name.
  const SaveRequest request{save_as, app.text_scale, app.arial_loaded, document_stem(app), document_folder(app)};
  try {
    // A plain false passes through without app.error being set here; only exceptions get their
    // text below.
    return save_marked_document(app, request, app.services.layouter, hooks);
  } catch (const std::exception& e) {  // PDFium gave up while writing the marks in
    app.error = fmt::format("{}\n{}", tr("Saving failed:", "Speichern fehlgeschlagen:"), engine_exception_text(e));
    return false;
  }
}

void finish_save(App& app, const std::filesystem::path& path, const std::string& name) {
  if (app.document) {
    app.document->path = path;
    if (!name.empty()) app.document->name = name;
  }
  add_recent_file(app.settings, path);
  app.modified = false;
  // Uses the name passed in, so an empty one shows the path even though the document keeps its
  // former name.
  app.status = saved_status_text(path_display_text(path), name);
}

}  // namespace qv
