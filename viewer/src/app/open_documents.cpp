/*
 * Loaded bytes become tabs here. open_loaded_files sorts files by kind: PDFs go through
 * open_pdf_file to open_document, while images and Word documents go to background jobs. Their
 * results return through finish_conversion and open_unsaved_document and end in the same
 * open_document. The active tab's state is held in App itself and the other tabs' states in
 * app.tabs, so a switch has to store the one before filling in the other.
 */
#include "app/open_documents.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/recent_files.hpp"
#include "app/tabs.hpp"
#include "pdf/document.hpp"
#include "pdf/images_to_pdf.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_io.hpp"

namespace qv {

namespace {

bool begins_with_pdf(const Bytes& bytes) {
  // The size test comes first because it makes the four index reads valid. A file with other bytes
  // before the marker fails here, yet can still reach open_pdf_file as the last choice in
  // open_loaded_files.
  return bytes.size() > 3 && bytes[0] == '%' && bytes[1] == 'P' && bytes[2] == 'D' && bytes[3] == 'F';
}

// The name up to, not including, its last "." (the whole name without one).
std::string name_stem(const std::string& name) {
  // "scan.v2.png" gives "scan.v2": only the last dot counts.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// "1 image", "3 images".
std::string image_count_text(std::size_t count) {
  return count == 1 ? std::string(tr("1 image", "1 Bild")) : fmt::format("{} {}", count, tr("images", "Bilder"));
}

// The text doubles as a key: finish_conversion builds it again from the name and compares it with
// the status, so both sides must use the same name.
std::string converting_status(const std::string& name) {
  return fmt::format("{} {} …", name, tr("is being converted to PDF", "wird in PDF umgewandelt"));
}

std::string images_converting_status(std::size_t count) {
  return fmt::format("{} {} …", image_count_text(count),
                     count == 1 ? tr("is being converted to PDF", "wird in PDF umgewandelt")
                                : tr("are being converted to PDF", "werden in PDF umgewandelt"));
}

std::string converted_status(const std::string& what) {
  return fmt::format("{} {}", what, tr("converted to PDF – not saved yet", "in PDF umgewandelt – noch nicht gespeichert"));
}

// One conversion less; a status that still names this one as running goes.
void conversion_ended(App& app, const std::string& running_status) {
  if (app.running_conversions > 0) --app.running_conversions;
  // A status set since then, such as that of a later conversion, differs from this text and stays.
  if (app.status == running_status) app.status.clear();
}

// Returns a reference, so a slot without a state needs the lasting empty optional to refer to. The
// active slot is answered from App, not from app.tabs.
const std::optional<Document>& slot_document(const App& app, std::uint64_t slot) {
  static const std::optional<Document> none;
  if (slot == app.active_tab) return app.document;
  return app.tabs[slot] ? app.tabs[slot]->document : none;
}

}  // namespace

bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return canonical_form(a) == canonical_form(b);
}

// Loading comes before any change to the tabs, so a failed load or a missing password leaves the
// open document as it was.
void open_document(App& app, SharedBytes bytes, std::optional<std::string> password,
                   std::optional<std::filesystem::path> path, std::optional<std::string> name) {
  // Noted before the password is moved away; it tells a first request from one made after a
  // password that did not open the file.
  const bool password_given = password.has_value();
  std::expected<Document, LoadError> loaded = load_document(bytes, std::move(password), path);
  if (!loaded) {
    if (loaded.error().password_required()) {
      // The prompt takes over bytes, path and name, so the file can be tried again without being
      // read anew.
      PendingPassword prompt{{}, std::move(path), std::move(name), std::move(bytes), password_given};
      // A prompt already shown belongs to another file: this one waits its turn.
      if (app.password_prompt) {
        app.waiting_password_prompts.push_back(std::move(prompt));
      } else {
        app.password_prompt = std::move(prompt);
      }
      return;
    }
    const std::string shown = name ? *name : path ? path_display_text(*path) : std::string{};
    app.error = fmt::format("{}\n{}\n({})", shown,
                            tr("is not a valid PDF file or is damaged.", "ist keine gültige PDF-Datei oder beschädigt."),
                            loaded.error().text);
    return;
  }
  // The order matters: the open document's state goes into its own slot before active_tab moves on
  // and App is refilled. Without an open document the current tab is used and none is added.
  if (app.document) {
    app.tabs[app.active_tab] = take_tab_state(app);
    app.tabs.emplace_back();
    app.active_tab = app.tabs.size() - 1;
    restore_tab_state(app, TabState::new_tab());
  }
  if (name) loaded->name = std::move(name);
  if (path) add_recent_file(app.settings, *path);
  app.document = std::move(*loaded);
  reset_document_state(app);
  app.status = tr("Document opened", "Dokument geöffnet");
}

void open_pdf_file(App& app, LoadedFile file) {
  // Files are matched by path, not by content. On a match the newly loaded bytes are dropped and
  // the tab keeps what it holds; a file without a path is never matched.
  if (file.path) {
    for (std::uint64_t slot = 0; slot < app.tabs.size(); ++slot) {
      const std::optional<Document>& document = slot_document(app, slot);
      if (!document || !document->path || !same_file_path(*document->path, *file.path)) continue;
      switch_tab(app, slot);
      return;
    }
  }
  open_document(app, share_bytes(std::move(file.bytes)), std::nullopt, std::move(file.path), std::move(file.name));
}

void open_loaded_files(App& app, std::vector<LoadedFile> files) {
  std::vector<ImageFile> images;
  for (LoadedFile& file : files) {
    // Content is asked before the name, so PDF bytes under a Word or image name still open as a
    // PDF.
    if (begins_with_pdf(file.bytes)) {
      open_pdf_file(app, std::move(file));
    } else if (is_image_file(file.name, file.bytes)) {
      // Images are only gathered here: from a.png, b.pdf and c.jpg, b.pdf opens at once, and the
      // other two become a single a.pdf after the loop.
      images.push_back({std::move(file.name), std::move(file.bytes)});
    } else if (is_word_file(file.name)) {
      ++app.running_conversions;
      // The status must be built before the next line moves the name away.
      app.status = converting_status(file.name);
      app.services.jobs.spawn_conversion(std::move(file.name), std::move(file.bytes));
    } else {
      open_pdf_file(app, std::move(file));
    }
  }
  if (images.empty()) return;
  ++app.running_conversions;
  app.status = images_converting_status(images.size());
  // Taken from the first image before the list is moved into the job.
  std::string pdf_name = name_stem(images.front().name) + ".pdf";
  app.services.jobs.spawn_image_conversion(std::move(images), std::move(pdf_name));
}

void finish_conversion(App& app, ConversionDone done) {
  // Runs before the result is looked at, so a failed conversion is counted down as well.
  conversion_ended(app, converting_status(done.name));
  if (auto* failure = std::get_if<std::string>(&done.result)) {
    app.error = fmt::format("{}\n{}", done.name, *failure);
    return;
  }
  open_unsaved_document(app, std::move(std::get<Bytes>(done.result)), std::move(done.pdf_name), converted_status(done.name));
}

void finish_conversion(App& app, ImagesConverted done) {
  // The status is recognised only if done.count equals the number of images the job was started
  // with.
  conversion_ended(app, images_converting_status(done.count));
  if (auto* failure = std::get_if<std::string>(&done.result)) {
    app.error = fmt::format("{}\n{}", tr("The images could not be converted:", "Die Bilder konnten nicht umgewandelt werden:"),
                            *failure);
    return;
  }
  open_unsaved_document(app, std::move(std::get<Bytes>(done.result)), std::move(done.pdf_name),
                        converted_status(image_count_text(done.count)));
}

void open_unsaved_document(App& app, Bytes bytes, std::string name, std::string status) {
  SharedBytes shared = share_bytes(std::move(bytes));
  // Kept only for comparison, since the shared pointer is moved on. If the load fails or waits for
  // a password, the earlier document stays active and must not be marked modified.
  const Bytes* made = shared.get();
  open_document(app, std::move(shared), std::nullopt, std::nullopt, std::move(name));
  // Installed exactly when the active document now holds these bytes.
  if (!app.document || app.document->bytes.get() != made) return;
  // Both follow open_document because it resets the document state and sets a status of its own.
  app.modified = true;
  app.status = std::move(status);
}

void show_next_password_prompt(App& app) {
  // One prompt at a time, in order of arrival; a call while one is shown changes nothing.
  if (app.password_prompt || app.waiting_password_prompts.empty()) return;
  app.password_prompt = std::move(app.waiting_password_prompts.front());
  app.waiting_password_prompts.pop_front();
}

}  // namespace qv
