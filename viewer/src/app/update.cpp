// The per-frame update: everything that happened since the last frame is carried out in a
// fixed order, and later steps see what earlier ones changed.

#include <chrono>
#include <span>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/closing.hpp"
#include "app/editing.hpp"
#include "app/open_documents.hpp"
#include "app/shortcuts.hpp"
#include "app/tabs.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/image_decode.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_io.hpp"
#include "platform/settings_store.hpp"

namespace qv {

namespace {

constexpr std::chrono::milliseconds JOB_REPAINT{100};
// How long a frame spends at most reading page sizes left over from opening.
constexpr std::chrono::microseconds PAGE_INFO_FRAME_BUDGET{1000};

std::string image_error(const std::string& detail) {
  return fmt::format("{}\n{}", tr("The image could not be loaded:", "Das Bild konnte nicht geladen werden:"), detail);
}

// Has the pictures read in the background; each becomes an image mark on the current page of
// this tab, where it is now, when it arrives (ImageDecoded), whatever tab is shown by then.
void read_image_marks(App& app, std::vector<Bytes> pictures) {
  if (pictures.empty() || !app.document) return;
  app.running_conversions += pictures.size();
  const PagePoint place = default_insert_point(app);
  app.services.jobs.spawn_image_decode(std::move(pictures), {tab_id_of(app, app.active_tab), place.page, place.point});
}

void place_image_mark(App& app, ImageDecoded decoded) {
  if (app.running_conversions > 0) --app.running_conversions;
  if (auto* failure = std::get_if<std::string>(&decoded.result)) {
    app.error = image_error(*failure);
    return;
  }
  const PagePoint place{decoded.place.page, decoded.place.point};
  if (!add_image_element_to_tab(app, decoded.place.tab, std::move(std::get<SharedElementImage>(decoded.result)), place))
    app.status = tr("The image was not inserted: the document or page it was meant for is gone.",
                    "Das Bild wurde nicht eingefügt: Das Dokument oder die Seite, für die es gedacht war, gibt es nicht mehr.");
}

void handle_files_loaded(App& app, FilesLoaded loaded) {
  switch (loaded.purpose.kind) {
    case LoadPurpose::Open:
    case LoadPurpose::Convert: open_loaded_files(app, std::move(loaded.files)); break;
    case LoadPurpose::InsertPdf:
      if (!loaded.files.empty())
        run_document_command(app, InsertPdf{std::move(loaded.files.front().bytes), loaded.purpose.at});
      break;
    case LoadPurpose::MergeAdd: {
      if (!app.merge_list) app.merge_list = MergeList{};
      for (LoadedFile& file : loaded.files)
        app.merge_list->rows.push_back({std::move(file.name), std::move(file.bytes),
                                        file.path ? std::optional(path_display_text(*file.path)) : std::nullopt, true, false});
      break;
    }
    case LoadPurpose::InsertImage: {
      std::vector<Bytes> pictures;
      for (LoadedFile& file : loaded.files) pictures.push_back(std::move(file.bytes));
      read_image_marks(app, std::move(pictures));
      break;
    }
  }
}

void handle_message(App& app, ShellPort& shell, UiMessage message) {
  if (auto* show = std::get_if<ShowError>(&message)) {
    app.error = std::move(show->text);
  } else if (std::holds_alternative<RaiseWindow>(message)) {
    shell.focus_window();
  } else if (auto* done = std::get_if<ConversionDone>(&message)) {
    finish_conversion(app, std::move(*done));
  } else if (auto* images = std::get_if<ImagesConverted>(&message)) {
    finish_conversion(app, std::move(*images));
  } else if (auto* decoded = std::get_if<ImageDecoded>(&message)) {
    place_image_mark(app, std::move(*decoded));
  } else if (auto* loaded = std::get_if<FilesLoaded>(&message)) {
    handle_files_loaded(app, std::move(*loaded));
  }
}

void poll_job(App& app, ShellPort& shell) {
  if (!app.job) return;
  BackgroundJob& job = *app.job;
  const std::size_t done_pages = job.pages_done();
  const std::size_t total = job.total;
  if (job.finished()) {
    std::optional<JobOutcome> outcome = job.take_outcome();
    const JobKind kind = job.kind;
    app.job.reset();
    if (!outcome) return;
    if (!*outcome) {
      app.error = std::move(outcome->error());
    } else if (kind == JobKind::Print) {
      app.status = std::move(**outcome);
    } else {
      app.status = fmt::format("{} {}", tr("Images saved:", "Bilder gespeichert:"), **outcome);
    }
    return;
  }
  app.status = fmt::format("{} … {}/{}", job.kind == JobKind::Export ? tr("Exporting", "Exportiere") : tr("Printing", "Drucke"),
                           done_pages, total);
  shell.repaint_after(JOB_REPAINT);
}

void take_drop(App& app, const std::vector<std::string>& dropped) {
  std::vector<std::string> paths;
  for (const std::string& path : dropped)
    if (!path.empty()) paths.push_back(path);
  if (paths.empty()) return;

  std::vector<std::string> pdfs;
  for (std::span<const std::string> rest{paths}; std::optional<std::string> pdf = first_pdf_path(rest);)
    pdfs.push_back(*pdf);
  std::vector<std::string> convertible;
  const bool document_open = app.document.has_value();
  for (std::span<const std::string> rest{paths};
       std::optional<std::string> path = first_convertible_path(rest, document_open, !pdfs.empty());)
    convertible.push_back(*path);

  for (const std::string& pdf : pdfs) open_path(pdf, LoadPurpose::open());
  if (!convertible.empty()) {
    std::vector<LoadedFile> files;
    for (const std::string& path : convertible) {
      std::expected<LoadedFile, std::string> read = read_document_file(path);
      if (!read) {
        app.error = read.error();
        continue;
      }
      read->name = file_name_string(path);
      read->path.reset();
      files.push_back(std::move(*read));
    }
    open_loaded_files(app, std::move(files));
    return;
  }
  if (!pdfs.empty() || !document_open) return;
  std::vector<Bytes> pictures;
  for (const std::string& path : paths) {
    std::expected<Bytes, std::string> bytes = read_regular_file(path, MAX_DOCUMENT_FILE_SIZE);
    if (!bytes) {
      app.error = image_error(bytes.error());
      continue;
    }
    pictures.push_back(std::move(*bytes));
  }
  read_image_marks(app, std::move(pictures));
}

std::string window_title_for(const App& app) {
  if (!app.document) return "Quillvane";
  const std::string name = document_title(*app.document);
  return fmt::format("{}{} – Quillvane", name, app.modified ? " •" : "");
}

}  // namespace

void App::update(FrameInput& input, ShellPort& shell) {
  rendering_time = {};

  // 1. The text scale, once the fonts exist.
  if (text_scale == 0) text_scale = measure_text_scale(services.layouter, arial_loaded);

  // 2. Messages.
  for (UiMessage& message : drain_ui_messages()) handle_message(*this, shell, std::move(message));
  show_next_password_prompt(*this);
  poll_text_worker(*this, shell);  // page text and search hits read off this thread

  // 3. The print or export job.
  poll_job(*this, shell);

  // The sizes of a long document's pages that opening left unread, a little every frame.
  if (document && !page_infos_complete(*document) && !read_page_infos(*document, PAGE_INFO_FRAME_BUDGET))
    shell.repaint_after(std::chrono::milliseconds(0));

  // 4. A close request, or the questions of a close under way.
  if (input.close_requested && !close_confirmed) {
    handle_close_request(*this, shell);
  } else if (closing) {
    continue_closing(*this, shell);
  }

  // 5. Dropped files.
  take_drop(*this, input.dropped_paths);

  // 6. The window title.
  if (std::string title = window_title_for(*this); title != window_title) {
    shell.set_title(title);
    window_title = std::move(title);
  }

  // 7 and 8. Panels and dialogs.
  drawer->draw_panels(*this, input, shell);
  shown_tab = active_tab;
  drawer->draw_dialogs(*this, input, shell);
  show_next_password_prompt(*this);

  // 9. Settings changed this frame are stored at once.
  if (settings_dirty) {
    settings_dirty = false;
    if (SettingsStore* store = shell.store()) {
      save_settings(*store, settings);
      (void)store->flush();  // a failed write stays pending for the next save
    }
  }

  // 10. Shortcuts and clipboard events.
  handle_shortcuts(*this, input, shell);

  // The renders this frame asked for go on away from it; finished ones become textures.
  run_page_renders(*this, shell);

  // Page text asked for, or a search started, in this frame is read off this thread; a later
  // frame takes it in.
  if (text_worker && (text_worker->pages_pending() || text_worker->search_pending())) poll_text_worker(*this, shell);

  // A scroll asked for after the page view was drawn (a page key, a zoom step, a search hit)
  // shows in the next frame, which the page view begins with it: this frame's picture is out
  // of date already.
  if (scroll_request && in_document_view(*this)) shell.frame_superseded();
}

}  // namespace qv
